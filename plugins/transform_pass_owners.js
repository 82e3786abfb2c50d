
// Which plugin produced each node of the definition a pass holds, kept in the host realm where no
// plugin code runs. The records are made natively (__kvOwnerRecords) from the texts the transforms
// answer: a node keeps the owner it had while a transform leaves its own members (all but
// `children`) as they were; a node the transform added or changed belongs to that plugin; the nodes
// of the starting definition belong to none. What a node says about its plugin plays no part.
if (typeof globalThis.__kvOwners !== 'object' || globalThis.__kvOwners === null) {
  globalThis.__kvOwners = (function (records, __kvOwnersMember) {
    // The record of a starting definition (every node without an owner). A rebuild starts from the
    // same text as the one before it, so the last one is kept; a record keeps what the answer noted
    // against it made, so a rebuild whose transforms answer what they answered the time before gets
    // the same records again without reading the answers.
    var start = { text: null, owners: null };
    function startingOwners(text) {
      if (start.text !== text) {
        start.owners = records.start(text);
        start.text = text;
      }
      return start.owners;
    }

    // Records the owners of the definition `text` that plugin `plugin` answered, against what the pass
    // held before it. Answers the text to keep: the same text, unless the answer held the member under
    // which the host reports the owners, which is taken out.
    function note(pass, text, plugin) {
      if (text === pass.text) return text;
      var made = records.note(pass.owners || startingOwners(pass.text), text, plugin);
      pass.owners = made[0];
      return made[1] === null ? text : made[1];
    }

    // The definition text with the owners of its nodes added as the member the host reads them from.
    function withOwners(text, owners) {
      if (!owners || text.charAt(text.length - 1) !== '}' || text === '{}') return text;
      return text.slice(0, text.length - 1) + ',' + JSON.stringify(__kvOwnersMember) + ':' + records.report(owners) + '}';
    }

    // The record of a pass whose definition is not known: no nodes.
    function empty() { return records.start('{}'); }

    return { note: note, withOwners: withOwners, empty: empty };
  })(globalThis.__kvOwnerRecords, __kvOwnersMember);
}
