
// The pass's values, handed to this realm as strings by the host's step before this script.
var __kvPass = (function (g) {
  var pass = { text: g.__kvPassText, state: g.__kvPassState, bus: g.__kvPassBus, collections: g.__kvPassCollections,
               longs: [] };
  var places = JSON.parse(typeof g.__kvPassLongs === 'string' ? g.__kvPassLongs : '[]');
  var names = ['__kvPassText', '__kvPassState', '__kvPassBus', '__kvPassCollections', '__kvPassLongs'];
  for (var i = 0; i < places.length; i++) {
    pass.longs.push([places[i][0], places[i][1], g['__kvPassLong' + i]]);
    names.push('__kvPassLong' + i);
  }
  for (var j = 0; j < names.length; j++) {
    delete g[names[j]];
    if (names[j] in g) g[names[j]] = undefined;
  }
  return pass;
})(globalThis);
var app = JSON.parse(__kvPass.text);
// The plugin data as two maps whose entries are read when first used: the whole one, and the state's
// without the hidden keys, holding the same values.
var __kvPluginDataMaps = __kvPluginDataView(globalThis, '__kvPassPD', null, __kvHiddenKeys);
var __kvPluginData = __kvPluginDataMaps[0];
var __kvState = JSON.parse(__kvPass.state);
var __kvPluginBus = JSON.parse(__kvPass.bus);
// The long strings go back into this plugin's copies, in the places their texts hold null for them.
(function (values, longs) {
  for (var i = 0; i < longs.length; i++) {
    var holder = values[longs[i][0]];
    var path = longs[i][1];
    for (var j = 0; j + 1 < path.length; j++) holder = holder[path[j]];
    holder[path[path.length - 1]] = longs[i][2];
  }
})({ state: __kvState, bus: __kvPluginBus }, __kvPass.longs || []);
// The snapshot's collections are asked for and parsed when first read, then kept as a plain member
// in the place the snapshot holds for them: most transforms never look at them.
(function (state, source) {
  if ((typeof source !== 'string' && typeof source !== 'function') ||
      !Object.prototype.hasOwnProperty.call(state, 'collections')) return;
  var value, parsed = false;
  function settle(v) {
    value = v;
    parsed = true;
    try {
      Object.defineProperty(state, 'collections', { value: v, writable: true, enumerable: true, configurable: true });
    } catch (e) {
      // A snapshot the plugin froze keeps answering the value through the getter.
    }
  }
  Object.defineProperty(state, 'collections', {
    enumerable: true,
    configurable: true,
    get: function () {
      if (!parsed) {
        var text = typeof source === 'function' ? source() : source;
        // Asked for past its script (by a transform that kept the snapshot), the text is gone.
        if (typeof text !== 'string') return null;
        settle(JSON.parse(text));
      }
      return value;
    },
    set: function (v) { if (!Object.isFrozen(state)) settle(v); }
  });
})(__kvState, __kvPass.collections);
