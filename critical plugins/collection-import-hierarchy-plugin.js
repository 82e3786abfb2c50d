// Collection import: reads a Postman collection file (format v2.0 or v2.1) into a collection with
// its folder hierarchy. The tree's Import button opens the file dialog; the chosen file becomes a
// collection whose requests send what the file's requests would send: URLs rebuilt from their parts,
// disabled headers and query entries left out, bodies encoded as their mode says, and bearer, basic,
// API key and OAuth 2 token auth turned into the header or query entry they stand for, inherited from
// folders and the collection. Whatever a request cannot hold (files, scripts, other auth schemes,
// collection variables) is named in one notice after the import, never dropped silently.

var TITLE = 'Import Collection';
var MSG_NO_FILE = 'Choose a collection file to import.';
var MSG_NOT_JSON = 'The collection file is not valid JSON.';
var MSG_NOT_COLLECTION = 'The file is not a Postman collection (format version 2.0 or 2.1).';
var NOTICE_HEAD = 'These parts of the file cannot be held by a request and were left out:';
var NOTICE_MAX_LINES = 20;

// The notice's lines: where in the file, then one of these. Lost request content comes first, so
// the notice's cut never hides it behind notes on scripts or auth.
var NOTE_BINARY_BODY = 'binary file body';
var NOTE_GRAPHQL_VARIABLES = 'GraphQL variables that are not valid JSON (sent as {})';
var NOTE_BASIC_WITH_VARIABLES = 'Basic authentication whose credentials use {{variables}}';
function noteFormFile(key) { return 'form-data file field "' + key + '"'; }
function noteAuth(type) { return (AUTH_NAMES[type] || type) + ' authentication'; }
function noteScript(listen) {
  return listen === 'prerequest' ? 'pre-request script' : listen === 'test' ? 'test script' : listen + ' script';
}
function noteTooDeep() { return 'folder nested deeper than ' + MAX_FOLDER_DEPTH + ' levels'; }
function noteVariables(keys) { return 'collection variables ' + keys.join(', ') + ' (set them in an environment)'; }

// Folders below this depth are left out (and named in the notice), so a hostile file cannot
// exhaust the engine's stack.
var MAX_FOLDER_DEPTH = 200;

var FORM_TYPE = 'application/x-www-form-urlencoded';
var JSON_TYPE = 'application/json';
var FORM_BOUNDARY = '----KorvaneFormBoundary7MA4YWxkTrZu0gW';
var RAW_LANGUAGE_TYPES = {
  json: JSON_TYPE, xml: 'application/xml', html: 'text/html', javascript: 'application/javascript',
  text: 'text/plain'
};
var AUTH_NAMES = {
  awsv4: 'AWS Signature', digest: 'Digest', edgegrid: 'Akamai EdgeGrid', hawk: 'Hawk', ntlm: 'NTLM',
  oauth1: 'OAuth 1.0', oauth2: 'OAuth 2.0', jwt: 'JWT Bearer', asap: 'ASAP', akamai: 'Akamai EdgeGrid'
};

// Notes on content that the request lost (bodies, form files, folders), each marked as such.
function lostContent(text) { return { text: text, lost: true }; }

// The notes' texts, lost content first, each group in file order.
function orderedNotes(notes) {
  var text = function (note) { return typeof note === 'string' ? note : note.text; };
  var lost = notes.filter(function (note) { return note.lost === true; }).map(text);
  return lost.concat(notes.filter(function (note) { return note.lost !== true; }).map(text));
}

function noticeFor(collectionName, lines) {
  var shown = lines.slice(0, NOTICE_MAX_LINES).map(function (line) { return '- ' + line; });
  if (lines.length > NOTICE_MAX_LINES) shown.push('- and ' + (lines.length - NOTICE_MAX_LINES) + ' more');
  return 'Imported "' + collectionName + '". ' + NOTICE_HEAD + '\n' + shown.join('\n');
}

// ---------------------------------------------------------------------------------------------
// Small readers

function isMap(value) { return value !== null && typeof value === 'object' && !Array.isArray(value); }
function list(value) { return Array.isArray(value) ? value : []; }
function given(value) { return value !== null && value !== undefined; }

