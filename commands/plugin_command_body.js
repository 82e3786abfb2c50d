
  var __hasOwn = function (o, k) { return o !== null && typeof o === "object" && Object.prototype.hasOwnProperty.call(o, k); };
  var __isBlank = function (v) { return v === null || v === undefined || String(v).trim() === ""; };
  var __copyOver = function (target, options) {
    if (options !== null && typeof options === "object") {
      for (var k in options) { if (__hasOwn(options, k)) target[k] = options[k]; }
    }
    return target;
  };

  var app = { state: state };
  app.pluginData = (state && state.pluginData) || {};
  app.appData = app.pluginData;
  app.appdata = app.pluginData;

  var __manifestId = function () {
    var m = module && module.exports && module.exports.manifest;
    return m && m.id ? m.id : null;
  };
  var __pluginIdFor = function (options) {
    if (options && options.pluginId) return options.pluginId;
    return __manifestId() || "plugin";
  };
  var __mediaAction = function (name) {
    return function (options) {
      return __copyOver({ __action: "media." + name, pluginId: __pluginIdFor(options) }, options);
    };
  };
  var __bluetoothAction = function (operation) {
    return function (options) {
      return __copyOver({ __action: "bluetooth.run", operation: operation, pluginId: __pluginIdFor(options) }, options);
    };
  };
  var __bluetoothDeviceAction = function (operation) {
    return function (deviceId, options) {
      return __copyOver({ __action: "bluetooth.run", operation: operation, pluginId: __pluginIdFor(options),
                          deviceId: deviceId }, options);
    };
  };

  var createCommandApi = function () {
    return {
      app: app, appData: app.appData, appdata: app.appData, state: state, request: request,
      media: {
        requestCamera: __mediaAction("requestCamera"),
        requestMicrophone: __mediaAction("requestMicrophone"),
        startAudioRecording: __mediaAction("startAudioRecording"),
        stopAudioRecording: __mediaAction("stopAudioRecording"),
        cameraPreviewNode: function (id, options) {
          return __copyOver({ type: "cameraPreview", id: id || "pluginCameraPreview", height: 320, autoplay: false,
                              facingMode: "user" }, options);
        }
      },
      bluetooth: {
        requestPermissions: __bluetoothAction("requestPermissions"),
        status: __bluetoothAction("status"),
        scan: __bluetoothAction("scan"),
        stopScan: __bluetoothAction("stopScan"),
        read: __bluetoothAction("read"),
        write: __bluetoothAction("write"),
        connect: __bluetoothDeviceAction("connect"),
        disconnect: __bluetoothDeviceAction("disconnect"),
        discoverServices: __bluetoothDeviceAction("discoverServices")
      },
      ui: {
        setText: function (id, value) {
          if (!app.__uiUpdates) app.__uiUpdates = [];
          app.__uiUpdates.push({ type: "setText", id: id, value: value === null || value === undefined ? "" : String(value) });
          return true;
        },
        refresh: function () { app.__needsRefresh = true; return true; }
      },
      toast: function (message) {
        app.__toast = message === null || message === undefined ? "" : String(message);
        return true;
      }
    };
  };
  var api = createCommandApi();

  var __pd = app.pluginData;
  var ctx = {
    app: app, api: api, request: request, state: state, pluginData: app.pluginData, appData: app.appData,
    appdata: app.appData,
    currentUiContext: {
      targetsByRole: {
        sendRequest: [{ targetId: "core.request.sendButton", id: "core.request.sendButton", type: "button",
                        role: "sendRequest", targetKind: "uiAction", action: { action: "sendRequest" } }]
      },
      builtInUiActions: [{ id: "builtin.sendRequest", displayName: "Send Request", role: "sendRequest",
                           targetKind: "uiAction", action: { action: "sendRequest" },
                           targetId: "core.request.sendButton" }]
    },
    responseBody: __pd.lastResponseBody !== undefined && __pd.lastResponseBody !== null && __pd.lastResponseBody !== ""
        ? __pd.lastResponseBody : "",
    response: __hasOwn(__pd, "lastResponse") ? __pd.lastResponse : null,
    busState: __busState
  };
  __copyOver(ctx, __commandArgs);

  var __pluginDataUpdates = {};
  ctx.getPluginData = function (key, fallbackValue) {
    if (__isBlank(key)) return fallbackValue;
    if (__hasOwn(ctx.pluginData, key)) return ctx.pluginData[key];
    return fallbackValue;
  };
  ctx.setPluginData = function (key, value) {
    if (__isBlank(key)) throw new Error("ctx.setPluginData requires a non-empty key");
    var k = String(key).trim();
    if (ctx.pluginData === null || typeof ctx.pluginData !== "object") ctx.pluginData = {};
    if (app.pluginData === null || typeof app.pluginData !== "object") app.pluginData = ctx.pluginData;
    ctx.pluginData[k] = value;
    app.pluginData[k] = value;
    __pluginDataUpdates[k] = value;
    app.__needsRefresh = true;
    return { __action: "setPluginData", key: k, value: value };
  };
  ctx.media = api.media;
  ctx.bluetooth = api.bluetooth;

  var __bs = __busState || {};
  var __busVariables = __bs.variables || {};
  var __busChannels = __bs.channels || {};
  ctx.bus = {
    variables: __busVariables,
    channels: __busChannels,
    trace: __bs.trace || [],
    input: function (name, fallbackValue) {
      if (name === null || name === undefined) return fallbackValue;
      var n = String(name);
      return __hasOwn(__busVariables, n) ? __busVariables[n] : fallbackValue;
    },
    read: function (channel, fallbackValue) {
      if (channel === null || channel === undefined) return fallbackValue;
      var c = String(channel);
      if (!__hasOwn(__busChannels, c)) return fallbackValue;
      var entry = __busChannels[c];
      return __hasOwn(entry, "data") ? entry.data : entry;
    },
    output: function (name, value) { return { __action: "pluginBus.output", name: String(name), value: value }; },
    setVariable: function (name, value) { return { __action: "pluginBus.setVariable", name: name, value: value }; },
    publish: function (channel, data) { return { __action: "pluginBus.publish", channel: String(channel), data: data }; }
  };
  api.getPluginData = ctx.getPluginData;
  api.setPluginData = ctx.setPluginData;
  api.bus = ctx.bus;

  // Selector engine: one registry, UI state and action queue per run.
  var __registry = (ctx.uiTargetRegistry !== null && typeof ctx.uiTargetRegistry === "object" && !Array.isArray(ctx.uiTargetRegistry))
      ? ctx.uiTargetRegistry
      : ((state && state.pluginData && typeof state.pluginData.uiTargetRegistry === "object" && state.pluginData.uiTargetRegistry) || {});
  var __uiState = (ctx.uiState !== null && typeof ctx.uiState === "object") ? ctx.uiState : {};
  var __domActions = [];
  var __pendingUiValues = {};
  var __payload = (ctx.payload !== null && typeof ctx.payload === "object") ? ctx.payload : {};
  var __given = function (v) { return v !== null && v !== undefined; };

  if (__given(__payload.key) || __given(__payload.value)) {
    Object.keys(__registry).forEach(function (registryKey) {
      var rec = __registry[registryKey];
      if (rec === null || typeof rec !== "object") return;
      var type = String(rec.type === undefined || rec.type === null ? "" : rec.type).toLowerCase();
      if (type !== "input" && type !== "textarea") return;
      var lid = String(__given(rec.id) ? rec.id : (__given(rec.targetId) ? rec.targetId : registryKey)).toLowerCase();
      if (__given(__payload.key) && lid.indexOf("key") >= 0) rec.value = String(__payload.key);
      if (__given(__payload.value) && lid.indexOf("value") >= 0) rec.value = String(__payload.value);
    });
  }

  var __replaceAll = function (s, from, to) { return s.split(from).join(to); };
  var __sameTarget = function (a, b) {
    if (!__given(a) || !__given(b)) return false;
    a = String(a); b = String(b);
    if (a === b) return true;
    var a1 = __replaceAll(a, ".Headers.", ".Header."), b1 = __replaceAll(b, ".Headers.", ".Header.");
    if (a1 === b1) return true;
    if (__replaceAll(a1, ".Body.", ".Field.") === __replaceAll(b1, ".Body.", ".Field.")) return true;
    var a3 = __replaceAll(a, ".Header.", ".Headers."), b3 = __replaceAll(b, ".Header.", ".Headers.");
    if (a3 === b3) return true;
    return __replaceAll(a3, ".Field.", ".Body.") === __replaceAll(b3, ".Field.", ".Body.");
  };
  var __recId = function (rec) { return __given(rec.id) ? rec.id : (__given(rec.targetId) ? rec.targetId : ""); };
  var __recTargetId = function (rec) { return __given(rec.targetId) ? rec.targetId : (__given(rec.id) ? rec.id : ""); };
  var __matches = function (rec, selector) {
    if (!selector || rec === null || typeof rec !== "object") return false;
    if (selector.charAt(0) === "#") {
      var id = selector.substring(1);
      return __sameTarget(id, __recId(rec)) || __sameTarget(id, rec.targetId);
    }
    if (selector.charAt(0) === ".") {
      var cls = selector.substring(1);
      return Array.isArray(rec.classes) && rec.classes.some(function (c) { return String(c) === cls; });
    }
    return __sameTarget(selector, __recId(rec)) || __sameTarget(selector, rec.targetId) || rec.type === selector ||
        rec.role === selector || (__given(rec.label) && String(rec.label).toLowerCase() === selector.toLowerCase());
  };
  var __covers = function (match, node) {
    return String(__recId(match)) === String(__recId(node)) || String(__recTargetId(match)) === String(__recTargetId(node));
  };
  var __select = function (selector) {
    selector = __given(selector) ? String(selector) : "";
    var found = [];
    Object.keys(__registry).forEach(function (k) { if (__matches(__registry[k], selector)) found.push(__registry[k]); });
    if (selector && selector.charAt(0) !== "#" && selector.charAt(0) !== ".") {
      var uncovered = function (node) { return !found.some(function (m) { return __covers(m, node); }); };
      if (Array.isArray(ctx.uiNodes)) {
        ctx.uiNodes.forEach(function (item) {
          if (item !== null && typeof item === "object" && item.type === selector && uncovered(item)) found.push(item);
        });
      }
      var walk = function (node) {
        if (node === null || typeof node !== "object" || Array.isArray(node)) return;
        if (node.type === selector && uncovered(node)) {
          found.push({ id: __recId(node), targetId: __recTargetId(node), type: node.type, label: node.label,
                       text: node.text, value: node.value, classes: Array.isArray(node.classes) ? node.classes : [] });
        }
        walk(node.layout);
        if (Array.isArray(node.children)) node.children.forEach(walk);
      };
      walk(__given(ctx.appDefinition) ? ctx.appDefinition : app);
    }
    return found;
  };
  var __valueOf = function (rec) {
    var id = __recId(rec);
    if (__hasOwn(__pendingUiValues, id)) return __pendingUiValues[id];
    if (__given(rec.targetId) && __hasOwn(__pendingUiValues, rec.targetId)) return __pendingUiValues[rec.targetId];
    if (__hasOwn(__uiState[id], "value")) return __uiState[id].value;
    if (__given(rec.targetId) && __hasOwn(__uiState[rec.targetId], "value")) return __uiState[rec.targetId].value;
    var lid = String(id).toLowerCase();
    if (lid.indexOf("key") >= 0 && __given(__payload.key)) return String(__payload.key);
    if (lid.indexOf("value") >= 0 && __given(__payload.value)) return String(__payload.value);
    if (__given(rec.value)) return rec.value;
    if (__given(rec.text)) return rec.text;
    return "";
  };
  var __setPending = function (rec, v) {
    if (__given(rec.id)) __pendingUiValues[rec.id] = v;
    if (__given(rec.targetId)) __pendingUiValues[rec.targetId] = v;
  };
  var __makeSelection = function (selector) {
    selector = __given(selector) ? String(selector) : "";
    var elements = __select(selector);
    var isId = selector.charAt(0) === "#";
    var selectorId = isId ? selector.substring(1) : "";
    var sel = { length: elements.length, elements: elements };
    var each = function (fn) { elements.forEach(fn); return sel; };
    var queue = function (action) { __domActions.push(action); };
    var perMatch = function (name) {
      return function () { return each(function (rec) { queue({ __action: name, targetId: __recTargetId(rec) }); }); };
    };
    var byIdOrMatch = function (name, withNode) {
      return function (node) {
        var make = function (targetId) {
          var a = { __action: name, targetId: targetId };
          if (withNode) a.node = node;
          return a;
        };
        if (isId) { queue(make(selectorId)); return sel; }
        return each(function (rec) { queue(make(__recTargetId(rec))); });
      };
    };
    sel.first = function () { return elements.length ? elements[0] : null; };
    sel.val = function (v) {
      if (arguments.length === 0) {
        if (elements.length) return __valueOf(elements[0]);
        if (!isId) return "";
        if (__hasOwn(__pendingUiValues, selectorId)) return __pendingUiValues[selectorId];
        if (__hasOwn(__uiState[selectorId], "value")) return __uiState[selectorId].value;
        return "";
      }
      if (!elements.length && isId) {
        __pendingUiValues[selectorId] = v;
        queue({ __action: "ui.setValue", targetId: selectorId, value: v });
        return sel;
      }
      return each(function (rec) {
        rec.value = v; rec.text = v; __setPending(rec, v);
        queue({ __action: "ui.setValue", targetId: __recTargetId(rec), value: v });
      });
    };
    sel.text = function (t) {
      if (arguments.length === 0) {
        if (!elements.length) return "";
        var rec = elements[0];
        var v = __valueOf(rec);
        if (__given(v) && String(v) !== "") return String(v);
        if (__given(rec.label)) return String(rec.label);
        if (__given(rec.text)) return String(rec.text);
        if (__given(rec.value)) return String(rec.value);
        return "";
      }
      return each(function (rec) {
        rec.text = t; rec.value = t; rec.label = t; __setPending(rec, t);
        queue({ __action: "ui.setText", targetId: __recTargetId(rec), value: t });
      });
    };
    sel.attr = function (name, value) {
      if (arguments.length < 2) return elements.length ? elements[0][name] : undefined;
      return each(function (rec) {
        rec[name] = value;
        if (name === "value" || name === "text" || name === "label") __setPending(rec, value);
        var props = {};
        props[name] = value;
        queue({ __action: "ui.setProps", targetId: __recTargetId(rec), props: props });
      });
    };
    sel.remove = perMatch("ui.remove");
    sel.hide = perMatch("ui.hide");
    sel.show = perMatch("ui.show");
    sel.disable = byIdOrMatch("ui.disable", false);
    sel.enable = byIdOrMatch("ui.enable", false);
    sel.empty = byIdOrMatch("ui.empty", false);
    sel.append = byIdOrMatch("ui.append", true);
    sel.prepend = byIdOrMatch("ui.prepend", true);
    sel.replaceWith = byIdOrMatch("ui.replaceWith", true);
    sel.addClass = function (c) {
      return each(function (rec) {
        if (!Array.isArray(rec.classes)) rec.classes = [];
        if (rec.classes.indexOf(c) < 0) rec.classes.push(c);
        queue({ __action: "ui.addClass", targetId: __recTargetId(rec), className: c });
      });
    };
    sel.removeClass = function (c) {
      return each(function (rec) {
        if (Array.isArray(rec.classes)) rec.classes = rec.classes.filter(function (x) { return x !== c; });
        queue({ __action: "ui.removeClass", targetId: __recTargetId(rec), className: c });
      });
    };
    sel.click = function (payload) {
      var p = (payload !== null && typeof payload === "object") ? payload : {};
      ["key", "value"].forEach(function (k) {
        if ((!__given(p[k]) || p[k] === "") && __hasOwn(__payload, k)) p[k] = __payload[k];
      });
      return each(function (rec) {
        var command = __given(rec.command) ? rec.command : (__given(rec.action) ? rec.action : __recTargetId(rec));
        queue({ __action: "runCommand", command: command, payload: p });
      });
    };
    sel.each = function (callback) {
      elements.forEach(function (rec, index) { callback(index, rec); });
      return sel;
    };
    return sel;
  };
  ctx.$ = __makeSelection;
  ctx.dollar = __makeSelection;
  ctx.jquery = ctx.dollar;
  ctx.querySelectorAll = function (selector) { return __select(selector); };

  var __commands = module && module.exports ? module.exports.commands : undefined;
  if (__commands === null || typeof __commands !== "object" || typeof __commands[__commandId] !== "function") {
    throw new Error("Command not registered: " + __commandId);
  }
  var result = __commands[__commandId](ctx);

  if (__domActions.length) {
    if (result === null || result === undefined) {
      result = { __action: "multi", actions: __domActions };
    } else if (Array.isArray(result)) {
      result = { __action: "multi", actions: __domActions.concat(result) };
    } else if (typeof result === "object") {
      result = { __action: "multi",
                 actions: __given(result.__action) && result.__action !== "" ? __domActions.concat([result]) : __domActions };
    }
  }
  if (result === null || result === undefined || result === false || result === 0 || result === "") {
    result = __given(ctx.request) ? ctx.request : request;
  }
  // An action map stays whole even when it carries a `request` member; only a plain map is unwrapped.
  var __isActionMap = result !== null && typeof result === "object" && typeof result.__action === "string" && result.__action !== "";
  var __answer = (result !== null && typeof result === "object" && !__isActionMap && __given(result.request))
      ? result.request : result;
  return JSON.stringify({
    request: __answer === undefined ? null : __answer,
    pluginDataUpdates: __pluginDataUpdates,
    uiUpdates: app.__uiUpdates || [],
    needsRefresh: app.__needsRefresh === true,
    toast: __given(app.__toast) && app.__toast !== "" ? app.__toast : null
  });
