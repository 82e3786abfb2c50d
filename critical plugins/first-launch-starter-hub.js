// Starter hub: a card at the top of the main panel that asks what kind of workspace this is. Each
// choice is remembered under the entry's `selected` and switches the built-in plugins to that
// starter mode through the application's "core.starterMode.<mode>" commands.

var ENTRY = 'first-launch-starter-hub';

var MODES = [
  { mode: 'rest', label: 'REST client', hint: 'Compose, send and save HTTP requests' },
  { mode: 'app', label: 'App', hint: 'Lay out screens from components' },
  { mode: 'workflow', label: 'Workflow', hint: 'Chain requests into steps' },
  { mode: 'game', label: 'Game', hint: 'Prototype a game screen' },
  { mode: 'device', label: 'Device', hint: 'Build a device control panel' },
  { mode: 'theme', label: 'Theme', hint: 'Paint the studio' },
  { mode: 'blank', label: 'Blank', hint: 'Start from nothing' }
];

function entryOf(data) {
  var entry = data && data[ENTRY];
  return entry && typeof entry === 'object' && !Array.isArray(entry) ? entry : {};
}

function labelOf(mode) {
  for (var i = 0; i < MODES.length; i++) if (MODES[i].mode === mode) return MODES[i].label;
  return null;
}

function hubCard(selected) {
  var buttons = MODES.map(function (m) {
    return {
      type: 'button',
      id: 'starterHub' + m.mode.charAt(0).toUpperCase() + m.mode.slice(1) + 'Button',
      text: m.label,
      tooltip: m.hint,
      command: 'starterHub.choose',
      payload: { mode: m.mode }
    };
  });
  var label = labelOf(selected);
  return {
    type: 'column',
    id: 'starterHubCard',
    gap: 8,
    children: [
      { type: 'text', id: 'starterHubTitle', value: 'What are you building?', style: { fontSize: 16, fontWeight: 'bold' } },
      { type: 'text', id: 'starterHubCurrent', value: label ? 'Current starter: ' + label : 'Pick a starter to begin.' },
      { type: 'row', id: 'starterHubModes', wrap: true, gap: 6, children: buttons }
    ]
  };
}

module.exports = {
  manifest: {
    id: ENTRY,
    name: 'Starter Hub',
    version: '1.0.0',
    priority: 1,
    permissions: ['plugins.manage']
  },

  transformApp: function (app, api) {
    if (api.ui.findById(app, 'starterHubCard')) return app;
    api.ui.prepend(app, 'mainPanel', hubCard(entryOf(app.pluginData).selected));
    return app;
  },

  commands: {
    // Remembers the choice, then lets the application switch the plugins to it.
    'starterHub.choose': function (ctx) {
      var payload = ctx && ctx.payload && typeof ctx.payload === 'object' ? ctx.payload : {};
      var mode = typeof payload.mode === 'string' ? payload.mode.trim().toLowerCase() : '';
      if (!labelOf(mode)) {
        return { __action: 'showMessage', title: 'Starter Hub', message: 'Unknown starter: ' + String(payload.mode) };
      }
      var entry = entryOf(ctx.pluginData);
      var next = {};
      Object.keys(entry).forEach(function (key) { next[key] = entry[key]; });
      next.selected = mode;
      return {
        __action: 'multi',
        actions: [
          { __action: 'setPluginData', key: ENTRY, value: next },
          { __action: 'runCommand', command: 'core.starterMode.' + mode }
        ]
      };
    }
  }
};
