// App studio: lays out a screen from components. The palette adds texts, buttons, inputs and
// check boxes to a screen kept under the plugin's data entry; the preview beside it draws that
// screen with the studio's own nodes, so what is built is what shows.

var ENTRY = 'starter-app-studio';
var KINDS = ['text', 'button', 'input', 'checkbox'];
var MAX_COMPONENTS = 50;

function entryOf(data) {
  var entry = data && data[ENTRY];
  return entry && typeof entry === 'object' && !Array.isArray(entry) ? entry : {};
}

function componentsOf(entry) {
  return Array.isArray(entry.components) ? entry.components.filter(function (c) {
    return c && typeof c === 'object' && KINDS.indexOf(c.kind) >= 0;
  }) : [];
}

function saved(entry) {
  return { __action: 'setPluginData', key: ENTRY, value: entry };
}

function copyOf(entry) {
  var next = {};
  Object.keys(entry).forEach(function (key) { next[key] = entry[key]; });
  return next;
}

// The node a component becomes in the preview.
function previewNode(component, index) {
  var id = 'appStudioPreview' + index;
  var text = typeof component.text === 'string' && component.text ? component.text : component.kind;
  if (component.kind === 'button') return { type: 'button', id: id, text: text };
  if (component.kind === 'input') return { type: 'input', id: id, label: text };
  if (component.kind === 'checkbox') return { type: 'checkbox', id: id, label: text };
  return { type: 'text', id: id, value: text };
}

function studioCard(entry) {
  var components = componentsOf(entry);
  var palette = KINDS.map(function (kind) {
    return {
      type: 'button',
      id: 'appStudioAdd' + kind.charAt(0).toUpperCase() + kind.slice(1),
      text: 'Add ' + kind,
      command: 'appStudio.addComponent',
      payload: { kind: kind }
    };
  });
  palette.push({ type: 'button', id: 'appStudioRemoveLast', text: 'Remove last', command: 'appStudio.removeLast' });
  palette.push({ type: 'button', id: 'appStudioClear', text: 'Clear', command: 'appStudio.clear' });
  var title = typeof entry.title === 'string' && entry.title ? entry.title : 'Untitled screen';
  return {
    type: 'column',
    id: 'appStudioCard',
    gap: 8,
    children: [
      { type: 'text', id: 'appStudioHeading', value: 'App Studio', style: { fontSize: 16, fontWeight: 'bold' } },
      { type: 'input', id: 'appStudioTitleInput', label: 'Screen title', bind: 'pluginData.' + ENTRY + '.title' },
      { type: 'input', id: 'appStudioLabelInput', label: 'Next component text',
        bind: 'pluginData.' + ENTRY + '.nextText' },
      { type: 'row', id: 'appStudioPalette', wrap: true, gap: 6, children: palette },
      { type: 'text', id: 'appStudioCount', value: components.length + ' of ' + MAX_COMPONENTS + ' components' },
      {
        type: 'column',
        id: 'appStudioPreview',
        gap: 6,
        children: [{ type: 'text', id: 'appStudioPreviewTitle', value: title, style: { fontSize: 15, fontWeight: 'bold' } }]
            .concat(components.map(previewNode))
      }
    ]
  };
}

module.exports = {
  manifest: {
    id: ENTRY,
    name: 'App Studio',
    version: '1.0.0',
    priority: 40,
    permissions: ['layout.edit']
  },

  transformApp: function (app, api) {
    if (api.ui.findById(app, 'appStudioCard')) return app;
    api.ui.append(app, 'rightPanel', studioCard(entryOf(app.pluginData)));
    return app;
  },

  commands: {
    'appStudio.addComponent': function (ctx) {
      var payload = ctx && ctx.payload && typeof ctx.payload === 'object' ? ctx.payload : {};
      var entry = entryOf(ctx.pluginData);
      var components = componentsOf(entry);
      if (KINDS.indexOf(payload.kind) < 0) {
        return { __action: 'showMessage', title: 'App Studio', message: 'Unknown component: ' + String(payload.kind) };
      }
      if (components.length >= MAX_COMPONENTS) {
        return { __action: 'showMessage', title: 'App Studio', message: 'A screen holds at most ' + MAX_COMPONENTS + ' components.' };
      }
      var text = typeof entry.nextText === 'string' ? entry.nextText.trim() : '';
      var next = copyOf(entry);
      next.components = components.concat([{ kind: payload.kind, text: text }]);
      next.nextText = '';
      return saved(next);
    },

    'appStudio.removeLast': function (ctx) {
      var entry = entryOf(ctx.pluginData);
      var next = copyOf(entry);
      next.components = componentsOf(entry).slice(0, -1);
      return saved(next);
    },

    'appStudio.clear': function (ctx) {
      var next = copyOf(entryOf(ctx.pluginData));
      next.components = [];
      return saved(next);
    }
  }
};
