// Request tabs: places the tab strip row above the request composer. The application draws the
// strip itself in place of the row "requestTabsPluginStrip"; the commands below serve tab commands
// that reach the plugin through the command queue, by handing them back to the application's tabs.

function tabState(ctx) {
  var data = (ctx && ctx.pluginData) || {};
  var state = data.requestTabsPlugin;
  if (!state || typeof state !== 'object') return { tabs: [], activeTabId: null };
  return { tabs: Array.isArray(state.tabs) ? state.tabs : [], activeTabId: state.activeTabId };
}

function payloadOf(ctx) {
  return (ctx && ctx.payload && typeof ctx.payload === 'object') ? ctx.payload : {};
}

function findTab(tabs, id) {
  for (var i = 0; i < tabs.length; i++) {
    if (tabs[i] && String(tabs[i].id) === String(id)) return i;
  }
  return -1;
}

module.exports = {
  manifest: {
    id: 'request-tabs-plugin',
    name: 'Request Tabs',
    version: '1.0.0',
    priority: 5,
    permissions: ['request.edit']
  },

  transformApp: function (app, api) {
    if (api.ui.findById(app, 'requestTabsPluginStrip')) return app;
    api.ui.prepend(app, 'mainPanel', {
      type: 'row',
      id: 'requestTabsPluginStrip',
      wrap: false,
      gap: 4,
      children: []
    });
    return app;
  },

  commands: {
    'requestTabsFixed.newTab': function () {
      return { __action: 'triggerTarget', targetId: 'requestTabsPluginNewTabButton' };
    },

    'requestTabsFixed.switchTab': function (ctx) {
      var state = tabState(ctx);
      var index = findTab(state.tabs, payloadOf(ctx).tabId);
      if (index < 0) return { __action: 'showMessage', title: 'Request Tabs', message: 'That tab is no longer open.' };
      var tab = state.tabs[index];
      return {
        __action: 'multi',
        actions: [
          { __action: 'setPluginData', key: 'requestTabsPlugin', value: { tabs: state.tabs, activeTabId: tab.id } },
          { __action: 'setRequest', request: tab.request || {} }
        ]
      };
    },

    'requestTabsFixed.closeTab': function (ctx) {
      var state = tabState(ctx);
      var id = payloadOf(ctx).tabId;
      if (id === undefined || id === null) id = state.activeTabId;
      var index = findTab(state.tabs, id);
      if (index < 0) return null;
      var tabs = state.tabs.slice(0, index).concat(state.tabs.slice(index + 1));
      var actions = [];
      var activeTabId = state.activeTabId;
      if (String(activeTabId) === String(id)) {
        var next = tabs[Math.min(index, tabs.length - 1)];
        activeTabId = next ? next.id : null;
        if (next && next.request) actions.push({ __action: 'setRequest', request: next.request });
      }
      actions.unshift({ __action: 'setPluginData', key: 'requestTabsPlugin', value: { tabs: tabs, activeTabId: activeTabId } });
      return { __action: 'multi', actions: actions };
    }
  }
};
