#include "plugins/transform_script.h"

#include "plugins/plugin_script.h"
#include "plugins/plugin_state.h"

#include <algorithm>
#include <iterator>

namespace korvane {

namespace {

// The tail after the plugin source. Its function declarations are hoisted over the plugin's own, so
// its helpers carry a prefix that plugin code does not use; createApi and findById keep their names.
constexpr const char* kTransformTail = R"JS(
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
function __kvIsThenable(v) { return __kvIsNode(v) && typeof v.then === 'function'; }

delete app[__kvRestoreKey];
app.pluginData = __kvPluginData;
app.appData = __kvPluginData;
app.pluginBus = __kvPluginBus;
__kvState.pluginData = {};
for (var __kvKey in __kvPluginData) {
  if (Object.prototype.hasOwnProperty.call(__kvPluginData, __kvKey) && __kvHiddenKeys.indexOf(__kvKey) < 0) {
    __kvState.pluginData[__kvKey] = __kvPluginData[__kvKey];
  }
}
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
// alive in the shared scope until the next script.
(function () {
  var restore = [];
  var own = { pluginData: __kvPluginData, appData: __kvPluginData, appdata: __kvPluginData,
              pluginBus: __kvPluginBus, state: __kvState };
  for (var key in own) {
    if (app[key] === own[key]) { delete app[key]; restore.push(key); }
  }
  if (restore.length) app[__kvRestoreKey] = restore;
  var out = JSON.stringify(app);
  app = undefined; api = undefined; ctx = undefined; __kvActive = undefined;
  __kvPluginData = undefined; __kvState = undefined; __kvPluginBus = undefined;
  var pass = __kvPass;
  __kvPass = undefined;
  if (out.length > __kvResultLimit) throw new Error(__kvTooLargeMessage);
  pass.text = out;
  if (!__kvLast) return '';
  delete globalThis.__kvPasses[__kvPassId];
  return out;
})();
)JS";

// Files the values handed over as globals under the pass id (the open passes' ids in __kvOpen) and
// drops what passes no longer open left behind. The globals are deleted, and emptied in case they
// were declared as variables.
constexpr const char* kPassHandOver = R"JS(
(function (g) {
  var passes = g.__kvPasses;
  if (typeof passes !== 'object' || passes === null) passes = g.__kvPasses = {};
  for (var id in passes) {
    if (Object.prototype.hasOwnProperty.call(passes, id) && __kvOpen.indexOf(Number(id)) < 0) delete passes[id];
  }
  passes[__kvPassId] = { pluginData: g.__kvInPluginData, state: g.__kvInState, bus: g.__kvInBus,
                         text: g.__kvInDefinition };
  ['__kvInPluginData', '__kvInState', '__kvInBus', '__kvInDefinition'].forEach(function (name) {
    delete g[name];
    if (name in g) g[name] = undefined;
  });
})(globalThis);
)JS";

// Before any plugin code: the pass's values must be in this context.
constexpr const char* kPassCheck = R"JS(
if (typeof globalThis.__kvPasses !== 'object' || globalThis.__kvPasses === null ||
    !Object.prototype.hasOwnProperty.call(globalThis.__kvPasses, __kvPassId)) {
  throw new Error(__kvPassMissingMessage);
}
)JS";

// After the plugin source: this plugin's own copies of the pass's values.
constexpr const char* kPassRead = R"JS(
var __kvPass = globalThis.__kvPasses[__kvPassId];
var app = JSON.parse(__kvPass.text);
var __kvPluginData = JSON.parse(__kvPass.pluginData);
var __kvState = JSON.parse(__kvPass.state);
var __kvPluginBus = JSON.parse(__kvPass.bus);
)JS";

constexpr const char* kPassEnd = R"JS(
(function (g) {
  var passes = g.__kvPasses;
  if (typeof passes !== 'object' || passes === null || !Object.prototype.hasOwnProperty.call(passes, __kvPassId)) {
    throw new Error(__kvPassMissingMessage);
  }
  var text = passes[__kvPassId].text;
  delete passes[__kvPassId];
  return text;
})(globalThis);
)JS";

// The names of the globals the values are handed over in.
constexpr const char* kPluginDataText = "__kvInPluginData";
constexpr const char* kStateText = "__kvInState";
constexpr const char* kBusText = "__kvInBus";
constexpr const char* kDefinitionText = "__kvInDefinition";

// Values whose JSON is over this many bytes are large: scripts reading them are collected after.
constexpr std::size_t kLargeValuesBytes = std::size_t{1} << 20;

// Writes a map as compact JSON without the given top-level keys (an empty map for anything else).
void appendObjectWithoutKeys(std::string& out, const Json& map, const char* const* skipBegin,
                             const char* const* skipEnd) {
  out += '{';
  bool first = true;
  if (map.is_object()) {
    for (const auto& [key, value] : map.items()) {
      if (std::any_of(skipBegin, skipEnd, [&](const char* skip) { return key == skip; })) continue;
      if (!first) out += ',';
      first = false;
      out += jsonStringLiteral(key);
      out += ':';
      out += dumpCompact(value);
    }
  }
  out += '}';
}

