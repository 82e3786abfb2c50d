
// Which plugin produced each node of the definition a pass holds, kept in the host realm where no
// plugin code runs. The nodes are the `layout` map and every map in a node's `children` list, in
// preorder. A node keeps the owner it had while a transform leaves its own members (all but
// `children`) as they were; a node the transform added or changed belongs to that plugin; the nodes
// of the starting definition belong to none. What a node says about its plugin plays no part.
// The functions are made once per context and kept in the host realm, so the engine's compiled code
// for them carries over from one transform to the next.
if (typeof globalThis.__kvOwners !== 'object' || globalThis.__kvOwners === null) {
  globalThis.__kvOwners = (function (__kvOwnerKey, __kvOwnersMember) {
    function __kvIsMap(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }

    // Whether two JSON values are equal (maps whatever the order of their members).
    function __kvSame(a, b) {
      if (a === b) return true;
      if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return false;
      var hasOwn = Object.prototype.hasOwnProperty;
      var list = Array.isArray(a);
      if (list !== Array.isArray(b)) return false;
      if (list) {
        if (a.length !== b.length) return false;
        for (var i = 0; i < a.length; i++) {
          if (!__kvSame(a[i], b[i])) return false;
        }
        return true;
      }
      var count = 0, key;
      for (key in a) {
        if (!hasOwn.call(a, key)) continue;
        if (!hasOwn.call(b, key) || !__kvSame(a[key], b[key])) return false;
        count++;
      }
      for (key in b) {
        if (hasOwn.call(b, key)) count--;
      }
      return count === 0;
    }

    // Whether two nodes have the same own members: `children` and the host's owner key left out.
    function __kvSameOwn(a, b) {
      var keys = Object.keys(a), other = Object.keys(b);
      // Nodes written by the same encoder list their members in the same order: one sweep then.
      if (keys.length === other.length) {
        var at = 0;
        for (; at < keys.length; at++) {
          var name = keys[at];
          if (name !== other[at]) break;
          if (name === 'children' || name === __kvOwnerKey) continue;
          if (!__kvSame(a[name], b[name])) return false;
        }
        if (at === keys.length) return true;
      }
      return __kvSameMembers(a, b, keys, other);
    }

    // __kvSameOwn whatever the order of the members.
    function __kvSameMembers(a, b, keys, other) {
      var hasOwn = Object.prototype.hasOwnProperty;
      var count = 0;
      for (var i = 0; i < keys.length; i++) {
        var key = keys[i];
        if (key === 'children' || key === __kvOwnerKey) continue;
        if (!hasOwn.call(b, key) || !__kvSame(a[key], b[key])) return false;
        count++;
      }
      for (var j = 0; j < other.length; j++) {
        if (other[j] !== 'children' && other[j] !== __kvOwnerKey) count--;
      }
      return count === 0;
    }

    // The JSON text of a node's own members, for nodes without an id.
    function __kvOwnText(node) {
      var hasOwn = Object.prototype.hasOwnProperty;
      var hadChildren = hasOwn.call(node, 'children'), children = node.children;
      var hadStamp = hasOwn.call(node, __kvOwnerKey), stamp = node[__kvOwnerKey];
      if (hadChildren) node.children = undefined;
      if (hadStamp) node[__kvOwnerKey] = undefined;
      var text = JSON.stringify(node);
      if (hadChildren) node.children = children;
      if (hadStamp) node[__kvOwnerKey] = stamp;
      return text;
    }

    // The places of the nodes of `prior` that may equal `node`: those with the same id.
    function __kvPlacesFor(prior, node, hasId, id) {
      if (typeof id === 'string') {
        if (prior.duplicates) {
          var all = prior.duplicates.get(id);
          if (all) return all;
        }
        var first = prior.byId.get(id);
        return first === undefined ? null : [first];
      }
      return prior.byOtherId.get(JSON.stringify(id)) || null;
    }

    // The owner recorded in `prior` for a node without an id whose own members equal this one's.
    function __kvOwnerWithoutId(prior, node) {
      if (!prior.noIdTexts) {
        prior.noIdTexts = new Map();
        for (var j = 0; j < prior.noId.length; j++) {
          var text = __kvOwnText(prior.nodes[prior.noId[j]]);
          if (!prior.noIdTexts.has(text)) prior.noIdTexts.set(text, prior.order[prior.noId[j]]);
        }
      }
      return prior.noIdTexts.get(__kvOwnText(node));
    }

    // Files a node's place under its id for the next transform.
    function __kvFile(owners, node, hasId, id, place) {
      if (!hasId) {
        owners.noId.push(place);
      } else if (typeof id === 'string') {
        var at = owners.byId.get(id);
        if (at === undefined) {
          owners.byId.set(id, place);
          return;
        }
        if (!owners.duplicates) owners.duplicates = new Map();
        var same = owners.duplicates.get(id);
        if (same) same.push(place);
        else owners.duplicates.set(id, [at, place]);
      } else {
        var other = JSON.stringify(id);
        var list = owners.byOtherId.get(other);
        if (list) list.push(place);
        else owners.byOtherId.set(other, [place]);
      }
    }

    // The owners of a definition's nodes: `order` in preorder, and what the next transform looks
    // nodes up in: `nodes` in preorder, `byId` (a text id -> the place of the first node with it,
    // `duplicates` holding every place of an id used more than once), `byOtherId` (any other id's
    // JSON -> places) and `noId` (places of the nodes without an id). A node equal in its own
    // members to a node of `prior` takes that node's owner; any other takes `plugin`.
    function __kvOwnersOf(definition, prior, plugin) {
      var owners = __kvEmpty();
      var hasOwn = Object.prototype.hasOwnProperty;
      if (!__kvIsMap(definition) || !__kvIsMap(definition.layout)) return owners;
      var stack = [definition.layout];
      while (stack.length) {
        var node = stack.pop();
        var place = owners.nodes.length;
        var hasId = hasOwn.call(node, 'id');
        var id = hasId ? node.id : undefined;
        var owner = plugin;
        if (prior && hasId) {
          var places = __kvPlacesFor(prior, node, hasId, id);
          if (places) {
            for (var i = 0; i < places.length; i++) {
              if (__kvSameOwn(prior.nodes[places[i]], node)) { owner = prior.order[places[i]]; break; }
            }
          }
        } else if (prior) {
          var found = __kvOwnerWithoutId(prior, node);
          if (found !== undefined) owner = found;
        }
        owners.order.push(owner);
        owners.nodes.push(node);
        __kvFile(owners, node, hasId, id, place);
        var children = node.children;
        if (!Array.isArray(children)) continue;
        for (var k = children.length - 1; k >= 0; k--) {
          if (__kvIsMap(children[k])) stack.push(children[k]);
        }
      }
      return owners;
    }

    // A record of no nodes (a pass whose definition is not known).
    function __kvEmpty() {
      return { text: '{}', order: [], nodes: [], byId: new Map(), byOtherId: new Map(), noId: [], noIdTexts: null,
               duplicates: null };
    }

    // A record made from `text` keeps that text and its owners; what the next transform looks nodes up
    // in is let go once a record was made from it, and made again from the text if another answer is
    // noted against it. Kept records then hold texts, never parsed copies of them.
    function __kvSlim(record) {
      record.nodes = null;
      record.byId = null;
      record.byOtherId = null;
      record.noId = null;
      record.noIdTexts = null;
      record.duplicates = null;
    }

    // The record with what the next transform looks nodes up in, made again from its text if let go.
    function __kvIndexed(record) {
      if (record.nodes) return record;
      var again = __kvOwnersOf(JSON.parse(record.text), null, '');
      // The same text gives the same nodes in the same order; the owners are the record's own.
      if (again.order.length !== record.order.length) throw new Error('App definition node owners were lost.');
      again.order = record.order;
      again.text = record.text;
      return again;
    }

    // The record of a starting definition (every node without an owner). A rebuild starts from the
    // same text as the one before it, so the last one is kept.
    var __kvStart = { text: null, owners: null };
    function __kvStartingOwners(text) {
      if (__kvStart.text !== text) {
        __kvStart.owners = __kvOwnersOf(JSON.parse(text), null, '');
        __kvStart.owners.text = text;
        __kvStart.text = text;
      }
      return __kvStart.owners;
    }

    // What each answer made, by the record it was noted against: {plugin, answer, owners}. A rebuild
    // whose transforms answer what they answered the rebuild before finds its records here instead of
    // parsing the answers again. A record is made from the one before it, the answer's exact text and
    // the plugin, and from nothing else; only the latest answer against a record is kept, and only
    // while that record is. Answers longer than __kvKeptAnswerLength characters are not kept: their
    // records go with their pass.
    var __kvMade = new WeakMap();
    var __kvKeptAnswerLength = 1 << 20;

    // Records the owners of the definition `text` that plugin `plugin` answered, against what the pass
    // held before it. Answers the text to keep: the same text, unless the answer held the member under
    // which the host reports the owners, which is taken out.
    function __kvNoteOwners(pass, text, plugin) {
      if (text === pass.text) return text;
      var prior = pass.owners || __kvStartingOwners(pass.text);
      var made = __kvMade.get(prior);
      if (made !== undefined && made.plugin === plugin && made.answer === text) {
        pass.owners = made.owners;
        return made.owners.text;
      }
      var answer = JSON.parse(text), kept = text;
      if (__kvIsMap(answer) && Object.prototype.hasOwnProperty.call(answer, __kvOwnersMember)) {
        delete answer[__kvOwnersMember];
        kept = JSON.stringify(answer);
      }
      var indexed = __kvIndexed(prior);
      var owners = __kvOwnersOf(answer, indexed, plugin);
      owners.text = kept;
      __kvSlim(prior);
      if (indexed !== prior) __kvSlim(indexed);
      if (text.length <= __kvKeptAnswerLength) __kvMade.set(prior, { plugin: plugin, answer: text, owners: owners });
      pass.owners = owners;
      return kept;
    }

    // The definition text with the owners of its nodes added as the member the host reads them from:
    // the plugin ids once, and for each node in preorder the index of its owner's id ("" for none).
    // The pass is over: the record keeps only its owners and text from here on.
    function __kvWithOwners(text, owners) {
      if (!owners || text.charAt(text.length - 1) !== '}' || text === '{}') return text;
      __kvSlim(owners);
      var names = [];
      var index = new Map();
      var units = [];
      for (var i = 0; i < owners.order.length; i++) {
        var owner = owners.order[i];
        var at = index.get(owner);
        if (at === undefined) {
          at = names.length;
          names.push(owner);
          index.set(owner, at);
        }
        units.push(at);
      }
      var member = JSON.stringify({ names: names, units: units });
      return text.slice(0, text.length - 1) + ',' + JSON.stringify(__kvOwnersMember) + ':' + member + '}';
    }

    return { note: __kvNoteOwners, withOwners: __kvWithOwners, empty: __kvEmpty };
  })(__kvOwnerKey, __kvOwnersMember);
}
