// The pass's values for the transform's realm, as [name, string] pairs: only strings leave the host
// realm, so no plugin can reach what the host keeps here.
(function (pass) {
  var pairs = [['__kvPassText', pass.text], ['__kvPassState', pass.state], ['__kvPassBus', pass.bus],
               ['__kvPassPDIndex', pass.pluginData.index]];
  var parts = pass.pluginData.parts, pluginDataLongs = pass.pluginData.longs;
  for (var c = 0; c < parts.length; c++) pairs.push(['__kvPassPDC' + c, parts[c]]);
  for (var l = 0; l < pluginDataLongs.length; l++) pairs.push(['__kvPassPDL' + l, pluginDataLongs[l]]);
  var places = [];
  var longs = pass.longs || [];
  for (var i = 0; i < longs.length; i++) {
    places.push([longs[i][0], longs[i][1]]);
    pairs.push(['__kvPassLong' + i, longs[i][2]]);
  }
  pairs.push(['__kvPassLongs', JSON.stringify(places)]);
  return pairs;
})(globalThis.__kvPasses[__kvPassId]);
