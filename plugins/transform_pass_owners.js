
// Which plugin produced each node of the definition a pass holds, kept in the host realm where no
// plugin code runs. The records are made natively (__kvOwnerRecords, or __kvScriptOwnerRecords where
// that is not there) from the texts the transforms answer: a node keeps the owner it had while a transform leaves its own members (all but
// `children`) as they were; a node the transform added or changed belongs to that plugin; the nodes
// of the starting definition belong to none. What a node says about its plugin plays no part.
if (typeof globalThis.__kvOwners !== 'object' || globalThis.__kvOwners === null) {
  globalThis.__kvOwners = (function (records, __kvOwnersMember) {
    // The record of a starting definition (every node without an owner). A rebuild starts from the
    // same text as the one before it, so the last one is kept.
    var start = { text: null, owners: null };
    function startingOwners(text) {
      if (start.text !== text) {
        start.owners = records.start(text);
        start.text = text;
      }
      return start.owners;
    }

    // Each record keeps the latest answer noted against it and what that made ({plugin, answer,
    // owners, text}), while it is kept itself: a rebuild whose transforms answer what they answered
    // the rebuild before finds its records there instead of reading the answers again. Answers longer
    // than keptAnswerLength characters are not kept: their records go with their pass.
    var keptAnswerLength = 1 << 20;

    // Records the owners of the definition `text` that plugin `plugin` answered, against what the pass
    // held before it. Answers the text to keep: the same text, unless the answer held the member under
    // which the host reports the owners, which is taken out.
    function note(pass, text, plugin) {
      if (text === pass.text) return text;
      var prior = pass.owners || startingOwners(pass.text);
      var made = prior.made;
      if (made !== undefined && made.plugin === plugin && made.answer === text) {
        pass.owners = made.owners;
        return made.text;
      }
      var noted = records.note(prior, text, plugin);
      var kept = noted[1] === null ? text : noted[1];
      if (text.length <= keptAnswerLength) prior.made = { plugin: plugin, answer: text, owners: noted[0], text: kept };
      pass.owners = noted[0];
      return kept;
    }

    // The definition text with the owners of its nodes added as the member the host reads them from.
    function withOwners(text, owners) {
      if (!owners || text.charAt(text.length - 1) !== '}' || text === '{}') return text;
      return text.slice(0, text.length - 1) + ',' + JSON.stringify(__kvOwnersMember) + ':' + records.report(owners) + '}';
    }

    // The record of a pass whose definition is not known: no nodes.
    function empty() { return records.start('{}'); }

    return { note: note, withOwners: withOwners, empty: empty };
  })(globalThis.__kvOwnerRecords || __kvScriptOwnerRecords(__kvOwnerKey, __kvOwnersMember),
     __kvOwnersMember);
}

// Where the host's steps share one realm with plugin code (scripts handed over inline, as stand-ins
// for the worker do) the native records are not there: the same records are kept by script, read
// again for every answer.
function __kvScriptOwnerRecords(ownerKey, ownersMember) {
  var hasOwn = Object.prototype.hasOwnProperty;
  function isMap(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
  function same(a, b) {
    if (a === b) return true;
    if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return false;
    if (Array.isArray(a) !== Array.isArray(b)) return false;
    var ka = Object.keys(a), kb = Object.keys(b);
    if (ka.length !== kb.length) return false;
    for (var i = 0; i < ka.length; i++) {
      if (!hasOwn.call(b, ka[i]) || !same(a[ka[i]], b[ka[i]])) return false;
    }
    return true;
  }
  function own(node) {
    var copy = {};
    Object.keys(node).forEach(function (key) { if (key !== 'children' && key !== ownerKey) copy[key] = node[key]; });
    return copy;
  }
  // Where a node is looked up: by its id, or without one by the text of its own members.
  function keyOf(node) {
    if (!hasOwn.call(node, 'id')) return 'n' + JSON.stringify(own(node));
    return typeof node.id === 'string' ? 's' + node.id : 'o' + JSON.stringify(node.id);
  }
  function recordOf(definition, prior, plugin) {
    var record = { nodes: [], owners: [], names: prior ? prior.names.slice() : [''] };
    var mine = record.names.indexOf(plugin);
    if (mine < 0) mine = record.names.push(plugin) - 1;
    var places = new Map();
    if (prior) {
      prior.nodes.forEach(function (node, place) {
        var key = keyOf(node);
        if (!places.has(key)) places.set(key, []);
        places.get(key).push(place);
      });
    }
    var stack = isMap(definition) && isMap(definition.layout) ? [definition.layout] : [];
    while (stack.length) {
      var node = stack.pop(), owner = prior ? mine : 0;
      var found = places.get(keyOf(node)) || [];
      for (var i = 0; i < found.length; i++) {
        if (same(own(prior.nodes[found[i]]), own(node))) { owner = prior.owners[found[i]]; break; }
      }
      record.nodes.push(node);
      record.owners.push(owner);
      var children = Array.isArray(node.children) ? node.children : [];
      for (var k = children.length - 1; k >= 0; k--) if (isMap(children[k])) stack.push(children[k]);
    }
    return record;
  }
  return {
    start: function (text) { return recordOf(JSON.parse(text), null, ''); },
    note: function (prior, text, plugin) {
      var answer = JSON.parse(text), kept = null;
      if (isMap(answer) && hasOwn.call(answer, ownersMember)) {
        delete answer[ownersMember];
        kept = JSON.stringify(answer);
      }
      return [recordOf(answer, prior, plugin), kept];
    },
    report: function (record) { return JSON.stringify({ names: record.names, units: record.owners }); }
  };
}
