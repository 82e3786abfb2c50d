// cURL import: turns a cURL command line into request fields ("curlImport.parse"), for the cURL
// editor and for pasting commands copied from browsers and documentation.

var DATA_FLAGS = ['-d', '--data', '--data-raw', '--data-binary', '--data-ascii', '--data-urlencode', '--json'];
var IGNORED_WITH_VALUE = ['-o', '--output', '-A', '--user-agent', '-e', '--referer', '-b', '--cookie',
  '-m', '--max-time', '--connect-timeout', '-x', '--proxy', '-w', '--write-out', '--retry', '-E', '--cert',
  '--key', '--cacert', '-c', '--cookie-jar', '-F', '--form'];

// Splits a shell-like command line into words: single quotes, double quotes with backslash
// escapes, backslash-newline continuations and ANSI-C $'...' quotes.
function tokenize(source) {
  var words = [];
  var word = null;
  var i = 0;
  var text = String(source).replace(/\\\r?\n/g, ' ');
  while (i < text.length) {
    var c = text.charAt(i);
    if (/\s/.test(c)) {
      if (word !== null) { words.push(word); word = null; }
      i++;
    } else if (c === "'") {
      var end = text.indexOf("'", i + 1);
      if (end < 0) throw new Error('Unclosed single quote in cURL command.');
      word = (word || '') + text.substring(i + 1, end);
      i = end + 1;
    } else if (c === '$' && text.charAt(i + 1) === "'") {
      var j = i + 2;
      var out = '';
      while (j < text.length && text.charAt(j) !== "'") {
        if (text.charAt(j) === '\\' && j + 1 < text.length) {
          var e = text.charAt(j + 1);
          out += e === 'n' ? '\n' : e === 't' ? '\t' : e === 'r' ? '\r' : e;
          j += 2;
        } else {
          out += text.charAt(j);
          j++;
        }
      }
      if (j >= text.length) throw new Error('Unclosed single quote in cURL command.');
      word = (word || '') + out;
      i = j + 1;
    } else if (c === '"') {
      var k = i + 1;
      var buf = '';
      while (k < text.length && text.charAt(k) !== '"') {
        if (text.charAt(k) === '\\' && k + 1 < text.length && '"\\$`'.indexOf(text.charAt(k + 1)) >= 0) {
          buf += text.charAt(k + 1);
          k += 2;
        } else {
          buf += text.charAt(k);
          k++;
        }
      }
      if (k >= text.length) throw new Error('Unclosed double quote in cURL command.');
      word = (word || '') + buf;
      i = k + 1;
    } else if (c === '\\' && i + 1 < text.length) {
      word = (word || '') + text.charAt(i + 1);
      i += 2;
    } else {
      word = (word || '') + c;
      i++;
    }
  }
  if (word !== null) words.push(word);
  return words;
}

var BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

function utf8Bytes(text) {
  var bytes = [];
  var encoded = unescape(encodeURIComponent(text));
  for (var i = 0; i < encoded.length; i++) bytes.push(encoded.charCodeAt(i));
  return bytes;
}

function base64(text) {
  var bytes = utf8Bytes(text);
  var out = '';
  for (var i = 0; i < bytes.length; i += 3) {
    var n = (bytes[i] << 16) | ((bytes[i + 1] || 0) << 8) | (bytes[i + 2] || 0);
    out += BASE64.charAt((n >> 18) & 63) + BASE64.charAt((n >> 12) & 63);
    out += i + 1 < bytes.length ? BASE64.charAt((n >> 6) & 63) : '=';
    out += i + 2 < bytes.length ? BASE64.charAt(n & 63) : '=';
  }
  return out;
}

function parseCurl(source) {
  var words = tokenize(source);
  if (words.length === 0 || words[0] !== 'curl') throw new Error('The command must start with curl.');
  var method = null;
  var url = '';
  var headers = {};
  var bodyParts = [];
  var forceGet = false;
  var head = false;
  for (var i = 1; i < words.length; i++) {
    var w = words[i];
    var value = function () {
      if (i + 1 >= words.length) throw new Error('Missing value after ' + w + '.');
      i++;
      return words[i];
    };
    if (w === '-X' || w === '--request') {
      method = value().toUpperCase();
    } else if (w.indexOf('-X') === 0 && w.length > 2) {
      method = w.substring(2).toUpperCase();
    } else if (w === '-H' || w === '--header') {
      var line = value();
      var colon = line.indexOf(':');
      if (colon > 0) headers[line.substring(0, colon).trim()] = line.substring(colon + 1).trim();
    } else if (DATA_FLAGS.indexOf(w) >= 0) {
      bodyParts.push(value());
      if (w === '--json') {
        if (!headers['Content-Type']) headers['Content-Type'] = 'application/json';
        if (!headers.Accept) headers.Accept = 'application/json';
      }
    } else if (w === '-u' || w === '--user') {
      headers.Authorization = 'Basic ' + base64(value());
    } else if (w === '--url') {
      url = value();
    } else if (w === '-G' || w === '--get') {
      forceGet = true;
    } else if (w === '-I' || w === '--head') {
      head = true;
    } else if (IGNORED_WITH_VALUE.indexOf(w) >= 0) {
      value();
    } else if (w.charAt(0) === '-' && w.length > 1) {
      // Flags without a value (--compressed, -L, -s, -k, -v ...) do not change the request.
    } else if (!url) {
      url = w;
    }
  }
  if (!url) throw new Error('No URL found in the cURL command.');
  var body = bodyParts.join('&');
  if (forceGet && body) {
    url += (url.indexOf('?') >= 0 ? '&' : '?') + body;
    body = '';
  }
  if (!method) method = head ? 'HEAD' : (forceGet ? 'GET' : (body ? 'POST' : 'GET'));
  return { method: method, url: url, headers: headers, body: body };
}

module.exports = {
  manifest: {
    id: 'curl-import-plugin',
    name: 'cURL Import',
    version: '1.0.0',
    priority: 30,
    permissions: ['request.edit']
  },

  parseCurl: parseCurl,

  commands: {
    'curlImport.parse': function (ctx) {
      var payload = (ctx && ctx.payload && typeof ctx.payload === 'object') ? ctx.payload : {};
      var source = typeof payload.source === 'string' ? payload.source.trim() : '';
      if (!source) return { __action: 'showMessage', title: 'cURL Import', message: 'Paste a cURL command first.' };
      try {
        var r = parseCurl(source);
        return {
          __action: 'setFields',
          fields: {
            'activeRequest.method': r.method,
            'activeRequest.url': r.url,
            'activeRequest.headers': r.headers,
            'activeRequest.body': r.body
          }
        };
      } catch (e) {
        return { __action: 'showMessage', title: 'cURL Import', message: String(e && e.message ? e.message : e) };
      }
    }
  }
};
