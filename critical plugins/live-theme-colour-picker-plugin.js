// Live theme: applies the colours kept in this plugin's data entry to the app definition's theme
// and to the three workspace panels, and shows the Theme Studio in the right panel: one colour
// picker per colour of the entry, the corner switch, and buttons that apply or reset the theme.
// The studio is shown unless the entry's "studioVisible" is false (the toolbar's Theme button
// flips it).

var ENTRY = 'live-theme-colour-picker-plugin';
var HEX = /^#?([0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;

// The colours the studio edits, in the order it shows them, with where the transform puts them.
var STUDIO_COLOURS = [
  { key: 'primary', label: 'Primary' },
  { key: 'secondary', label: 'Secondary' },
  { key: 'background', label: 'Background' },
  { key: 'surface', label: 'Surface' },
  { key: 'text', label: 'Text' },
  { key: 'leftPanel', label: 'Left panel' },
  { key: 'mainPanel', label: 'Main panel' },
  { key: 'rightPanel', label: 'Right panel' }
];

// The start preset's theme, which "Reset" brings back.
var DEFAULT_THEME = {
  primary: '#2563eb',
  secondary: '#0ea5e9',
  background: '#f1f5f9',
  surface: '#ffffff',
  leftPanel: '#f1f5f9',
  mainPanel: '#ffffff',
  rightPanel: '#f1f5f9',
  text: '#111827',
  rounded: true
};

function colour(value) {
  return (typeof value === 'string' && HEX.test(value.trim())) ? value.trim() : null;
}

function applyColour(target, key, value) {
  var c = colour(value);
  if (c) target[key] = c;
}

function entryOf(pluginData) {
  var data = pluginData && pluginData[ENTRY];
  return (data && typeof data === 'object' && !Array.isArray(data)) ? data : null;
}

function bindPath(key) {
  return 'pluginData.' + ENTRY + '.' + key;
}

function themeStudio() {
  var children = [{
    type: 'text',
    id: 'liveThemeStudioHint',
    value: 'Pick the workspace colours, then apply them to redraw the studio.',
    style: { fontSize: 12 }
  }];
  STUDIO_COLOURS.forEach(function (c) {
    children.push({ type: 'colourPicker', id: 'liveTheme' + c.key.charAt(0).toUpperCase() + c.key.slice(1) + 'Colour', label: c.label, bind: bindPath(c.key) });
  });
  children.push({ type: 'checkbox', id: 'liveThemeRounded', label: 'Rounded corners', bind: bindPath('rounded') });
  children.push({
    type: 'row',
    id: 'liveThemeStudioActions',
    gap: 8,
    children: [
      { type: 'button', id: 'liveThemeApplyButton', text: 'Apply theme', command: 'liveTheme.apply' },
      { type: 'button', id: 'liveThemeResetButton', text: 'Reset', command: 'liveTheme.reset' }
    ]
  });
  return {
    type: 'column',
    id: 'liveThemeColourPickerCard',
    pluginName: 'Theme Studio',
    gap: 8,
    children: children
  };
}

module.exports = {
  manifest: {
    id: 'live-theme-colour-picker-plugin',
    name: 'Live Theme',
    version: '1.1.0',
    priority: 90,
    permissions: ['theme.apply']
  },

  transformApp: function (app, api) {
    var data = entryOf(app.pluginData);
    if (!data || data.studioVisible !== false) {
      if (!api.ui.findById(app, 'liveThemeColourPickerCard')) api.ui.append(app, 'rightPanel', themeStudio());
    }
    if (!data) return app;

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
  },

  commands: {
    // The pickers write the entry as they move; the theme is redrawn from it by the next rebuild.
    'liveTheme.apply': function (ctx) {
      ctx.api.ui.refresh();
      return null;
    },

    // Brings back the preset colours and corners; the studio stays open.
    'liveTheme.reset': function (ctx) {
      var entry = {};
      var current = entryOf(ctx.pluginData) || {};
      Object.keys(current).forEach(function (key) { entry[key] = current[key]; });
      Object.keys(DEFAULT_THEME).forEach(function (key) { entry[key] = DEFAULT_THEME[key]; });
      entry.studioVisible = true;
      return ctx.setPluginData(ENTRY, entry);
    }
  }
};
