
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
      var hasOwn = Object.prototype.hasOwnProperty;
      var keys = Object.keys(a), count = 0;
      for (var i = 0; i < keys.length; i++) {
        var key = keys[i];
        if (key === 'children' || key === __kvOwnerKey) continue;
        if (!hasOwn.call(b, key) || !__kvSame(a[key], b[key])) return false;
        count++;
      }
      var other = Object.keys(b);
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
      var owners = { order: [], nodes: [], byId: new Map(), byOtherId: new Map(), noId: [], noIdTexts: null,
                     duplicates: null };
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

    // Records the owners of the definition `text` that plugin `plugin` answered, against what the pass
    // held before it. Answers the text to keep: the same text, unless the answer held the member under
    // which the host reports the owners, which is taken out.
    function __kvNoteOwners(pass, text, plugin) {
      if (text === pass.text) return text;
      if (!pass.owners) pass.owners = __kvOwnersOf(JSON.parse(pass.text), null, '');
      var answer = JSON.parse(text);
      if (__kvIsMap(answer) && Object.prototype.hasOwnProperty.call(answer, __kvOwnersMember)) {
        delete answer[__kvOwnersMember];
        text = JSON.stringify(answer);
      }
      pass.owners = __kvOwnersOf(answer, pass.owners, plugin);
      return text;
    }

    // The definition text with the owners of its nodes added as the member the host reads them from:
    // the plugin ids once, and for each node in preorder the index of its owner's id ("" for none).
    function __kvWithOwners(text, owners) {
      if (!owners || text.charAt(text.length - 1) !== '}' || text === '{}') return text;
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

    return { note: __kvNoteOwners, withOwners: __kvWithOwners };
  })(__kvOwnerKey, __kvOwnersMember);
}
