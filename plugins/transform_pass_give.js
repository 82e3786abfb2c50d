// The pass's values for the transform's realm, as [name, string] pairs: only strings leave the host
// realm, so no plugin can reach what the host keeps here.
(function (pass) {
  var pairs = [['__kvPassText', pass.text], ['__kvPassPluginData', pass.pluginData], ['__kvPassState', pass.state],
               ['__kvPassBus', pass.bus]];
  var places = [];
  var longs = pass.longs || [];
  for (var i = 0; i < longs.length; i++) {
    places.push([longs[i][0], longs[i][1]]);
    pairs.push(['__kvPassLong' + i, longs[i][2]]);
  }
  pairs.push(['__kvPassLongs', JSON.stringify(places)]);
  return pairs;
})(globalThis.__kvPasses[__kvPassId]);
