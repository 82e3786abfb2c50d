// The definition the transform answered goes back into its pass for the next transform; the last
// one lets the pass go and answers it.
(function (passes, text) {
  if (typeof text !== 'string') throw new Error(__kvNotAMapMessage);
  var held = typeof passes === 'object' && passes !== null && Object.prototype.hasOwnProperty.call(passes, __kvPassId);
  if (!__kvLast) {
    if (!held) throw new Error(__kvPassMissingMessage);
    passes[__kvPassId].text = text;
    return '';
  }
  if (held) delete passes[__kvPassId];
  return text;
})(globalThis.__kvPasses, __kvCompletion);
