// Variable importer: turns pasted text into request variables. The text may be dotenv lines
// (KEY=value, `export KEY="value"`), header-like lines (key: value) or a JSON object: plain
// {name: value}, an environment {variables: {...}} or an exported environment {values: [{key, value,
// enabled}]}. The variables land in this plugin's data entry, whose `variables` feed {{name}}
// placeholders; "Edit variables" opens them in the environment editor.

var ENTRY = 'variable-importer-plugin';
var DRAFT = 'variableImporterDraft';
var TITLE = 'Variable Importer';
var DEFAULT_NAME = 'Imported Variables';

var MSG_EMPTY = 'Paste variables first.';
var MSG_NONE = 'No variables found in the pasted text.';
var MSG_BAD_JSON = 'The text looks like JSON but cannot be read: ';
var MSG_JSON_NOT_OBJECT = 'JSON variables must be an object.';
function msgNoSeparator(line) { return 'Line ' + line + ' has no = or : between name and value.'; }
function msgNoName(line) { return 'Line ' + line + ' has no variable name.'; }
function msgImported(count) { return 'Imported ' + count + (count === 1 ? ' variable.' : ' variables.'); }

function isMap(value) { return value !== null && typeof value === 'object' && !Array.isArray(value); }

function fail(message) { throw new Error(message); }

function textOf(value) {
  if (value === null || value === undefined) return '';
  if (typeof value === 'string') return value;
  return JSON.stringify(value);
}

function unquote(value) {
  if (value.length >= 2 && value.charAt(0) === "'" && value.charAt(value.length - 1) === "'") {
    return value.substring(1, value.length - 1);
  }
  if (value.length >= 2 && value.charAt(0) === '"' && value.charAt(value.length - 1) === '"') {
    return value.substring(1, value.length - 1).replace(/\\(["\\nrt])/g, function (m, c) {
      return c === 'n' ? '\n' : c === 'r' ? '\r' : c === 't' ? '\t' : c;
    });
  }
  return value;
}

// A list of [name, value] pairs in the order of the text.
function fromJson(text) {
  var decoded;
  try {
    decoded = JSON.parse(text);
  } catch (e) {
    fail(MSG_BAD_JSON + String(e && e.message ? e.message : e));
  }
  if (!isMap(decoded)) fail(MSG_JSON_NOT_OBJECT);
  var pairs = [];
  if (Array.isArray(decoded.values)) {
    decoded.values.forEach(function (item) {
      if (isMap(item) && item.enabled !== false && typeof item.key === 'string') pairs.push([item.key, textOf(item.value)]);
    });
    return pairs;
  }
  var source = decoded;
  if (decoded.hasOwnProperty('variables')) {
    if (!isMap(decoded.variables)) fail(MSG_JSON_NOT_OBJECT);
    source = decoded.variables;
  }
  Object.keys(source).forEach(function (key) { pairs.push([key, textOf(source[key])]); });
  return pairs;
}

function fromLines(text) {
  var pairs = [];
  var lines = text.replace(/\r\n?/g, '\n').split('\n');
  for (var i = 0; i < lines.length; i++) {
    var line = lines[i].trim();
    if (!line || line.charAt(0) === '#' || line.indexOf('//') === 0) continue;
    line = line.replace(/^export\s+/, '');
    var eq = line.indexOf('=');
    var colon = line.indexOf(':');
    var at = eq < 0 ? colon : colon < 0 ? eq : Math.min(eq, colon);
    if (at < 0) fail(msgNoSeparator(i + 1));
    var key = line.substring(0, at).trim();
    if (!key) fail(msgNoName(i + 1));
    pairs.push([key, unquote(line.substring(at + 1).trim())]);
  }
  return pairs;
}

// The variables of the text, as a map in the order of the text; a repeated name keeps its first
// place and takes the last value. Blank names are skipped.
function parseVariables(source) {
  var text = String(source === null || source === undefined ? '' : source).trim();
  if (!text) fail(MSG_EMPTY);
  var pairs = text.charAt(0) === '{' || text.charAt(0) === '[' ? fromJson(text) : fromLines(text);
  var variables = {};
  var count = 0;
  pairs.forEach(function (pair) {
    var key = pair[0].trim();
    if (!key) return;
    if (!variables.hasOwnProperty(key)) count++;
    variables[key] = pair[1];
  });
  if (!count) fail(MSG_NONE);
  return variables;
}

function entryOf(pluginData) {
  var entry = pluginData && pluginData[ENTRY];
  return isMap(entry) ? entry : {};
}

function importerCard() {
  return {
    type: 'column',
    id: 'variableImporterCard',
    pluginId: ENTRY,
    pluginName: TITLE,
    gap: 8,
    children: [
      { type: 'text', id: 'variableImporterHint', value: 'Paste KEY=value lines, key: value lines or a JSON object.', style: { fontSize: 12 } },
      { type: 'textarea', id: 'variableImporterSource', label: 'Variables', bind: 'pluginData.' + DRAFT + '.text', minLines: 4 },
      {
        type: 'row',
        id: 'variableImporterActions',
        gap: 8,
        children: [
          { type: 'button', id: 'variableImporterImportButton', text: 'Import variables', command: 'variableImporter.import' },
          { type: 'button', id: 'variableImporterEditButton', text: 'Edit variables', command: 'variableImporter.edit' }
        ]
      }
    ]
  };
}

module.exports = {
  manifest: {
    id: ENTRY,
    name: TITLE,
    version: '1.0.0',
    priority: 40,
    permissions: ['pluginData.write']
  },

  parseVariables: parseVariables,

  transformApp: function (app, api) {
    if (!api.ui.findById(app, 'variableImporterCard')) api.ui.append(app, 'rightPanel', importerCard());
    return app;
  },

  commands: {
    // Adds the pasted variables to the stored ones (a name already there takes the new value in its
    // place) and empties the paste field.
    'variableImporter.import': function (ctx) {
      var payload = isMap(ctx && ctx.payload) ? ctx.payload : {};
      var draft = ctx.pluginData && ctx.pluginData[DRAFT];
      var source = typeof payload.source === 'string' ? payload.source : (isMap(draft) ? draft.text : '');
      var pasted;
      try {
        pasted = parseVariables(source);
      } catch (e) {
        return { __action: 'showMessage', title: TITLE, message: String(e && e.message ? e.message : e) };
      }
      var current = entryOf(ctx.pluginData);
      var entry = {};
      Object.keys(current).forEach(function (key) { entry[key] = current[key]; });
      if (typeof entry.name !== 'string' || !entry.name) entry.name = DEFAULT_NAME;
      var variables = {};
      if (isMap(current.variables)) Object.keys(current.variables).forEach(function (key) { variables[key] = current.variables[key]; });
      Object.keys(pasted).forEach(function (key) { variables[key] = pasted[key]; });
      entry.variables = variables;
      ctx.setPluginData(ENTRY, entry);
      ctx.setPluginData(DRAFT, { text: '' });
      return { __action: 'showMessage', title: TITLE, message: msgImported(Object.keys(pasted).length) };
    },

    // The imported variables in the environment editor; Save writes them back under this entry.
    'variableImporter.edit': function (ctx) {
      var current = entryOf(ctx.pluginData);
      var value = {};
      Object.keys(current).forEach(function (key) { value[key] = current[key]; });
      if (typeof value.name !== 'string' || !value.name) value.name = DEFAULT_NAME;
      if (!isMap(value.variables)) value.variables = {};
      return { __action: 'editPluginData', key: ENTRY, value: value };
    }
  }
};
