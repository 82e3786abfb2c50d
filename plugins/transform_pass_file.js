// The definition the transform answered goes back into its pass for the next transform, with the
// owners of its nodes noted; the last one lets the pass go and answers it with the owners added.
(function (passes, text) {
  if (typeof text !== 'string') throw new Error(__kvNotAMapMessage);
  var held = typeof passes === 'object' && passes !== null && Object.prototype.hasOwnProperty.call(passes, __kvPassId);
  if (!__kvLast) {
    if (!held) throw new Error(__kvPassMissingMessage);
    var pass = passes[__kvPassId];
    pass.text = globalThis.__kvOwners.note(pass, text, __kvPluginId);
    return '';
  }
  // The owners' functions came with the hand-over of a pass: without them this context never held one.
  if (typeof globalThis.__kvOwners !== 'object' || globalThis.__kvOwners === null) throw new Error(__kvPassMissingMessage);
  // Without its pass, nothing tells which nodes were there before: all of them are this plugin's.
  var last = held ? passes[__kvPassId] : { text: '{}', owners: globalThis.__kvOwners.empty() };
  last.text = globalThis.__kvOwners.note(last, text, __kvPluginId);
  if (held) delete passes[__kvPassId];
  return globalThis.__kvOwners.withOwners(last.text, last.owners);
})(globalThis.__kvPasses, __kvCompletion);
