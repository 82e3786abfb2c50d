// Live theme: applies the colours kept in this plugin's data entry to the app definition's theme
// and to the three workspace panels. The colour-picking studio writes that entry.

var ENTRY = 'live-theme-colour-picker-plugin';
var HEX = /^#?([0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;

function colour(value) {
  return (typeof value === 'string' && HEX.test(value.trim())) ? value.trim() : null;
}

function applyColour(target, key, value) {
  var c = colour(value);
  if (c) target[key] = c;
}

module.exports = {
  manifest: {
    id: 'live-theme-colour-picker-plugin',
    name: 'Live Theme',
    version: '1.0.0',
    priority: 90,
    permissions: ['theme.apply']
  },

  transformApp: function (app, api) {
    var data = (app.pluginData && app.pluginData[ENTRY]) || null;
    if (!data || typeof data !== 'object') return app;

    var theme = (app.theme && typeof app.theme === 'object') ? app.theme : (app.theme = {});
    var colors = (theme.colors && typeof theme.colors === 'object') ? theme.colors : (theme.colors = {});
    ['primary', 'secondary', 'background', 'surface', 'text', 'danger'].forEach(function (key) {
      applyColour(colors, key, data[key]);
    });
    if (data.rounded === false) {
      theme.shape = theme.shape && typeof theme.shape === 'object' ? theme.shape : {};
      theme.shape.radius = 0;
    }

    var panels = { leftSidebar: data.leftPanel, mainPanel: data.mainPanel, rightPanel: data.rightPanel };
    Object.keys(panels).forEach(function (id) {
      var c = colour(panels[id]);
      if (c) api.ui.setProps(app, id, { background: c });
    });
    if (data.rounded === false) {
      ['leftSidebar', 'mainPanel', 'rightPanel', 'root'].forEach(function (id) {
        api.ui.setProps(app, id, { radius: 0, borderRadius: 0 });
      });
    }
    return app;
  }
};
