// The end of an afterResponse hook script. The host has declared before it: `request`, `response`,
// `state`, `pluginData`, `__pluginId` and `__pluginBusState`. The plugin's `afterResponse`,
// `hooks.afterResponse` and `hooks.onResponse` run in that order; the completion value is the JSON text
// of the result (a response, an action map, a "multi" of actions, or {response, pluginData, action}).
// A hook that answers with a Promise is reported through {__hookReturnedPromise: true}: the host keeps
// the response as it was.
// The host values are dropped from the context afterwards, so they neither linger in the worker's
// memory nor show to the next script that runs there.
(function () {
  try {
    return (function () {
      var __hasOwn = function (o, k) { return o !== null && typeof o === "object" && Object.prototype.hasOwnProperty.call(o, k); };
      var __isMap = function (v) { return v !== null && typeof v === "object" && !Array.isArray(v); };
      var __given = function (v) { return v !== null && v !== undefined; };
      var __isThenable = function (v) {
        return v !== null && (typeof v === "object" || typeof v === "function") && typeof v.then === "function";
      };
      var __bodyOf = function (r) { return __isMap(r) && __given(r.body) ? r.body : ""; };

      var result = response;
      var ctx = {
        request: request, response: response, responseJson: response, responseBody: __bodyOf(response), state: state,
        pluginData: pluginData, appData: pluginData, appdata: pluginData, busState: __pluginBusState
      };

      var __bs = __isMap(__pluginBusState) ? __pluginBusState : {};
      var __busVariables = __isMap(__bs.variables) ? __bs.variables : {};
      var __busChannels = __isMap(__bs.channels) ? __bs.channels : {};
      ctx.bus = {
        variables: __busVariables,
        channels: __busChannels,
        trace: Array.isArray(__bs.trace) ? __bs.trace : [],
        input: function (name, fallbackValue) {
          if (!__given(name)) return fallbackValue;
          return __hasOwn(__busVariables, String(name)) ? __busVariables[String(name)] : fallbackValue;
        },
        read: function (channel, fallbackValue) {
          if (!__given(channel)) return fallbackValue;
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

      // Selector functions: the registry of the snapshot (which never carries one), the UI state read
      // once, and whatever nodes the hook itself puts on the context.
      var __registry = (state && __isMap(state.pluginData) && __isMap(state.pluginData.uiTargetRegistry))
          ? state.pluginData.uiTargetRegistry : {};
      var __uiState = __isMap(ctx.uiState) ? ctx.uiState : {};
      var __domActions = [];
      var __pending = {};
      var __recId = function (rec) { return __given(rec.id) ? rec.id : (__given(rec.targetId) ? rec.targetId : ""); };
      var __recTargetId = function (rec) { return __given(rec.targetId) ? rec.targetId : (__given(rec.id) ? rec.id : ""); };
      var __stateValue = function (id) { return __isMap(__uiState[id]) && __hasOwn(__uiState[id], "value") ? __uiState[id].value : undefined; };
      var __matches = function (rec, selector) {
        if (!selector || !__isMap(rec)) return false;
        if (selector.charAt(0) === "#") {
          var id = selector.substring(1);
          return String(__recId(rec)) === id || String(rec.targetId) === id;
        }
        if (selector.charAt(0) === ".") {
          var cls = selector.substring(1);
          return Array.isArray(rec.classes) && rec.classes.some(function (c) { return String(c) === cls; });
        }
        return String(__recId(rec)) === selector || String(rec.targetId) === selector || rec.type === selector ||
            rec.role === selector || (__given(rec.label) && String(rec.label).toLowerCase() === selector.toLowerCase());
      };
      var __select = function (selector) {
        var found = [];
        Object.keys(__registry).forEach(function (k) { if (__matches(__registry[k], selector)) found.push(__registry[k]); });
        if (selector && selector.charAt(0) !== "#" && selector.charAt(0) !== ".") {
          if (Array.isArray(ctx.uiNodes)) {
            ctx.uiNodes.forEach(function (item) { if (__isMap(item) && item.type === selector) found.push(item); });
          }
          var walk = function (node) {
            if (!__isMap(node)) return;
            if (node.type === selector) {
              found.push({ id: __recId(node), targetId: __recTargetId(node), type: node.type, label: node.label,
                           text: node.text, value: node.value, classes: Array.isArray(node.classes) ? node.classes : [] });
            }
            walk(node.layout);
            if (Array.isArray(node.children)) node.children.forEach(walk);
          };
          if (__given(ctx.appDefinition)) walk(ctx.appDefinition);
        }
        if (!found.length && selector === ".bulk-test-input") {
          ["resTestKeyInput", "resTestValueInput"].forEach(function (id) {
            var v = __stateValue(id);
            found.push({ id: id, targetId: id, type: "input", classes: ["bulk-test-input"], value: __given(v) ? v : "" });
          });
        }
        return found;
      };
      var __valueOf = function (rec) {
        var id = __recId(rec);
        if (__hasOwn(__pending, id)) return __pending[id];
        if (__given(rec.targetId) && __hasOwn(__pending, rec.targetId)) return __pending[rec.targetId];
        if (__given(__stateValue(id))) return __stateValue(id);
        if (__given(rec.targetId) && __given(__stateValue(rec.targetId))) return __stateValue(rec.targetId);
        if (__isMap(ctx.payload)) {
          var lid = String(id).toLowerCase();
          if (lid.indexOf("key") >= 0 && __given(ctx.payload.key)) return ctx.payload.key;
          if (lid.indexOf("value") >= 0 && __given(ctx.payload.value)) return ctx.payload.value;
        }
        return __given(rec.value) ? rec.value : "";
      };
      var __setPending = function (rec, v) {
        if (__given(rec.id)) __pending[rec.id] = v;
        if (__given(rec.targetId)) __pending[rec.targetId] = v;
      };
      var __selection = function (selector) {
        selector = __given(selector) ? String(selector) : "";
        var elements = __select(selector);
        var isId = selector.charAt(0) === "#";
        var selectorId = isId ? selector.substring(1) : "";
        var sel = { length: elements.length, elements: elements };
        var each = function (fn) { elements.forEach(fn); return sel; };
        var queue = function (action) { __domActions.push(action); };
        var visibility = function (name) {
          return function () {
            if (isId) { queue({ __action: name, targetId: selectorId }); return sel; }
            return each(function (rec) { queue({ __action: name, targetId: __recTargetId(rec) }); });
          };
        };
        var byIdOnly = function (name, withNode) {
          return function (node) {
            if (!isId) return sel;
            var a = { __action: name, targetId: selectorId };
            if (withNode) a.node = node;
            queue(a);
            return sel;
          };
        };
        sel.first = function () { return elements.length ? elements[0] : null; };
        sel.val = function (v) {
          if (arguments.length === 0) {
            if (elements.length) return __valueOf(elements[0]);
            return isId && __hasOwn(__pending, selectorId) ? __pending[selectorId] : "";
          }
          if (!elements.length && isId) {
            __pending[selectorId] = v;
            queue({ __action: "ui.setValue", targetId: selectorId, value: v });
            return sel;
          }
          return each(function (rec) {
            rec.value = v; __setPending(rec, v);
            queue({ __action: "ui.setValue", targetId: __recTargetId(rec), value: v });
          });
        };
        sel.text = function (t) {
          if (arguments.length === 0) {
            if (!elements.length) return "";
            var v = __valueOf(elements[0]);
            if (__given(v) && String(v) !== "") return String(v);
            return __given(elements[0].label) ? String(elements[0].label) : "";
          }
          return each(function (rec) {
            rec.text = t; rec.value = t; __setPending(rec, t);
            queue({ __action: "ui.setText", targetId: __recTargetId(rec), value: t });
          });
        };
        sel.attr = function (name, value) {
          if (arguments.length < 2) return elements.length ? elements[0][name] : undefined;
          return each(function (rec) {
            rec[name] = value;
            var props = {};
            props[name] = value;
            queue({ __action: "ui.setProps", targetId: __recTargetId(rec), props: props });
          });
        };
        sel.remove = visibility("ui.remove");
        sel.hide = visibility("ui.hide");
        sel.show = visibility("ui.show");
        sel.disable = byIdOnly("ui.disable", false);
        sel.enable = byIdOnly("ui.enable", false);
        sel.empty = byIdOnly("ui.empty", false);
        sel.append = byIdOnly("ui.append", true);
        sel.prepend = byIdOnly("ui.prepend", true);
        sel.replaceWith = byIdOnly("ui.replaceWith", true);
        sel.addClass = function (c) {
          return each(function (rec) { queue({ __action: "ui.addClass", targetId: __recTargetId(rec), className: c }); });
        };
        sel.removeClass = function (c) {
          return each(function (rec) { queue({ __action: "ui.removeClass", targetId: __recTargetId(rec), className: c }); });
        };
        sel.click = function (payload) {
          var p = __isMap(payload) ? payload : {};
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
      ctx.$ = __selection;
      ctx.dollar = __selection;
      ctx.jquery = __selection;
      ctx.querySelectorAll = function (selector) { return __select(__given(selector) ? String(selector) : ""); };

      var __exports = module && module.exports ? module.exports : {};
      var __hooks = __isMap(__exports.hooks) ? __exports.hooks : null;
      var __promise = JSON.stringify({ __hookReturnedPromise: true });
      if (typeof __exports.afterResponse === "function") {
        ctx.responseJson = ctx.response;
        ctx.responseBody = __bodyOf(ctx.response);
        var __first = __exports.afterResponse(ctx);
        if (__isThenable(__first)) return __promise;
        result = __first || response;
        ctx.response = result;
      }
      if (__hooks && typeof __hooks.afterResponse === "function") {
        var __second = __hooks.afterResponse(ctx);
        if (__isThenable(__second)) return __promise;
        result = __second || ctx.response || response;
      }
      if (__hooks && typeof __hooks.onResponse === "function") {
        var __third = __hooks.onResponse(ctx);
        if (__isThenable(__third)) return __promise;
        result = __third || result || ctx.response || response;
      }

      if (__domActions.length) {
        if (result === null || result === undefined || (__isMap(result) && Object.keys(result).length === 0)) {
          result = { __action: "multi", actions: __domActions };
        } else if (Array.isArray(result)) {
          result = { __action: "multi", actions: __domActions.concat(result) };
        } else if (__isMap(result) && typeof result.__action === "string") {
          result = { __action: "multi", actions: __domActions.concat([result]) };
        }
      }
      if (Array.isArray(result)) result = { __action: "multi", actions: result };
      var __out = JSON.stringify(result);
      return __out === undefined ? "null" : __out;
    })();
  } finally {
    request = undefined; response = undefined; state = undefined; pluginData = undefined; __pluginId = undefined; __pluginBusState = undefined;
  }
})();