// The text form of a scalar, or the fallback for a missing, null or structured value.
function textOr(value, fallback) {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return fallback;
}

function isDisabled(entry) { return entry.disabled === true || entry.enabled === false; }

function hasPlaceholder(text) { return /\{\{[^{}]*\}\}/.test(text); }

// ---------------------------------------------------------------------------------------------
// Ids: the slugs of the built-in collections, kept apart from every id already in the workspace.

function slugify(text) {
  var slug = String(text).replace(/[^A-Za-z0-9]+/g, '-').replace(/^-+|-+$/g, '').toLowerCase();
  return slug || 'collection';
}

function collectIds(containers, into) {
  list(containers).forEach(function (c) {
    if (!isMap(c)) return;
    if (given(c.id)) into[String(c.id)] = true;
    list(c.requests).forEach(function (r) { if (isMap(r) && given(r.id)) into[String(r.id)] = true; });
    collectIds(c.folders, into);
  });
  return into;
}

function uniqueId(base, taken) {
  var id = base;
  for (var n = 2; taken[id]; n++) id = base + '-' + n;
  taken[id] = true;
  return id;
}

// ---------------------------------------------------------------------------------------------
// Encoding

var BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

function base64(text) {
  var encoded = unescape(encodeURIComponent(text));
  var out = '';
  for (var i = 0; i < encoded.length; i += 3) {
    var n = (encoded.charCodeAt(i) << 16) | ((encoded.charCodeAt(i + 1) || 0) << 8) | (encoded.charCodeAt(i + 2) || 0);
    out += BASE64.charAt((n >> 18) & 63) + BASE64.charAt((n >> 12) & 63);
    out += i + 1 < encoded.length ? BASE64.charAt((n >> 6) & 63) : '=';
    out += i + 2 < encoded.length ? BASE64.charAt(n & 63) : '=';
  }
  return out;
}

// Form encoding (a space becomes +) that leaves {{placeholders}} as typed, so they still resolve.
function formEncode(text) {
  return text.split(/(\{\{[^{}]*\}\})/).map(function (part, i) {
    if (i % 2 === 1) return part;
    return encodeURIComponent(part).replace(/%20/g, '+').replace(/[!'()*]/g, function (c) {
      return '%' + c.charCodeAt(0).toString(16).toUpperCase();
    });
  }).join('');
}

// ---------------------------------------------------------------------------------------------
// Headers: an ordered map; a repeated name joins its values as HTTP would combine them.

function findHeader(headers, name) {
  var lower = name.toLowerCase();
  var keys = Object.keys(headers);
  for (var i = 0; i < keys.length; i++) if (keys[i].toLowerCase() === lower) return keys[i];
  return null;
}

function addHeader(headers, name, value) {
  var existing = findHeader(headers, name);
  if (existing === null) headers[name] = value;
  else headers[existing] += (name.toLowerCase() === 'cookie' ? '; ' : ', ') + value;
}

function setHeaderUnlessPresent(headers, name, value) {
  if (findHeader(headers, name) === null) headers[name] = value;
}

