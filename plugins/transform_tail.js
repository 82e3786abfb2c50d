
function __kvIsNode(v) { return v !== null && typeof v === 'object'; }
function __kvManifestId() {
  var m = module.exports && module.exports.manifest;
  return (m && m.id) ? m.id : null;
}
function __kvManifestName() {
  var m = module.exports && module.exports.manifest;
  return (m && m.name) ? m.name : null;
}
function __kvCopyOver(target, options) {
  if (__kvIsNode(options)) {
    for (var k in options) {
      if (Object.prototype.hasOwnProperty.call(options, k)) target[k] = options[k];
    }
  }
  return target;
}
function __kvPluginIdOf(options) {
  if (__kvIsNode(options) && options.pluginId) return options.pluginId;
  return __kvManifestId() || 'plugin';
}
function findById(root, id) {
  if (!__kvIsNode(root)) return null;
  if (root.id === id) return root;
  if (__kvIsNode(root.layout)) {
    var hit = findById(root.layout, id);
    if (hit) return hit;
  }
  if (Array.isArray(root.children)) {
    for (var i = 0; i < root.children.length; i++) {
      var found = findById(root.children[i], id);
      if (found) return found;
    }
  }
  return null;
}
function __kvRemove(node, id) {
  if (!__kvIsNode(node)) return false;
  if (__kvIsNode(node.layout)) {
    if (node.layout.id === id) { node.layout = { type: 'hidden' }; return true; }
    if (__kvRemove(node.layout, id)) return true;
  }
  if (Array.isArray(node.children)) {
    var kept = node.children.filter(function (c) { return !(__kvIsNode(c) && c.id === id); });
    if (kept.length !== node.children.length) { node.children = kept; return true; }
    for (var i = 0; i < node.children.length; i++) {
      if (__kvRemove(node.children[i], id)) return true;
    }
  }
  return false;
}
function __kvReplace(node, id, replacement) {
  if (!__kvIsNode(node)) return false;
  if (__kvIsNode(node.layout)) {
    if (node.layout.id === id) { node.layout = replacement; return true; }
    if (__kvReplace(node.layout, id, replacement)) return true;
  }
  if (Array.isArray(node.children)) {
    for (var i = 0; i < node.children.length; i++) {
      var c = node.children[i];
      if (__kvIsNode(c) && c.id === id) { node.children[i] = replacement; return true; }
      if (__kvReplace(c, id, replacement)) return true;
    }
  }
  return false;
}
function __kvInsertNear(node, targetId, child, after) {
  if (!__kvIsNode(node)) return false;
  if (Array.isArray(node.children)) {
    for (var i = 0; i < node.children.length; i++) {
      var c = node.children[i];
      if (__kvIsNode(c) && c.id === targetId) { node.children.splice(after ? i + 1 : i, 0, child); return true; }
      if (__kvInsertNear(c, targetId, child, after)) return true;
    }
  }
  if (__kvIsNode(node.layout) && __kvInsertNear(node.layout, targetId, child, after)) return true;
  return false;
}
function __kvFindPlace(node, id) {
  if (!__kvIsNode(node)) return null;
  if (__kvIsNode(node.layout) && node.layout.id === id) return { holder: node, key: 'layout' };
  if (Array.isArray(node.children)) {
    for (var i = 0; i < node.children.length; i++) {
      var c = node.children[i];
      if (__kvIsNode(c) && c.id === id) return { holder: node.children, key: i };
      var inner = __kvFindPlace(c, id);
      if (inner) return inner;
    }
  }
  if (__kvIsNode(node.layout)) return __kvFindPlace(node.layout, id);
  return null;
}
function __kvAnnotate(parentId, child) {
  if (parentId !== 'rightPanel' || !__kvIsNode(child)) return;
  if (child.pluginId === undefined || child.pluginId === null) child.pluginId = __kvManifestId() || '';
  if (child.pluginName === undefined || child.pluginName === null) {
    child.pluginName = __kvManifestName() || child.pluginId || '';
  }
}
function __kvChildrenOf(parent) {
  if (!Array.isArray(parent.children)) parent.children = [];
  return parent.children;
}
function createApi() {
  var media = {};
  ['requestCamera', 'requestMicrophone', 'startAudioRecording', 'stopAudioRecording'].forEach(function (name) {
    media[name] = function (options) {
      return __kvCopyOver({ __action: 'media.' + name, pluginId: __kvPluginIdOf(options) }, options);
    };
  });
  media.cameraPreviewNode = function (id, options) {
    return __kvCopyOver({ type: 'cameraPreview', id: id || 'pluginCameraPreview', height: 320,
                          autoplay: false, facingMode: 'user' }, options);
  };
  var bluetooth = {};
  ['requestPermissions', 'status', 'scan', 'stopScan', 'read', 'write'].forEach(function (name) {
    bluetooth[name] = function (options) {
      return __kvCopyOver({ __action: 'bluetooth.run', operation: name, pluginId: __kvPluginIdOf(options) }, options);
    };
  });
  ['connect', 'disconnect', 'discoverServices'].forEach(function (name) {
    bluetooth[name] = function (deviceId, options) {
      return __kvCopyOver({ __action: 'bluetooth.run', operation: name, deviceId: deviceId,
                            pluginId: __kvPluginIdOf(options) }, options);
    };
  });
  var ui = {
    findById: function (root, id) { return findById(root, id); },
    remove: function (root, id) { return __kvRemove(root, id); },
    replace: function (root, id, replacement) { return __kvReplace(root, id, replacement); },
    append: function (root, parentId, child) {
      var parent = findById(root, parentId);
      if (!parent) return false;
      __kvAnnotate(parentId, child);
      __kvChildrenOf(parent).push(child);
      return true;
    },
    prepend: function (root, parentId, child) {
      var parent = findById(root, parentId);
      if (!parent) return false;
      __kvAnnotate(parentId, child);
      __kvChildrenOf(parent).unshift(child);
      return true;
    },
    insertAfter: function (root, targetId, child) { return __kvInsertNear(root, targetId, child, true); },
    insertBefore: function (root, targetId, child) { return __kvInsertNear(root, targetId, child, false); },
    setProps: function (root, id, props) {
      var node = findById(root, id);
      if (!node) return false;
      __kvCopyOver(node, props);
      return true;
    },
    insertAtIndex: function (root, parentId, index, child) {
      var parent = findById(root, parentId);
      if (!parent) return false;
      var children = __kvChildrenOf(parent);
      var at = Math.max(0, Math.min(children.length, Math.floor(Number(index) || 0)));
      children.splice(at, 0, child);
      return true;
    },
    replaceAtIndex: function (root, parentId, index, child) {
      var parent = findById(root, parentId);
      if (!parent || !Array.isArray(parent.children)) return false;
      if (typeof index !== 'number' || index < 0 || index > parent.children.length - 1) return false;
      parent.children[Math.floor(index)] = child;
      return true;
    },
    wrap: function (root, targetId, wrapper) {
      var place = __kvFindPlace(root, targetId);
      if (!place || !__kvIsNode(wrapper)) return false;
      var target = place.holder[place.key];
      __kvChildrenOf(wrapper).push(target);
      if (wrapper.id === undefined || wrapper.id === null) wrapper.id = targetId + 'Wrapper';
      place.holder[place.key] = wrapper;
      return true;
    },
    unwrap: function (root, wrapperId) {
      var place = __kvFindPlace(root, wrapperId);
      if (!place) return false;
      var wrapper = place.holder[place.key];
      if (!Array.isArray(wrapper.children) || wrapper.children.length === 0) return false;
      place.holder[place.key] = wrapper.children[0];
      return true;
    }
  };
  return { app: null, appData: {}, appdata: {}, state: {}, request: { active: null, current: null },
           media: media, bluetooth: bluetooth, ui: ui };
}
// Whether the JSON text of a value is certainly longer than `limit`, told without building it: the
// strings of plain objects and arrays count with their quotes. Anything whose text could come out
// shorter (toJSON, class instances) is not counted, so the sum never exceeds the text's length. A
// walk that meets more objects than any answer could hold (a cycle) stops and leaves the verdict to
// JSON.stringify.
function __kvPlainlyOver(root, limit) {
  var total = 0;
  var visits = 0;
  var stack = [root];
  var hasOwn = Object.prototype.hasOwnProperty;
  while (stack.length) {
    var v = stack.pop();
    if (typeof v === 'string') {
      total += v.length + 2;
      if (total > limit) return true;
      continue;
    }
    if (v === null || typeof v !== 'object') continue;
    if (++visits > 2000000) return false;
    if (Array.isArray(v)) {
      if (typeof v.toJSON === 'function') continue;
      for (var i = 0; i < v.length; i++) stack.push(v[i]);
      continue;
    }
    var proto = Object.getPrototypeOf(v);
    if ((proto !== Object.prototype && proto !== null) || typeof v.toJSON === 'function') continue;
    for (var key in v) {
      if (hasOwn.call(v, key)) stack.push(v[key]);
    }
  }
  return false;
}
function __kvIsThenable(v) { return __kvIsNode(v) && typeof v.then === 'function'; }

