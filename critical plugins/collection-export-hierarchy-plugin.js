// Collection export: writes a collection, a folder or a single request as a Postman collection
// file (format v2.1) with its folder hierarchy, through the application's save-file dialog. The
// collection import plugin reads such a file back to the same tree.

var SCHEMA = 'https://schema.getpostman.com/json/collection/v2.1.0/collection.json';

// Postman picks its body editor's language from this; the body itself stays as it is. A body without
// such a Content-Type names no language, since a language would make readers add a Content-Type.
var BODY_LANGUAGES = [
  [/json/i, 'json'], [/xml/i, 'xml'], [/html/i, 'html'], [/javascript/i, 'javascript']
];

function list(value) {
  return Array.isArray(value) ? value : [];
}

// A name as the tree holds it (an empty one stays empty), or the fallback when there is none.
function nameOf(record, fallback) {
  var name = record ? record.name : null;
  return typeof name === 'string' ? name : (name === null || name === undefined ? fallback : String(name));
}

function bodyLanguage(headers) {
  var type = '';
  Object.keys(headers).forEach(function (key) {
    if (key.toLowerCase() === 'content-type' && headers[key] !== null) type = String(headers[key]);
  });
  for (var i = 0; i < BODY_LANGUAGES.length; i++) if (BODY_LANGUAGES[i][0].test(type)) return BODY_LANGUAGES[i][1];
  return null;
}

function requestItem(request) {
  var headers = [];
  var source = (request && request.headers && typeof request.headers === 'object') ? request.headers : {};
  Object.keys(source).forEach(function (key) {
    headers.push({ key: key, value: source[key] === null ? '' : String(source[key]) });
  });
  var item = {
    name: nameOf(request, 'Request'),
    request: {
      method: String(request.method || 'GET').trim().toUpperCase() || 'GET',
      header: headers,
      url: { raw: String(request.url || '') }
    }
  };
  if (request.body) {
    item.request.body = { mode: 'raw', raw: String(request.body) };
    var language = bodyLanguage(source);
    if (language) item.request.body.options = { raw: { language: language } };
  }
  return item;
}

function folderItem(folder) {
  return { name: nameOf(folder, 'Folder'), item: itemsOf(folder) };
}

// Folders before requests, as the tree shows them.
function itemsOf(container) {
  return list(container.folders).map(folderItem).concat(list(container.requests).map(requestItem));
}

function postmanFile(name, items) {
  return JSON.stringify({ info: { name: name, schema: SCHEMA }, item: items }, null, 2);
}

function fileName(name) {
  var base = String(name || 'collection').replace(/[^A-Za-z0-9._ -]+/g, '_').trim() || 'collection';
  return base + '.postman_collection.json';
}

function collectionsOf(ctx) {
  var state = (ctx && ctx.state) || {};
  return list(state.collections);
}

function findCollection(ctx, id) {
  var collections = collectionsOf(ctx);
  for (var i = 0; i < collections.length; i++) {
    if (collections[i] && String(collections[i].id) === String(id)) return collections[i];
  }
  return null;
}

function findInTree(containers, kind, id) {
  for (var i = 0; i < containers.length; i++) {
    var c = containers[i];
    if (!c) continue;
    if (kind === 'request') {
      var requests = list(c.requests);
      for (var r = 0; r < requests.length; r++) {
        if (requests[r] && String(requests[r].id) === String(id)) return requests[r];
      }
    } else if (kind === 'folder') {
      var folders = list(c.folders);
      for (var f = 0; f < folders.length; f++) {
        if (folders[f] && String(folders[f].id) === String(id)) return folders[f];
      }
    }
    var hit = findInTree(list(c.folders), kind, id);
    if (hit) return hit;
  }
  return null;
}

function message(text) {
  return { __action: 'showMessage', title: 'Export Collection', message: text };
}

function exportCollection(ctx, id) {
  var collection = findCollection(ctx, id);
  if (!collection) return message('Collection not found: ' + id);
  return {
    __action: 'saveTextFile',
    fileName: fileName(collection.name),
    text: postmanFile(nameOf(collection, 'Collection'), itemsOf(collection))
  };
}

function payloadOf(ctx) {
  return (ctx && ctx.payload && typeof ctx.payload === 'object') ? ctx.payload : {};
}

module.exports = {
  manifest: {
    id: 'collection-export-hierarchy-plugin',
    name: 'Collection Export',
    version: '1.0.0',
    priority: 40,
    permissions: ['collections.read', 'files.write']
  },

  transformApp: function (app, api) {
    if (api.ui.findById(app, 'exportCollectionButton')) return app;
    api.ui.append(app, 'requestList', {
      type: 'button',
      id: 'exportCollectionButton',
      text: 'Export',
      icon: 'download',
      command: 'collection.exportById'
    });
    return app;
  },

  commands: {
    'collection.exportById': function (ctx) {
      var payload = payloadOf(ctx);
      var id = payload.collectionId;
      if (id === undefined || id === null || id === '') id = ((ctx && ctx.state) || {}).activeCollectionId;
      return exportCollection(ctx, id);
    },

    'collection.exportItemById': function (ctx) {
      var payload = payloadOf(ctx);
      var kind = String(payload.kind || '');
      var id = payload.itemId;
      if (kind === 'collection') {
        return exportCollection(ctx, id);
      }
      if (kind !== 'folder' && kind !== 'request') return message('Unknown item kind: ' + kind);
      var item = findInTree(collectionsOf(ctx), kind, id);
      if (!item) return message('Item not found: ' + id);
      var items = kind === 'folder' ? itemsOf(item) : [requestItem(item)];
      return {
        __action: 'saveTextFile',
        fileName: fileName(item.name),
        text: postmanFile(nameOf(item, kind), items)
      };
    }
  }
};
