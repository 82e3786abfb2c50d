(function (g) {
  var passes = g.__kvPasses;
  if (typeof passes !== 'object' || passes === null) passes = g.__kvPasses = {};
  for (var id in passes) {
    if (Object.prototype.hasOwnProperty.call(passes, id) && __kvOpen.indexOf(Number(id)) < 0) delete passes[id];
  }
  passes[__kvPassId] = { pluginData: g.__kvInPluginData, state: g.__kvInState, bus: g.__kvInBus,
                         collections: g.__kvInCollections, text: g.__kvInDefinition };
  ['__kvInPluginData', '__kvInState', '__kvInBus', '__kvInCollections', '__kvInDefinition'].forEach(function (name) {
    delete g[name];
    if (name in g) g[name] = undefined;
  });
})(globalThis);
