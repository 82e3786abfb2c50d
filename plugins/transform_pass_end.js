
(function (g) {
  var passes = g.__kvPasses;
  if (typeof passes !== 'object' || passes === null || !Object.prototype.hasOwnProperty.call(passes, __kvPassId)) {
    throw new Error(__kvPassMissingMessage);
  }
  var text = passes[__kvPassId].text;
  delete passes[__kvPassId];
  return text;
})(globalThis);