delete app[__kvRestoreKey];
app.pluginData = __kvPluginData;
app.appData = __kvPluginData;
app.pluginBus = __kvPluginBus;
__kvState.pluginData = __kvPluginDataMaps[1];
app.state = __kvState;

if (!app.pluginData) app.pluginData = {};
if (!app.appData) app.appData = app.pluginData;
app.appdata = app.appData;
if (!app.state) app.state = {};

var api = createApi();
api.app = app;
api.appData = app.appData;
api.appdata = app.appData;
api.bus = app.pluginBus || {};
api.state = app.state;
var __kvActive = (app.state && app.state.activeRequest) || null;
api.request = { active: __kvActive, current: __kvActive };

var ctx = { app: app, api: api, state: app.state, pluginData: app.pluginData, appData: app.appData,
            appdata: app.appData, bus: app.pluginBus || {}, request: api.request };
ctx.media = api.media;
ctx.bluetooth = api.bluetooth;

var __kvTransform = module.exports ? module.exports.transformApp : undefined;
if (__kvTransform) {
  if (__kvTransform.length <= 1) {
    var __kvResult = __kvTransform(ctx);
    if (__kvIsThenable(__kvResult)) throw new Error(__kvAsyncMessage);
    if (__kvResult && __kvResult.app) app = __kvResult.app;
    else if (__kvResult) app = __kvResult;
    else app = ctx.app || app;
  } else {
    var __kvReturned = __kvTransform(app, api);
    if (__kvIsThenable(__kvReturned)) throw new Error(__kvAsyncMessage);
    if (__kvReturned) app = __kvReturned;
  }
}
if (__kvIsThenable(app)) throw new Error(__kvAsyncMessage);
if (!__kvIsNode(app) || Array.isArray(app)) throw new Error(__kvNotAMapMessage);
if (!__kvIsNode(app.layout) || Array.isArray(app.layout)) throw new Error(__kvLostLayoutMessage);
// The host's own values are left out of the answer and put back by the host from its copies; only
// what the plugin put in their place is answered. The globals are let go, so the data does not stay
// alive in the plugin's realm until its next script. The answer goes to the host's step after this
// script, which files it in the pass.
(function () {
  var restore = [];
  var own = { pluginData: __kvPluginData, appData: __kvPluginData, appdata: __kvPluginData,
              pluginBus: __kvPluginBus, state: __kvState };
  for (var key in own) {
    if (app[key] === own[key]) { delete app[key]; restore.push(key); }
  }
  if (restore.length) app[__kvRestoreKey] = restore;
  var out;
  try {
    if (__kvPlainlyOver(app, __kvResultLimit)) throw new Error(__kvTooLargeMessage);
    out = JSON.stringify(app);
  } finally {
    app = undefined; api = undefined; ctx = undefined; __kvActive = undefined;
    __kvPluginData = undefined; __kvPluginDataMaps = undefined; __kvPluginDataView = undefined;
    __kvState = undefined; __kvPluginBus = undefined;
    __kvPass = undefined; __kvResult = undefined; __kvReturned = undefined;
  }
  if (typeof out !== 'string') throw new Error(__kvNotAMapMessage);
  if (out.length > __kvResultLimit) throw new Error(__kvTooLargeMessage);
  return out;
})();