// The declarations every transform script of a pass starts with.
QString passDeclarations(qint64 passId) {
  std::string values;
  values += "var __kvPassId = " + std::to_string(passId) + ";\n";
  values += "var __kvPassMissingMessage = " + jsonStringLiteral(kTransformPassMissing) + ";\n";
  return QString::fromStdString(values);
}

}  // namespace

std::string definitionTextForTransform(const Json& definition) {
  std::string text;
  // The keys the transform adds are left out: the script puts them in again from one copy.
  appendObjectWithoutKeys(text, definition, std::begin(kTransformAddedKeys), std::end(kTransformAddedKeys));
  return text;
}

TransformPassInputs::TransformPassInputs(Json pluginData, Json pluginBus, Json state)
    : pluginData_(pluginData.is_object() ? std::move(pluginData) : Json::object()),
      pluginBus_(pluginBus.is_object() ? std::move(pluginBus) : Json::object()),
      state_(state.is_object() ? std::move(state) : Json::object()) {
  state_.erase("pluginData");
}

Json TransformPassInputs::state() const {
  Json state = state_;
  state["pluginData"] = pluginDataForPlugins(pluginData_);
  return state;
}

std::vector<ScriptText> TransformPassInputs::texts(std::shared_ptr<const std::string> definitionText) const {
  std::vector<ScriptText> texts;
  const auto add = [&texts](const char* name, std::shared_ptr<const std::string> text) {
    texts.push_back(ScriptText{QLatin1String(name), std::move(text)});
  };
  add(kPluginDataText, std::make_shared<const std::string>(dumpCompact(pluginData_)));
  add(kStateText, std::make_shared<const std::string>(dumpCompact(state_)));
  add(kBusText, std::make_shared<const std::string>(dumpCompact(pluginBus_)));
  add(kDefinitionText, definitionText ? std::move(definitionText) : std::make_shared<const std::string>("{}"));
  std::size_t bytes = 0;
  for (const ScriptText& text : texts) bytes += text.utf8->size();
  large_ = bytes > kLargeValuesBytes;
  return texts;
}

QString buildTransformScript(const std::string& pluginSource, qint64 passId, bool handsOver, bool last,
                             const std::vector<qint64>& openPasses) {
  Json open = Json::array();
  for (qint64 id : openPasses) open.push_back(id);
  Json hidden = Json::array();
  for (const char* key : kHiddenPluginDataKeys) hidden.push_back(key);
  std::string values;
  values += "var __kvLast = " + std::string(last ? "true" : "false") + ";\n";
  values += "var __kvResultLimit = " + std::to_string(kTransformResultLimit) + ";\n";
  values += "var __kvHiddenKeys = " + dumpCompact(hidden) + ";\n";
  values += "var __kvRestoreKey = " + jsonStringLiteral(kTransformRestoreKey) + ";\n";
  values += "var __kvAsyncMessage = " + jsonStringLiteral(kTransformNotSynchronous) + ";\n";
  values += "var __kvNotAMapMessage = " + jsonStringLiteral(kTransformNotAMap) + ";\n";
  values += "var __kvLostLayoutMessage = " + jsonStringLiteral(kTransformLostLayout) + ";\n";
  values += "var __kvTooLargeMessage = " + jsonStringLiteral(kTransformTooLarge) + ";\n";

  QString script = passDeclarations(passId);
  if (handsOver) {
    script += QStringLiteral("var __kvOpen = ") + QString::fromStdString(dumpCompact(open)) + QStringLiteral(";\n");
    script += QLatin1String(kPassHandOver);
  }
  script += QLatin1String(kPassCheck);
  script += modulePrologue();
  script += QString::fromStdString(pluginSource);
  script += QLatin1Char('\n');
  script += QString::fromStdString(values);
  script += QLatin1String(kPassRead);
  script += QLatin1String(kTransformTail);
  return script;
}

QString transformPassEndScript(qint64 passId) { return passDeclarations(passId) + QLatin1String(kPassEnd); }

void restoreTransformKeys(Json& definition, const TransformPassInputs& pass) {
  if (!definition.is_object()) return;
  auto marker = definition.find(kTransformRestoreKey);
  if (marker == definition.end()) return;
  const Json keys = std::move(*marker);
  definition.erase(marker);
  if (!keys.is_array()) return;
  for (const Json& key : keys) {
    const std::string name = key.is_string() ? key.get<std::string>() : std::string();
    if (name == "pluginData" || name == "appData" || name == "appdata") definition[name] = pass.pluginData();
    else if (name == "pluginBus") definition[name] = pass.pluginBus();
    else if (name == "state") definition[name] = pass.state();
  }
}

TransformOutcome decodeTransformResult(const std::string& resultText, const TransformPassInputs& pass) {
  if (resultText.size() > kTransformResultLimit) return {std::nullopt, kTransformTooLarge};
  std::optional<Json> parsed = parseJson(resultText);
  if (!parsed || !parsed->is_object()) return {std::nullopt, kTransformNotAMap};
  const Json* layout = find(*parsed, "layout");
  if (!layout || !layout->is_object()) return {std::nullopt, kTransformLostLayout};
  restoreTransformKeys(*parsed, pass);
  return {std::move(parsed), {}};
}

}  // namespace korvane
