
if (typeof globalThis.__kvPasses !== 'object' || globalThis.__kvPasses === null ||
    !Object.prototype.hasOwnProperty.call(globalThis.__kvPasses, __kvPassId)) {
  throw new Error(__kvPassMissingMessage);
}