// v2.1 lists {key, value, disabled}; v2.0 files may hold "Name: value" lines in one text, where a
// line that starts with // is a disabled header.
function headerEntries(header) {
  if (typeof header === 'string') {
    return header.split(/\r?\n/).map(function (line) {
      if (/^\s*\/\//.test(line)) return null;
      var colon = line.indexOf(':');
      return colon < 0 ? null : { key: line.slice(0, colon).trim(), value: line.slice(colon + 1).trim() };
    }).filter(Boolean);
  }
  return list(header).filter(isMap);
}

function headersOf(request) {
  var headers = {};
  headerEntries(request.header).forEach(function (entry) {
    if (isDisabled(entry)) return;
    var key = textOr(entry.key, '');
    if (key === '') return;
    addHeader(headers, key, textOr(entry.value, ''));
  });
  return headers;
}

// ---------------------------------------------------------------------------------------------
// URL

function segmentText(segment) {
  if (isMap(segment)) return textOr(segment.value, '');
  return textOr(segment, '');
}

function queryText(query) {
  return list(query).filter(function (q) { return isMap(q) && !isDisabled(q); }).map(function (q) {
    var key = textOr(q.key, '');
    return given(q.value) ? key + '=' + textOr(q.value, '') : key;
  }).filter(function (pair) { return pair !== ''; }).join('&');
}

function urlFromParts(url) {
  var text = '';
  var protocol = textOr(url.protocol, '');
  if (protocol) text += protocol.replace(/:(\/\/)?$/, '') + '://';
  text += Array.isArray(url.host) ? url.host.map(segmentText).join('.') : textOr(url.host, '');
  var port = textOr(url.port, '');
  if (port) text += ':' + port;
  var path = Array.isArray(url.path) ? url.path.map(segmentText).join('/') : textOr(url.path, '');
  if (path) text += (path.charAt(0) === '/' ? '' : '/') + path;
  var query = queryText(url.query);
  if (query) text += '?' + query;
  var hash = textOr(url.hash, '');
  if (hash) text += '#' + hash;
  return text;
}

// Path variables (":id" segments) that the file gives a value are sent with that value.
function withPathVariables(text, variables) {
  var values = {};
  var any = false;
  list(variables).forEach(function (v) {
    if (!isMap(v) || isDisabled(v)) return;
    var key = textOr(v.key, '');
    var value = textOr(v.value, '');
    if (key && value !== '') { values[key] = value; any = true; }
  });
  if (!any) return text;
  var cut = text.search(/[?#]/);
  var head = cut < 0 ? text : text.slice(0, cut);
  var tail = cut < 0 ? '' : text.slice(cut);
  return head.split('/').map(function (segment) {
    return segment.charAt(0) === ':' && values.hasOwnProperty(segment.slice(1)) ? values[segment.slice(1)] : segment;
  }).join('/') + tail;
}

function urlOf(request) {
  var url = request.url;
  if (typeof url === 'string') return url;
  if (!isMap(url)) return '';
  // An empty raw text says nothing: the parts, when the file has them, are the URL.
  var raw = textOr(url.raw, '');
  var text = raw.trim() !== '' ? raw : urlFromParts(url);
  return withPathVariables(text, url.variable);
}

function hasQueryKey(url, key) {
  var start = url.indexOf('?');
  if (start < 0) return false;
  var hash = url.indexOf('#', start);
  var query = url.slice(start + 1, hash < 0 ? url.length : hash);
  return query.split('&').some(function (pair) { return pair.split('=')[0] === key; });
}

function withQueryEntry(url, key, value) {
  var hash = url.indexOf('#');
  var head = hash < 0 ? url : url.slice(0, hash);
  var tail = hash < 0 ? '' : url.slice(hash);
  var joiner = head.indexOf('?') < 0 ? '?' : (/[?&]$/.test(head) ? '' : '&');
  return head + joiner + key + '=' + value + tail;
}

// ---------------------------------------------------------------------------------------------
// Body

function rawContentType(body) {
  var options = isMap(body.options) && isMap(body.options.raw) ? body.options.raw : {};
  return RAW_LANGUAGE_TYPES[textOr(options.language, '')] || null;
}

function urlencodedBody(body) {
  return list(body.urlencoded).filter(function (e) { return isMap(e) && !isDisabled(e); }).map(function (e) {
    return formEncode(textOr(e.key, '')) + '=' + formEncode(textOr(e.value, ''));
  }).join('&');
}

// Multipart text with the form's text fields; file fields cannot be held and are reported.
function formDataBody(body, report) {
  var parts = '';
  list(body.formdata).forEach(function (e) {
    if (!isMap(e) || isDisabled(e)) return;
    var key = textOr(e.key, '');
    if (e.type === 'file' || (given(e.src) && !given(e.value))) {
      report(lostContent(noteFormFile(key)));
      return;
    }
    parts += '--' + FORM_BOUNDARY + '\r\nContent-Disposition: form-data; name="' + key.replace(/"/g, '%22') + '"\r\n';
    if (textOr(e.contentType, '')) parts += 'Content-Type: ' + e.contentType + '\r\n';
    parts += '\r\n' + textOr(e.value, '') + '\r\n';
  });
  return parts ? parts + '--' + FORM_BOUNDARY + '--\r\n' : '';
}

// Variables text that is JSON once its {{placeholders}} are filled in.
function isVariablesJson(text) {
  try {
    JSON.parse(text.replace(/\{\{[^{}]*\}\}/g, '0'));
    return true;
  } catch (e) {
    return false;
  }
}

// The JSON body of a GraphQL request; variables are spliced in as typed, so {{placeholders}} in
// them still resolve before the send. Variables that are no JSON would make the whole body invalid:
// they are sent as {} and reported.
function graphqlBody(graphql, report) {
  var query = textOr(graphql.query, '');
  var variables = graphql.variables;
  var variablesText = typeof variables === 'string' ? variables.trim()
      : (isMap(variables) || Array.isArray(variables)) ? JSON.stringify(variables) : '';
  if (variablesText && !isVariablesJson(variablesText)) {
    report(lostContent(NOTE_GRAPHQL_VARIABLES));
    variablesText = '{}';
  }
  return '{"query":' + JSON.stringify(query) + (variablesText ? ',"variables":' + variablesText : '') + '}';
}

// Sets the request's body text and, where the mode implies one and none is set, its Content-Type.
function applyBody(request, record, report) {
  var body = request.body;
  if (!isMap(body) || body.disabled === true) return;
  var mode = textOr(body.mode, given(body.raw) ? 'raw' : '');
  var headers = record.headers;
  if (mode === 'raw') {
    record.body = textOr(body.raw, '');
    var type = rawContentType(body);
    if (type && record.body !== '') setHeaderUnlessPresent(headers, 'Content-Type', type);
  } else if (mode === 'urlencoded') {
    record.body = urlencodedBody(body);
    if (record.body !== '') setHeaderUnlessPresent(headers, 'Content-Type', FORM_TYPE);
  } else if (mode === 'formdata') {
    record.body = formDataBody(body, report);
    if (record.body === '') return;
    var set = findHeader(headers, 'Content-Type');
    if (set !== null && !/boundary=/i.test(headers[set])) delete headers[set];
    setHeaderUnlessPresent(headers, 'Content-Type', 'multipart/form-data; boundary=' + FORM_BOUNDARY);
  } else if (mode === 'graphql') {
    record.body = graphqlBody(isMap(body.graphql) ? body.graphql : {}, report);
    setHeaderUnlessPresent(headers, 'Content-Type', JSON_TYPE);
  } else if (mode === 'file') {
    var file = isMap(body.file) ? body.file : {};
    if (typeof file.content === 'string') record.body = file.content;
    else if (given(file.src) && file.src !== '') report(lostContent(NOTE_BINARY_BODY));
  }
}

// ---------------------------------------------------------------------------------------------
// Auth: the nearest auth block of the request, its folders and the collection applies.

// v2.1 keeps parameters as [{key, value}], v2.0 as a map.
function authParams(auth) {
  var raw = auth[auth.type];
  if (isMap(raw)) return raw;
  var params = {};
  list(raw).forEach(function (p) { if (isMap(p) && given(p.key)) params[String(p.key)] = p.value; });
  return params;
}

// An auth block that a request or folder states, or null when it inherits.
function ownAuth(holder) {
  var auth = holder.auth;
  if (!isMap(auth)) return null;
  var type = textOr(auth.type, '');
  return type === '' || type === 'inherit' ? null : auth;
}

// Adds the header or query entry the auth stands for, unless the request already sets it. An auth
// block that cannot become one is reported once, where it is written.
function applyAuth(scope, record) {
  var auth = scope ? scope.auth : null;
  if (!auth || auth.type === 'noauth') return;
  var p = authParams(auth);
  var once = function (what) {
    if (scope.reported) return;
    scope.reported = true;
    scope.report(what);
  };
  if (auth.type === 'bearer') {
    var token = textOr(p.token, '');
    if (token !== '') setHeaderUnlessPresent(record.headers, 'Authorization', 'Bearer ' + token);
  } else if (auth.type === 'basic') {
    if (findHeader(record.headers, 'Authorization') !== null) return;
    var credentials = textOr(p.username, '') + ':' + textOr(p.password, '');
    if (hasPlaceholder(credentials)) once(NOTE_BASIC_WITH_VARIABLES);
    else record.headers.Authorization = 'Basic ' + base64(credentials);
  } else if (auth.type === 'apikey') {
    var name = textOr(p.key, '');
    var value = textOr(p.value, '');
    if (name === '') return;
    if (textOr(p['in'], 'header') === 'query') {
      if (!hasQueryKey(record.url, name)) record.url = withQueryEntry(record.url, formEncode(name), formEncode(value));
    } else {
      setHeaderUnlessPresent(record.headers, name, value);
    }
  } else if (auth.type === 'oauth2' && textOr(p.accessToken, '') !== '') {
    var accessToken = textOr(p.accessToken, '');
    if (textOr(p.addTokenTo, 'header') === 'queryParams') {
      if (!hasQueryKey(record.url, 'access_token')) record.url = withQueryEntry(record.url, 'access_token', formEncode(accessToken));
    } else {
      var prefix = textOr(p.headerPrefix, 'Bearer');
      setHeaderUnlessPresent(record.headers, 'Authorization', (prefix ? prefix + ' ' : '') + accessToken);
    }
  } else {
    once(noteAuth(String(auth.type)));
  }
}

// The auth scope that an item with its own auth block opens, or the inherited one.
function authScope(holder, inherited, report) {
  var auth = ownAuth(holder);
  return auth ? { auth: auth, report: report, reported: false } : inherited;
}

// ---------------------------------------------------------------------------------------------
// Scripts

function scriptText(script) {
  if (!isMap(script)) return '';
  var exec = script.exec;
  return (Array.isArray(exec) ? exec.join('\n') : textOr(exec, '')).trim();
}

function reportScripts(holder, report) {
  var seen = {};
  list(holder.event).forEach(function (event) {
    if (!isMap(event) || event.disabled === true || scriptText(event.script) === '') return;
    var kind = noteScript(textOr(event.listen, 'event'));
    if (seen[kind]) return;
    seen[kind] = true;
    report(kind);
  });
}

// ---------------------------------------------------------------------------------------------
// Items

function itemName(item, fallback) { return textOr(item.name, fallback); }

// A note with the place in the file it is about; a note on lost content stays marked.
function placedNote(place, what) {
  if (typeof what === 'string') return place + ': ' + what;
  return { text: place + ': ' + what.text, lost: what.lost };
}

// The schema lets a request be given as its URL alone.
function requestOf(item) {
  if (typeof item.request === 'string') return { method: 'GET', url: item.request };
  return isMap(item.request) ? item.request : null;
}

function importRequest(item, parent, walk) {
  var request = requestOf(item);
  var name = itemName(item, 'Request');
  var path = parent.path.concat([name]);
  var report = function (what) { walk.notes.push(placedNote(path.join(' / '), what)); };
  var record = {
    id: uniqueId(slugify(parent.id) + '-' + slugify(name), walk.taken),
    name: name,
    method: textOr(request.method, 'GET'),
    url: urlOf(request),
    headers: headersOf(request),
    body: ''
  };
  applyBody(request, record, report);
  applyAuth(authScope(request, parent.auth, report), record);
  reportScripts(item, report);
  return record;
}

function importItems(items, parent, walk, into) {
  list(items).forEach(function (item) {
    if (!isMap(item)) return;
    if (requestOf(item)) {
      into.requests.push(importRequest(item, parent, walk));
      return;
    }
    if (!Array.isArray(item.item)) return;
    var name = itemName(item, 'Folder');
    var path = parent.path.concat([name]);
    var report = function (what) { walk.notes.push(placedNote(path.join(' / '), what)); };
    if (parent.depth >= MAX_FOLDER_DEPTH) {
      report(lostContent(noteTooDeep()));
      return;
    }
    var folder = { id: uniqueId(slugify(parent.id) + '-' + slugify(name), walk.taken), name: name, folders: [], requests: [] };
    reportScripts(item, report);
    var scope = { id: folder.id, path: path, depth: parent.depth + 1, auth: authScope(item, parent.auth, report) };
    importItems(item.item, scope, walk, folder);
    into.folders.push(folder);
  });
}

// A Postman API answer wraps the collection in {"collection": ...}.
function collectionDocument(document) {
  if (isMap(document) && !Array.isArray(document.item) && isMap(document.collection)) return document.collection;
  return document;
}

function isPostmanCollection(document) {
  if (!isMap(document)) return false;
  if (Array.isArray(document.item)) return true;
  var schema = isMap(document.info) ? textOr(document.info.schema, '') : '';
  return /\/json\/collection\/v2\./.test(schema);
}

function parseDocument(text) {
  if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
  try {
    return JSON.parse(text);
  } catch (e) {
    throw new Error(MSG_NOT_JSON);
  }
}

// The collection record a Postman file stands for, and the notes on what it could not hold.
// `existing` are the workspace's collections, whose ids the new ones keep clear of.
function importPostmanText(text, existing) {
  var document = collectionDocument(parseDocument(String(text)));
  if (!isPostmanCollection(document)) throw new Error(MSG_NOT_COLLECTION);
  var info = isMap(document.info) ? document.info : {};
  var name = textOr(info.name, 'Imported Collection');
  var postmanId = textOr(info._postman_id, '');
  var walk = { taken: collectIds(existing, {}), notes: [] };
  var collection = {
    id: uniqueId(postmanId !== '' ? 'postman-' + postmanId : slugify(name), walk.taken),
    name: name,
    requests: [],
    folders: []
  };
  var report = function (what) { walk.notes.push(placedNote(name, what)); };
  reportScripts(document, report);
  var variables = list(document.variable).filter(isMap).map(function (v) { return textOr(v.key, ''); })
      .filter(function (key) { return key !== ''; });
  if (variables.length) report(noteVariables(variables));
  var root = { id: collection.id, path: [], depth: 0, auth: authScope(document, null, report) };
  importItems(document.item, root, walk, collection);
  return { collection: collection, notes: orderedNotes(walk.notes) };
}

function message(text) {
  return { __action: 'showMessage', title: TITLE, message: text };
}

function collectionsOf(ctx) {
  return list(((ctx && ctx.state) || {}).collections);
}

module.exports = {
  manifest: {
    id: 'collection-import-hierarchy-plugin',
    name: 'Collection Import',
    version: '1.0.0',
    priority: 40,
    permissions: ['collections.read', 'collections.write', 'files.read']
  },

  importPostmanText: importPostmanText,

  transformApp: function (app, api) {
    if (api.ui.findById(app, 'importCollectionButton')) return app;
    api.ui.append(app, 'requestList', {
      type: 'button',
      id: 'importCollectionButton',
      text: 'Import',
      icon: 'upload',
      command: 'collectionImport.pickFile'
    });
    return app;
  },

  commands: {
    'collectionImport.pickFile': function () {
      return { __action: 'pickTextFile', nextCommand: 'collectionImport.fromFile' };
    },

    // Adds the collection at once; with notes, the collection is added by a command of its own
    // first and the notice follows it (a host multi runs the command, then hands the notice back).
    'collectionImport.fromFile': function (ctx) {
      var file = ctx && isMap(ctx.file) ? ctx.file : null;
      if (!file || typeof file.text !== 'string') return message(MSG_NO_FILE);
      var result;
      try {
        result = importPostmanText(file.text, collectionsOf(ctx));
      } catch (e) {
        return message(String(e && e.message ? e.message : e));
      }
      if (!result.notes.length) return { __action: 'addCollection', collection: result.collection };
      return {
        __action: 'multi',
        actions: [
          { __action: 'runCommand', command: 'collectionImport.add', payload: { collection: result.collection } },
          { __action: 'ui.showMessage', title: TITLE, message: noticeFor(result.collection.name, result.notes) }
        ]
      };
    },

    'collectionImport.add': function (ctx) {
      var payload = ctx && isMap(ctx.payload) ? ctx.payload : {};
      if (!isMap(payload.collection)) return message(MSG_NO_FILE);
      return { __action: 'addCollection', collection: payload.collection };
    }
  }
};
