
(function (g) {
  var passes = g.__kvPasses;
  if (typeof passes !== 'object' || passes === null || !Object.prototype.hasOwnProperty.call(passes, __kvPassId)) {
    throw new Error(__kvPassMissingMessage);
  }
  var pass = passes[__kvPassId];
  delete passes[__kvPassId];
  return globalThis.__kvOwners.withOwners(pass.text, pass.owners);
})(globalThis);
