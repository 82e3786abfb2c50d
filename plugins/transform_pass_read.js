
var __kvPass = globalThis.__kvPasses[__kvPassId];
var app = JSON.parse(__kvPass.text);
var __kvPluginData = JSON.parse(__kvPass.pluginData);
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
})({ pluginData: __kvPluginData, state: __kvState, bus: __kvPluginBus }, __kvPass.longs || []);
// The snapshot's collections are parsed when first read, then kept as a plain member in the place
// the snapshot holds for them: most transforms never look at them.
(function (state, text) {
  if (typeof text !== 'string' || !Object.prototype.hasOwnProperty.call(state, 'collections')) return;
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
      if (!parsed) settle(JSON.parse(text));
      return value;
    },
    set: function (v) { if (!Object.isFrozen(state)) settle(v); }
  });
})(__kvState, __kvPass.collections);
