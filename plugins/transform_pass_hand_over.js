(function (g) {
  var passes = g.__kvPasses;
  if (typeof passes !== 'object' || passes === null) passes = g.__kvPasses = {};
  for (var id in passes) {
    if (Object.prototype.hasOwnProperty.call(passes, id) && __kvOpen.indexOf(Number(id)) < 0) delete passes[id];
  }
  var names = ['__kvInState', '__kvInBus', '__kvInDefinition', '__kvInLongs', '__kvInPDIndex'];
  // The plugin data's texts, as the host wrote them: its index, its parts and its long strings.
  var pluginData = { index: g.__kvInPDIndex, parts: [], longs: [] };
  for (var c = 0; typeof g['__kvInPDC' + c] === 'string'; c++) {
    pluginData.parts.push(g['__kvInPDC' + c]);
    names.push('__kvInPDC' + c);
  }
  for (var l = 0; typeof g['__kvInPDL' + l] === 'string'; l++) {
    pluginData.longs.push(g['__kvInPDL' + l]);
    names.push('__kvInPDL' + l);
  }
  // The long strings left out of the values' texts: [value name, path, string].
  var longs = [];
  if (typeof g.__kvInLongs === 'string') {
    var places = JSON.parse(g.__kvInLongs);
    for (var i = 0; i < places.length; i++) {
      longs.push([places[i][0], places[i][1], g['__kvInLong' + i]]);
      names.push('__kvInLong' + i);
    }
  }
  passes[__kvPassId] = { pluginData: pluginData, state: g.__kvInState, bus: g.__kvInBus,
                         text: g.__kvInDefinition, longs: longs };
  names.forEach(function (name) {
    delete g[name];
    if (name in g) g[name] = undefined;
  });
})(globalThis);
