// Code samples: shows the active request as a cURL command, a JavaScript fetch call and a Python
// requests call, ready to copy into a terminal, a browser console or a script. Placeholders such as
// {{baseUrl}} are left as they stand.

var TITLE = 'Code Samples';

var MSG_NO_REQUEST = 'Open a request first.';
var MSG_NO_URL = 'The request has no URL yet.';

function isMap(value) { return value !== null && typeof value === 'object' && !Array.isArray(value); }

function text(value) { return value === null || value === undefined ? '' : String(value); }

// The request's headers as [name, value] pairs: a map, or a list of {key, value, enabled} rows.
function headerPairs(headers) {
  var pairs = [];
  if (Array.isArray(headers)) {
    headers.forEach(function (h) {
      if (isMap(h) && h.enabled !== false && text(h.key).trim()) pairs.push([text(h.key).trim(), text(h.value)]);
    });
  } else if (isMap(headers)) {
    Object.keys(headers).forEach(function (k) { if (k.trim()) pairs.push([k.trim(), text(headers[k])]); });
  }
  return pairs;
}

// A shell word in single quotes; a quote inside becomes '\''.
function shellQuote(value) { return "'" + text(value).replace(/'/g, "'\\''") + "'"; }

// A string literal that JavaScript and Python both read back as the same text.
function literal(value) {
  return JSON.stringify(text(value)).replace(/\u2028/g, '\\u2028').replace(/\u2029/g, '\\u2029');
}

function curlSample(r) {
  var lines = ['curl --request ' + shellQuote(r.method) + ' ' + shellQuote(r.url)];
  r.headers.forEach(function (h) { lines.push('  --header ' + shellQuote(h[0] + ': ' + h[1])); });
  if (r.body !== '') lines.push('  --data-raw ' + shellQuote(r.body));
  return lines.join(' \\\n');
}

function fetchSample(r) {
  var options = ['  method: ' + literal(r.method)];
  if (r.headers.length) {
    options.push('  headers: {\n' + r.headers.map(function (h) {
      return '    ' + literal(h[0]) + ': ' + literal(h[1]);
    }).join(',\n') + '\n  }');
  }
  if (r.body !== '') options.push('  body: ' + literal(r.body));
  return 'const response = await fetch(' + literal(r.url) + ', {\n' + options.join(',\n') + '\n});\n' +
      'console.log(response.status, await response.text());';
}

function pythonSample(r) {
  var args = ['    ' + literal(r.method), '    ' + literal(r.url)];
  if (r.headers.length) {
    args.push('    headers={\n' + r.headers.map(function (h) {
      return '        ' + literal(h[0]) + ': ' + literal(h[1]);
    }).join(',\n') + ',\n    }');
  }
  if (r.body !== '') args.push('    data=' + literal(r.body) + '.encode("utf-8")');
  return 'import requests\n\nresponse = requests.request(\n' + args.join(',\n') + ',\n)\n' +
      'print(response.status_code, response.text)';
}

// The three samples of a request ({method, url, headers, body}); throws a message when there is
// nothing to show.
function codeSamples(request) {
  if (!isMap(request)) throw new Error(MSG_NO_REQUEST);
  var url = text(request.url).trim();
  if (!url) throw new Error(MSG_NO_URL);
  var r = {
    method: text(request.method).trim().toUpperCase() || 'GET',
    url: url,
    headers: headerPairs(request.headers),
    body: text(request.body)
  };
  return { curl: curlSample(r), javascript: fetchSample(r), python: pythonSample(r) };
}

function samplesCard() {
  return {
    type: 'column',
    id: 'curlCodeSamplesCard',
    pluginId: 'curl-code-samples-plugin',
    pluginName: TITLE,
    gap: 8,
    children: [
      { type: 'text', id: 'curlCodeSamplesHint', value: 'The active request as cURL, JavaScript and Python code.', style: { fontSize: 12 } },
      { type: 'button', id: 'curlCodeSamplesShowButton', text: 'Show code samples', command: 'curlCodeSamples.show' }
    ]
  };
}

module.exports = {
  manifest: {
    id: 'curl-code-samples-plugin',
    name: TITLE,
    version: '1.0.0',
    priority: 50,
    permissions: ['request.read']
  },

  codeSamples: codeSamples,

  transformApp: function (app, api) {
    if (!api.ui.findById(app, 'curlCodeSamplesCard')) api.ui.append(app, 'rightPanel', samplesCard());
    return app;
  },

  commands: {
    'curlCodeSamples.show': function (ctx) {
      var state = (ctx && isMap(ctx.state)) ? ctx.state : {};
      try {
        var s = codeSamples(state.activeRequest);
        return {
          __action: 'showMessage',
          title: TITLE,
          message: 'cURL\n\n' + s.curl + '\n\nJavaScript\n\n' + s.javascript + '\n\nPython\n\n' + s.python
        };
      } catch (e) {
        return { __action: 'showMessage', title: TITLE, message: String(e && e.message ? e.message : e) };
      }
    }
  }
};
