// The end of a beforeRequest hook script. The host has declared before it: `request` (the working
// request), `state` (the state snapshot) and `__pluginBusState` (the bus state). The completion value
// is the JSON text of the request the hook leaves, or of {__action: "action.multi", actions,
// requestAfter} when the hook queued actions through `pm` or changed plugin data. A hook that answers
// with a Promise is reported through {__hookReturnedPromise: true}: the host keeps the request.
// The host values are dropped from the context afterwards, so they neither linger in the worker's
// memory nor show to the next script that runs there.
(function () {
  try {
    return (function () {
      var __hasOwn = function (o, k) { return o !== null && typeof o === "object" && Object.prototype.hasOwnProperty.call(o, k); };
      var __isMap = function (v) { return v !== null && typeof v === "object" && !Array.isArray(v); };
      var __text = function (v) { return v === null || v === undefined ? "" : String(v); };
      var __isThenable = function (v) {
        return v !== null && (typeof v === "object" || typeof v === "function") && typeof v.then === "function";
      };
      var __copy = function (m) {
        var out = {};
        if (__isMap(m)) { for (var k in m) { if (__hasOwn(m, k)) out[k] = m[k]; } }
        return out;
      };

      var __pmActions = [];
      var __manifest = module && module.exports && module.exports.manifest;
      var __pluginId = __manifest && __manifest.id ? String(__manifest.id) : "unknown-plugin";
      var __pluginData = (state && __isMap(state.pluginData)) ? state.pluginData : {};
      var __pluginConfig = __isMap(__pluginData[__pluginId]) ? __pluginData[__pluginId] : {};
      var __pmVariables = __copy(__pluginConfig.variables);

      var __readVariable = function (key) {
        var k = String(key);
        if (__hasOwn(__pmVariables, k)) return __pmVariables[k];
        if (state && __hasOwn(state.variables, k)) return state.variables[k];
        if (state && __hasOwn(state.environment, k)) return state.environment[k];
        return undefined;
      };
      var __writeVariable = function (key, value) {
        __pmVariables[String(key)] = value;
        var entry = __copy(__pluginConfig);
        entry.variables = __copy(__pmVariables);
        __pluginConfig = entry;
        __pluginData[__pluginId] = entry;
        __pmActions.push({ __action: "storage.set", key: __pluginId, value: entry });
      };
      var __variableStore = { get: __readVariable, set: __writeVariable };

      var __headersOf = function () {
        if (!__isMap(request)) return null;
        if (!__isMap(request.headers)) request.headers = {};
        return request.headers;
      };
      var __setHeader = function (header) {
        if (!__isMap(header)) return;
        var name = header.key !== undefined && header.key !== null ? header.key : header.name;
        if (name === undefined || name === null) return;
        var headers = __headersOf();
        if (headers) headers[String(name)] = __text(header.value);
      };

      var __normalisedSendInput = function (input) {
        if (typeof input === "string") {
          return { name: "pm.sendRequest", method: "GET", url: input, headers: {}, body: "" };
        }
        var m = __isMap(input) ? input : {};
        var headers = {};
        if (Array.isArray(m.headers)) {
          m.headers.forEach(function (h) {
            if (__isMap(h) && h.key !== undefined && h.key !== null) headers[String(h.key)] = __text(h.value);
          });
        } else if (__isMap(m.headers)) {
          for (var k in m.headers) { if (__hasOwn(m.headers, k)) headers[k] = __text(m.headers[k]); }
        }
        var body = "";
        if (typeof m.body === "string") body = m.body;
        else if (__isMap(m.body) && __hasOwn(m.body, "raw")) body = __text(m.body.raw);
        else if (m.body !== null && m.body !== undefined) body = JSON.stringify(m.body);
        return {
          name: m.name !== undefined && m.name !== null ? String(m.name) : "pm.sendRequest",
          method: m.method !== undefined && m.method !== null ? String(m.method).toUpperCase() : "GET",
          url: m.url !== undefined && m.url !== null ? String(m.url) : "",
          headers: headers,
          body: body
        };
      };

      var __bs = __isMap(__pluginBusState) ? __pluginBusState : {};
      var __busVariables = __isMap(__bs.variables) ? __bs.variables : {};
      var __busChannels = __isMap(__bs.channels) ? __bs.channels : {};
      var __bus = {
        variables: __busVariables,
        channels: __busChannels,
        trace: Array.isArray(__bs.trace) ? __bs.trace : [],
        input: function (name, fallbackValue) {
          if (name === null || name === undefined) return fallbackValue;
          return __hasOwn(__busVariables, String(name)) ? __busVariables[String(name)] : fallbackValue;
        },
        read: function (channel, fallbackValue) {
          if (channel === null || channel === undefined) return fallbackValue;
          var c = String(channel);
          if (!__hasOwn(__busChannels, c)) return fallbackValue;
          var entry = __busChannels[c];
          return __hasOwn(entry, "data") ? entry.data : entry;
        },
        output: function (name, value) {
          return { __action: "pluginBus.output", name: String(name), value: value, pluginId: __pluginId };
        },
        setVariable: function (name, value) {
          return { __action: "pluginBus.setVariable", name: name, value: value, pluginId: __pluginId };
        },
        publish: function (channel, data) {
          return { __action: "pluginBus.publish", channel: String(channel), data: data, pluginId: __pluginId };
        }
      };

      var pm = {
        request: {
          headers: {
            add: __setHeader,
            upsert: __setHeader,
            get: function (key) { var h = __headersOf(); return h ? h[String(key)] : undefined; }
          },
          body: {}
        },
        environment: __variableStore,
        variables: __variableStore,
        collectionVariables: __variableStore,
        globals: __variableStore,
        sendRequest: function (input) {
          __pmActions.push({ __action: "request.send", resultKey: __pluginId, request: __normalisedSendInput(input) });
        },
        bus: __bus
      };
      Object.defineProperty(pm.request, "url", {
        get: function () { return __isMap(request) ? request.url : undefined; },
        set: function (v) { if (__isMap(request)) request.url = __text(v); }
      });
      Object.defineProperty(pm.request, "method", {
        get: function () { return __isMap(request) ? request.method : undefined; },
        set: function (v) { if (__isMap(request)) request.method = v === null || v === undefined ? "GET" : String(v).toUpperCase(); }
      });
      Object.defineProperty(pm.request.body, "raw", {
        get: function () { return __isMap(request) && request.body !== undefined && request.body !== null ? request.body : ""; },
        set: function (v) { if (__isMap(request)) request.body = __text(v); }
      });

      var ctx = {
        request: request, state: state, pluginData: __pluginData, appData: __pluginData, appdata: __pluginData,
        pm: pm, busState: __pluginBusState, bus: __bus
      };

      // Each entry's JSON text as the hook found it: only entries the hook changed go back to the host,
      // so writes that reach the store while the hook runs are not undone by the hook's older view.
      // Texts, numbers and booleans are compared as they are (a long response body is not written out
      // twice); maps and lists by their JSON text, since a hook may change them in place.
      var __entryForm = function (v) {
        return v !== null && typeof v === "object" ? { text: JSON.stringify(v) } : { value: v };
      };
      var __sameForm = function (form, v) {
        return v !== null && typeof v === "object" ? __hasOwn(form, "text") && form.text === JSON.stringify(v)
                                                   : __hasOwn(form, "value") && form.value === v;
      };
      // The entries' forms before the hook ran, noted as each entry is first read (__kvEntryReads):
      // an entry the hook never touched is still unread, and is neither read nor compared.
      var __entryForms = typeof __kvEntryReads === "object" && __kvEntryReads !== null ? __kvEntryReads : {};
      var __before = __isMap(ctx.pluginData) ? ctx.pluginData : {};
      // Asked of own keys only, where the getter lookup answers as the property's descriptor would,
      // without making a descriptor for each of thousands of entries.
      var __getterOf = Object.prototype.__lookupGetter__;
      var __unread = function (map, k) {
        if (__hasOwn(__entryForms, k)) return false;
        return !!__getterOf.call(map, k);
      };
      if (typeof __kvEntryReads !== "object" || __kvEntryReads === null) {
        for (var __k in __before) { if (__hasOwn(__before, __k)) __entryForms[__k] = __entryForm(__before[__k]); }
      }

      var __exports = module && module.exports ? module.exports : {};
      if (typeof __exports.beforeRequest === "function") {
        var __first = __exports.beforeRequest(request, state, pm);
        if (__isThenable(__first)) return JSON.stringify({ __hookReturnedPromise: true });
        request = __first || request;
        ctx.request = request;
      }
      var __hooks = __exports.hooks;
      if (__hooks !== null && typeof __hooks === "object" && typeof __hooks.beforeRequest === "function") {
        var __r = __hooks.beforeRequest(ctx);
        if (__isThenable(__r)) return JSON.stringify({ __hookReturnedPromise: true });
        __r = __r || ctx.request || request;
        // An action map stays whole even when it carries a `request` (a handshake's); only a plain
        // answer {request: ...} is unwrapped.
        var __isAction = __isMap(__r) && typeof __r.__action === "string" && __r.__action !== "";
        request = (__r && __r.request && !__isAction) ? __r.request : __r;
        ctx.request = request;
      }

      var __after = __isMap(ctx.pluginData) ? ctx.pluginData : {};
      var __changed = {};
      var __anyChanged = false;
      // A view still partly unread names the members the hook made; other maps are walked whole.
      var __views = typeof __kvPluginDataViews === "object" && __kvPluginDataViews !== null ? __kvPluginDataViews : null;
      var __touched = __after === __before && __views && typeof __views.touched === "function" ? __views.touched(__after) : null;
      var __keys = __touched || [];
      if (!__touched) for (var __k2 in __after) __keys[__keys.length] = __k2;
      for (var __i = 0; __i < __keys.length; __i++) {
        var __key = __keys[__i];
        if (!__hasOwn(__after, __key)) continue;
        if (__after === __before && __unread(__after, __key)) continue;
        // A map put in place of the one handed over is compared with the entries it replaced.
        if (!__hasOwn(__entryForms, __key) && __hasOwn(__before, __key) && __unread(__before, __key)) void __before[__key];
        var __same = __hasOwn(__entryForms, __key) && __sameForm(__entryForms[__key], __after[__key]);
        if (!__same) {
          __changed[__key] = __after[__key];
          __anyChanged = true;
        }
      }
      if (__anyChanged) __pmActions.unshift({ __action: "storage.set", key: "__pluginDataEnvelope", value: __changed });

      var __out = __pmActions.length
          ? JSON.stringify({ __action: "action.multi", actions: __pmActions, requestAfter: request })
          : JSON.stringify(request);
      return __out === undefined ? "null" : __out;
    })();
  } finally {
    request = undefined; state = undefined; __pluginBusState = undefined;
    if (typeof __kvEntryReads !== "undefined") __kvEntryReads = undefined;
  }
})();
