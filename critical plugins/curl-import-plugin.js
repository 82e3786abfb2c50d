// cURL import: turns a cURL command line into request fields ("curlImport.parse"), for the cURL
// editor and for pasting commands copied from browsers, API documentation and shell scripts.
//
// The command is read the way bash would hand it to curl (quotes, $'...' escapes, continuations,
// comments, pipes and redirections), then its options are applied the way curl builds the request
// from them. Whatever the request fields cannot hold (multipart forms, files, other authentication
// schemes, several requests) is answered with a message that names it, never with a request that
// differs from the one curl would send.

var TITLE = 'cURL Import';

var MSG_EMPTY = 'Paste a cURL command first.';
var MSG_NOT_CURL = 'The command must start with curl.';
var MSG_UNCLOSED_SINGLE = 'Unclosed single quote in cURL command.';
var MSG_UNCLOSED_DOUBLE = 'Unclosed double quote in cURL command.';
var MSG_NOT_UTF8 = 'The command holds bytes that are not UTF-8 text; the request body can hold text only.';
var MSG_NO_URL = 'No URL found in the cURL command.';
var MSG_LOST_BACKSLASH = 'A line of the command starts with an option, but the line before it does not end with a backslash.';
var MSG_TWO_COMMANDS = 'The text holds more than one curl command; import one request at a time.';
var MSG_UNQUOTED_AMPERSAND = 'An unquoted & ends the command (as the shell would run it); put the URL in quotes.';
var MSG_HEAD_WITH_BODY = '-I/--head cannot be combined with a request body (curl refuses it too).';
var MSG_MULTIPART = 'Multipart form data (-F/--form) cannot be imported: the request body holds text only.';

function msgMissingValue(option) { return 'Missing value after ' + option + '.'; }
function msgUnknownOption(option) { return 'Unknown cURL option ' + option + '.'; }
function msgAmbiguousOption(option, names) {
  return 'The cURL option ' + option + ' is ambiguous: it could be --' + names.join(', --') + '.';
}
function msgSeveralUrls(a, b) {
  return 'The command sends several requests (' + a + ' and ' + b + '); import one URL at a time.';
}
function msgReadsFile(option, file) {
  var what = file === '-' || file === '' ? 'standard input' : 'the file "' + file + '"';
  return option + ' reads ' + what + ', which cURL import cannot open. ' +
      'Paste the content into the command instead (for a body: --data-raw).';
}
function msgUploadsFile(option, file) {
  return option + ' uploads the file "' + file + '" with PUT, which cURL import cannot open. ' +
      'Write it as -X PUT --data-raw with the file\'s content instead.';
}
function msgAuthScheme(option) {
  return option + ' authentication cannot be imported: only Basic and Bearer credentials become a request header.';
}
function msgNoPassword(user) {
  return '-u "' + user + '" has no password, so curl would ask for one. Write it as -u user:password.';
}
function msgNotHttp(scheme) { return 'Only http and https requests can be imported, not ' + scheme + '.'; }
function msgHeaderWithoutColon(line) { return 'The header "' + line + '" has no colon.'; }
function msgUnsupported(option, reason) { return option + ' cannot be imported: ' + reason + '.'; }

function fail(message) { throw new Error(message); }

// ---------------------------------------------------------------------------------------------
// Shell words

// Decodes UTF-8 bytes made by \xHH and octal escapes; bytes that are no valid UTF-8 cannot become text.
function decodeUtf8(bytes) {
  var out = '';
  var i = 0;
  while (i < bytes.length) {
    var b = bytes[i];
    var need = b < 0x80 ? 0 : (b & 0xe0) === 0xc0 ? 1 : (b & 0xf0) === 0xe0 ? 2 : (b & 0xf8) === 0xf0 ? 3 : -1;
    if (need < 0 || i + need >= bytes.length) fail(MSG_NOT_UTF8);
    var cp = need === 0 ? b : need === 1 ? b & 0x1f : need === 2 ? b & 0x0f : b & 0x07;
    for (var k = 1; k <= need; k++) {
      var c = bytes[i + k];
      if ((c & 0xc0) !== 0x80) fail(MSG_NOT_UTF8);
      cp = (cp << 6) | (c & 0x3f);
    }
    var min = [0, 0x80, 0x800, 0x10000][need];
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) fail(MSG_NOT_UTF8);
    out += codePointText(cp);
    i += need + 1;
  }
  return out;
}

function codePointText(cp) {
  if (cp <= 0xffff) return String.fromCharCode(cp);
  cp -= 0x10000;
  return String.fromCharCode(0xd800 + (cp >> 10), 0xdc00 + (cp & 0x3ff));
}

var ANSI_SIMPLE = { a: '\x07', b: '\b', e: '\x1b', E: '\x1b', f: '\f', n: '\n', r: '\r', t: '\t', v: '\v',
  '\\': '\\', "'": "'", '"': '"', '?': '?' };

function isHex(c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

var ANSI_SPECIAL = /['\\]/g;
var DOUBLE_SPECIAL = /["\\]/g;
var PLAIN_SPECIAL = /[\s\\'"$#<>&;|]/g;

// Reads the body of an ANSI-C quote $'...' starting after the opening quote; returns [text, end].
function readAnsiQuote(text, start) {
  var out = '';
  var bytes = [];
  var i = start;
  function flush() {
    if (bytes.length) { out += decodeUtf8(bytes); bytes = []; }
  }
  while (i < text.length) {
    ANSI_SPECIAL.lastIndex = i;
    var found = ANSI_SPECIAL.exec(text);
    var stop = found ? found.index : text.length;
    if (stop > i) { flush(); out += text.substring(i, stop); i = stop; continue; }
    var c = text.charAt(i);
    if (c === "'") { flush(); return [out, i + 1]; }
    if (i + 1 >= text.length) { flush(); out += c; i++; continue; }
    var e = text.charAt(i + 1);
    var j;
    if (e === 'x' && isHex(text.charAt(i + 2))) {
      j = i + 2;
      while (j < i + 4 && isHex(text.charAt(j))) j++;
      bytes.push(parseInt(text.substring(i + 2, j), 16));
      i = j;
    } else if (e >= '0' && e <= '7') {
      j = i + 1;
      while (j < i + 4 && text.charAt(j) >= '0' && text.charAt(j) <= '7') j++;
      bytes.push(parseInt(text.substring(i + 1, j), 8) & 0xff);
      i = j;
    } else if ((e === 'u' || e === 'U') && isHex(text.charAt(i + 2))) {
      flush();
      var max = e === 'u' ? 4 : 8;
      j = i + 2;
      while (j < i + 2 + max && isHex(text.charAt(j))) j++;
      var cp = parseInt(text.substring(i + 2, j), 16);
      if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) fail(MSG_NOT_UTF8);
      out += codePointText(cp);
      i = j;
    } else if (e === 'c' && i + 2 < text.length) {
      flush();
      out += String.fromCharCode(text.charCodeAt(i + 2) & 0x1f);
      i += 3;
    } else if (ANSI_SIMPLE.hasOwnProperty(e)) {
      flush();
      out += ANSI_SIMPLE[e];
      i += 2;
    } else {
      // bash keeps an unknown escape as it stands, backslash included (also before a line break).
      flush();
      out += '\\' + e;
      i += 2;
    }
  }
  fail(MSG_UNCLOSED_SINGLE);
}

// Splits shell text into simple commands, each a list of words, as bash would: quotes, escapes,
// backslash-newline continuations and comments are resolved; `;`, `&`, `|` and line breaks end a
// command; redirections are dropped with their target. Each command records whether a line break
// ended it.
function splitCommands(source) {
  var text = String(source).replace(/\r\n/g, '\n');
  var commands = [];
  var words = [];
  var word = null;
  var dropNextWord = false;
  var i = 0;
  var n = text.length;

  function endWord() {
    if (word === null) return;
    if (dropNextWord) dropNextWord = false; else words.push(word);
    word = null;
  }
  var startsLine = true;
  function endCommand(byNewline, background) {
    endWord();
    if (words.length) {
      commands.push({ words: words, byNewline: byNewline, background: !!background, startsLine: startsLine });
      startsLine = false;
    }
    if (byNewline) startsLine = true;
    words = [];
    dropNextWord = false;
  }

  while (i < n) {
    var c = text.charAt(i);
    if (c === '\n') {
      endCommand(true);
      i++;
    } else if (c === ' ' || c === '\t' || c === '\r' || c === '\u00a0') {
      // A no-break space comes with commands copied from web pages; it is meant as a space.
      endWord();
      i++;
    } else if (c === '\\') {
      if (i + 1 < n && text.charAt(i + 1) === '\n') {
        i += 2;  // continuation: bash removes backslash and line break
      } else {
        if (i + 1 < n) word = (word || '') + text.charAt(i + 1);
        i += 2;
      }
    } else if (c === "'") {
      var end = text.indexOf("'", i + 1);
      if (end < 0) fail(MSG_UNCLOSED_SINGLE);
      word = (word || '') + text.substring(i + 1, end);
      i = end + 1;
    } else if (c === '$' && text.charAt(i + 1) === "'") {
      var r = readAnsiQuote(text, i + 2);
      word = (word || '') + r[0];
      i = r[1];
    } else if (c === '"' || (c === '$' && text.charAt(i + 1) === '"')) {
      var k = c === '$' ? i + 2 : i + 1;
      var buf = '';
      while (k < n) {
        DOUBLE_SPECIAL.lastIndex = k;
        var hit = DOUBLE_SPECIAL.exec(text);
        var upto = hit ? hit.index : n;
        if (upto > k) { buf += text.substring(k, upto); k = upto; continue; }
        var ch = text.charAt(k);
        if (ch === '"') break;
        if (ch === '\\' && k + 1 < n) {
          var next = text.charAt(k + 1);
          if (next === '\n') { k += 2; continue; }
          if ('"\\$`'.indexOf(next) >= 0) { buf += next; k += 2; continue; }
        }
        buf += ch;
        k++;
      }
      if (k >= n) fail(MSG_UNCLOSED_DOUBLE);
      word = (word || '') + buf;
      i = k + 1;
    } else if (c === '#' && word === null) {
      while (i < n && text.charAt(i) !== '\n') i++;
    } else if (c === '>' || c === '<' || (c === '&' && text.charAt(i + 1) === '>')) {
      // A redirection such as `> out.json`, `2>&1` or `< body.txt`: no argument of curl.
      if (word !== null && /^[0-9]+$/.test(word) && !dropNextWord) word = null;
      endWord();
      i++;
      while (i < n && '<>&'.indexOf(text.charAt(i)) >= 0) i++;
      dropNextWord = true;
    } else if (c === ';' || c === '|' || c === '&') {
      var sepStart = i;
      while (i < n && ';|&'.indexOf(text.charAt(i)) >= 0) i++;
      endCommand(false, text.substring(sepStart, i) === '&');
    } else {
      // A run of plain characters; a `$` that opens no quote is one of them.
      PLAIN_SPECIAL.lastIndex = i + 1;
      var plain = PLAIN_SPECIAL.exec(text);
      var stopAt = plain ? plain.index : n;
      word = (word || '') + text.substring(i, stopAt);
      i = stopAt;
    }
  }
  endCommand(true);
  return commands;
}

function isCurlWord(word) { return word === 'curl' || /\/curl$/.test(word); }

// The words of the curl command in the text, after comments, a leading prompt ("$ ") and empty
// lines; what follows the command (a pipe, another line of a script) is not part of the request.
function curlWords(source) {
  var commands = splitCommands(source);
  for (var c = 0; c < commands.length; c++) {
    var words = commands[c].words;
    var start = words[0] === '$' || words[0] === '%' ? 1 : 0;
    if (start >= words.length) continue;
    if (!isCurlWord(words[start])) fail(MSG_NOT_CURL);
    if (commands[c].background && c + 1 < commands.length && !commands[c + 1].startsLine) {
      fail(MSG_UNQUOTED_AMPERSAND);
    }
    if (commands[c].byNewline && c + 1 < commands.length) {
      var following = commands[c + 1].words;
      if (following[0].charAt(0) === '-' && following[0].length > 1) fail(MSG_LOST_BACKSLASH);
    }
    for (var d = c + 1; d < commands.length; d++) {
      var w = commands[d].words;
      if (isCurlWord(w[0]) || (w[0] === '$' && w.length > 1 && isCurlWord(w[1]))) fail(MSG_TWO_COMMANDS);
    }
    return words.slice(start + 1);
  }
  fail(MSG_NOT_CURL);
}

// ---------------------------------------------------------------------------------------------
// Options

var SHORT_OPTIONS = {
  '#': 'progress-bar', '0': 'http1.0', '1': 'tlsv1', '2': 'sslv2', '3': 'sslv3', '4': 'ipv4', '6': 'ipv6',
  ':': 'next', 'A': 'user-agent', 'B': 'use-ascii', 'C': 'continue-at', 'D': 'dump-header', 'E': 'cert',
  'F': 'form', 'G': 'get', 'H': 'header', 'I': 'head', 'J': 'remote-header-name', 'K': 'config',
  'L': 'location', 'M': 'manual', 'N': 'no-buffer', 'O': 'remote-name', 'P': 'ftp-port', 'Q': 'quote',
  'R': 'remote-time', 'S': 'show-error', 'T': 'upload-file', 'U': 'proxy-user', 'V': 'version',
  'X': 'request', 'Y': 'speed-limit', 'Z': 'parallel', 'a': 'append', 'b': 'cookie', 'c': 'cookie-jar',
  'd': 'data', 'e': 'referer', 'f': 'fail', 'g': 'globoff', 'h': 'help', 'i': 'include',
  'j': 'junk-session-cookies', 'k': 'insecure', 'l': 'list-only', 'm': 'max-time', 'n': 'netrc',
  'o': 'output', 'p': 'proxytunnel', 'q': 'disable', 'r': 'range', 's': 'silent', 't': 'telnet-option',
  'u': 'user', 'v': 'verbose', 'w': 'write-out', 'x': 'proxy', 'y': 'speed-time', 'z': 'time-cond'
};

function nameSet(text) {
  var set = {};
  text.split(/\s+/).forEach(function (name) { if (name) set[name] = true; });
  return set;
}

// Options that change the request; the ones taking a value are also listed in VALUE_OPTIONS.
var REQUEST_OPTIONS = nameSet(
  'request header data data-ascii data-binary data-raw data-urlencode json user url get head ' +
  'user-agent referer cookie range continue-at oauth2-bearer upload-file form form-string url-query ' +
  'proto-default basic digest ntlm ntlm-wb negotiate anyauth aws-sigv4 unix-socket abstract-unix-socket ' +
  'config next netrc netrc-file netrc-optional time-cond request-target etag-compare');

// Every option that takes a value, whether it changes the request or not.
var VALUE_OPTIONS = nameSet(
  'request header data data-ascii data-binary data-raw data-urlencode json user url user-agent referer ' +
  'cookie range continue-at oauth2-bearer upload-file form form-string url-query proto-default aws-sigv4 ' +
  'unix-socket abstract-unix-socket config netrc-file time-cond request-target etag-compare ' +
  'alt-svc cacert capath cert cert-type ciphers connect-timeout connect-to cookie-jar create-file-mode ' +
  'crlfile curves delegation dns-interface dns-ipv4-addr dns-ipv6-addr dns-servers doh-url dump-header ' +
  'egd-file engine etag-save expect100-timeout ftp-account ftp-alternative-to-user ftp-method ftp-port ' +
  'ftp-ssl-ccc-mode happy-eyeballs-timeout-ms hostpubmd5 hostpubsha256 hsts interface ip-tos ' +
  'keepalive-time key key-type krb libcurl limit-rate local-port login-options mail-auth mail-from ' +
  'mail-rcpt max-filesize max-redirs max-time noproxy output output-dir parallel-max pass pinnedpubkey ' +
  'preproxy proto proto-redir proxy proxy-cacert proxy-capath proxy-cert proxy-cert-type proxy-ciphers ' +
  'proxy-crlfile proxy-header proxy-key proxy-key-type proxy-pass proxy-pinnedpubkey proxy-service-name ' +
  'proxy-tls13-ciphers proxy-tlsauthtype proxy-tlspassword proxy-tlsuser proxy-user proxy1.0 pubkey ' +
  'quote random-file rate resolve retry retry-delay retry-max-time sasl-authzid service-name socks4 ' +
  'socks4a socks5 socks5-gssapi-service socks5-hostname speed-limit speed-time stderr telnet-option ' +
  'tftp-blksize tls-max tls13-ciphers tlsauthtype tlspassword tlsuser trace trace-ascii trace-config ' +
  'vlan-priority write-out');

// Options without a value that have no meaning for the request (output, transfer, TLS, retries ...).
var IGNORED_FLAGS = nameSet(
  'progress-bar http1.0 http1.1 http2 http2-prior-knowledge http3 http3-only http0.9 tlsv1 tlsv1.0 ' +
  'tlsv1.1 tlsv1.2 tlsv1.3 sslv2 sslv3 ipv4 ipv6 use-ascii remote-header-name location location-trusted ' +
  'manual no-buffer remote-name remote-name-all remote-time show-error version parallel ' +
  'parallel-immediate append fail fail-early fail-with-body globoff help include junk-session-cookies ' +
  'insecure list-only proxytunnel disable silent verbose compressed compressed-ssh create-dirs crlf ' +
  'cert-status disable-eprt disable-epsv disallow-username-in-url doh-cert-status doh-insecure ' +
  'false-start form-escape ftp-create-dirs ftp-pasv ftp-pret ftp-skip-pasv-ip ftp-ssl-ccc ' +
  'ftp-ssl-control haproxy-protocol ignore-content-length mail-rcpt-allowfails metalink no-alpn ' +
  'no-clobber clobber no-keepalive no-npn no-progress-meter no-sessionid path-as-is post301 post302 ' +
  'post303 proxy-anyauth proxy-basic proxy-digest proxy-insecure proxy-negotiate proxy-ntlm ' +
  'proxy-ssl-allow-beast proxy-ssl-auto-client-cert proxy-tlsv1 raw remove-on-error retry-all-errors ' +
  'retry-connrefused sasl-ir socks5-basic socks5-gssapi socks5-gssapi-nec ssl ssl-allow-beast ' +
  'ssl-auto-client-cert ssl-no-revoke ssl-reqd ssl-revoke-best-effort styled-output ' +
  'suppress-connect-headers tcp-fastopen tcp-nodelay tftp-no-options tr-encoding trace-time trace-ids ' +
  'xattr ca-native proxy-ca-native mptcp skip-existing keepalive sessionid buffer progress-meter');

var UNSUPPORTED = {
  'form': MSG_MULTIPART,
  'form-string': MSG_MULTIPART,
  'aws-sigv4': msgUnsupported('--aws-sigv4', 'curl signs the request with AWS Signature Version 4'),
  'unix-socket': msgUnsupported('--unix-socket', 'the request would go through a local socket, not to the URL'),
  'abstract-unix-socket': msgUnsupported('--abstract-unix-socket', 'the request would go through a local socket, not to the URL'),
  'config': msgUnsupported('-K/--config', 'it reads further options from a file'),
  'next': msgUnsupported('-:/--next', 'it starts another request'),
  'netrc': msgUnsupported('-n/--netrc', 'curl takes the credentials from a .netrc file'),
  'netrc-file': msgUnsupported('--netrc-file', 'curl takes the credentials from a .netrc file'),
  'netrc-optional': msgUnsupported('--netrc-optional', 'curl takes the credentials from a .netrc file'),
  'time-cond': msgUnsupported('-z/--time-cond', 'the condition may come from a file\'s time'),
  'request-target': msgUnsupported('--request-target', 'the request model sends the path of its URL'),
  'etag-compare': msgUnsupported('--etag-compare', 'curl reads the ETag from a file')
};

// Every long option name this import knows, in order, for the abbreviations curl accepts.
var KNOWN_LONG_NAMES = Object.keys(REQUEST_OPTIONS).concat(Object.keys(VALUE_OPTIONS), Object.keys(IGNORED_FLAGS))
    .filter(function (name, i, all) { return all.indexOf(name) === i; }).sort();

var AUTH_SCHEMES = { 'digest': 'Digest', 'ntlm': 'NTLM', 'ntlm-wb': 'NTLM', 'negotiate': 'Negotiate', 'anyauth': '--anyauth' };

// ---------------------------------------------------------------------------------------------
// Encoding helpers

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

// curl's form encoding: letters, digits and -._~ stay, a space becomes +, every other byte %XX.
function formEncode(text) {
  var encoded;
  try {
    encoded = encodeURIComponent(text);
  } catch (e) {
    fail(MSG_NOT_UTF8);
  }
  return encoded.replace(/[!'()*]/g, function (c) {
    return '%' + c.charCodeAt(0).toString(16).toUpperCase();
  }).replace(/%20/g, '+');
}

function percentDecode(text) {
  try {
    return decodeURIComponent(text);
  } catch (e) {
    return text;
  }
}

// The value of --data-urlencode and --url-query: "content", "=content", "name=content",
// "@file" or "name@file".
function urlencodedPiece(option, value) {
  var eq = value.indexOf('=');
  if (eq < 0) {
    var at = value.indexOf('@');
    if (at >= 0) fail(msgReadsFile(option, value.substring(at + 1)));
    return formEncode(value);
  }
  var name = value.substring(0, eq);
  var content = formEncode(value.substring(eq + 1));
  return name ? name + '=' + content : content;
}

function appendQuery(url, query) {
  if (!query) return url;
  var hash = url.indexOf('#');
  var fragment = hash >= 0 ? url.substring(hash) : '';
  var base = hash >= 0 ? url.substring(0, hash) : url;
  var q = base.indexOf('?');
  var sep = q < 0 ? '?' : (q === base.length - 1 ? '' : '&');
  return base + sep + query + fragment;
}

// ---------------------------------------------------------------------------------------------
// The request

var GUESSED_SCHEMES = { 'ftp': 'ftp', 'dict': 'dict', 'ldap': 'ldap', 'imap': 'imap', 'smtp': 'smtp', 'pop3': 'pop3' };

// Completes the URL as curl reads it: an assumed scheme, and credentials taken out of it.
function readUrl(text, defaultScheme) {
  var url = text.trim();
  var scheme = /^([A-Za-z][A-Za-z0-9+.-]*):\/\//.exec(url);
  if (!scheme && url.indexOf('{{') !== 0) {
    var guess = GUESSED_SCHEMES[url.split('.')[0].toLowerCase()];
    var prefix = (url.indexOf('.') > 0 && guess) ? guess : defaultScheme;
    url = prefix + '://' + url;
    scheme = /^([A-Za-z][A-Za-z0-9+.-]*):\/\//.exec(url);
  }
  if (scheme && !/^https?$/i.test(scheme[1])) fail(msgNotHttp(scheme[1] + '://'));
  var credentials = null;
  if (scheme) {
    var authStart = scheme[0].length;
    var authEnd = url.length;
    for (var i = authStart; i < url.length; i++) {
      if ('/?#'.indexOf(url.charAt(i)) >= 0) { authEnd = i; break; }
    }
    var at = url.lastIndexOf('@', authEnd - 1);
    if (at >= authStart) {
      var userinfo = url.substring(authStart, at);
      var colon = userinfo.indexOf(':');
      credentials = colon < 0 ? percentDecode(userinfo) + ':'
                              : percentDecode(userinfo.substring(0, colon)) + ':' + percentDecode(userinfo.substring(colon + 1));
      url = url.substring(0, authStart) + url.substring(at + 1);
    }
  }
  return { url: url, credentials: credentials };
}

function lower(text) { return String(text).toLowerCase(); }

function parseCurl(source) {
  var words = curlWords(source);
  var s = {
    method: null, urls: [], head: false, get: false, body: '', hasData: false, json: false,
    custom: [], removed: {}, userAgent: null, referer: null, cookies: [], range: null,
    user: null, bearer: null, authScheme: null, queries: [], defaultScheme: 'http'
  };

  function takeData(option, name, value) {
    var piece = value;
    if (name === 'data-urlencode') {
      piece = urlencodedPiece(option, value);
    } else if (name !== 'data-raw' && value.charAt(0) === '@') {
      fail(msgReadsFile(option, value.substring(1)));
    }
    if (name === 'json') s.json = true;
    s.body += (s.hasData && name !== 'json' ? '&' : '') + piece;
    s.hasData = true;
  }

  function addHeader(option, line) {
    if (line.charAt(0) === '@') fail(msgReadsFile(option, line.substring(1)));
    var colon = line.indexOf(':');
    var semi = line.indexOf(';');
    var name, value;
    if (colon < 0 && semi > 0 && line.substring(semi + 1).trim() === '') {
      // "X;" sends X with an empty value.
      name = line.substring(0, semi).trim();
      value = '';
    } else if (colon < 0) {
      if (line.trim() === '') return;
      fail(msgHeaderWithoutColon(line));
    } else {
      name = line.substring(0, colon).trim();
      // curl sends the line as written: the value keeps its padding, past the one space after the colon.
      value = line.substring(colon + 1);
      if (value.charAt(0) === ' ') value = value.substring(1);
      if (!name) return;  // no header curl could send
      if (!value.trim()) {
        // "X:" removes a header curl would add itself; it is not sent.
        s.removed[lower(name)] = true;
        return;
      }
    }
    s.custom.push([name, value]);
  }

  function apply(option, name, value) {
    if (UNSUPPORTED.hasOwnProperty(name)) fail(UNSUPPORTED[name]);
    if (AUTH_SCHEMES.hasOwnProperty(name)) { s.authScheme = AUTH_SCHEMES[name]; return; }
    switch (name) {
      case 'request': s.method = value; break;  // curl sends -X as written
      case 'header': addHeader(option, value); break;
      case 'data': case 'data-ascii': case 'data-binary': case 'data-raw': case 'data-urlencode': case 'json':
        takeData(option, name, value);
        break;
      case 'user': s.user = value; break;
      case 'basic': s.authScheme = null; break;
      case 'oauth2-bearer': s.bearer = value; break;
      case 'url': s.urls.push(value); break;
      case 'get': s.get = true; break;
      case 'head': s.head = true; break;
      case 'user-agent': s.userAgent = value; break;
      case 'referer': s.referer = value.replace(/;auto$/, ''); break;
      case 'cookie':
        if (value.indexOf('=') < 0) {
          if (value !== '') fail(msgReadsFile(option, value));
        } else {
          s.cookies.push(value);
        }
        break;
      case 'range': s.range = value.indexOf('-') < 0 ? value + '-' : value; break;  // curl adds a missing dash
      case 'continue-at':
        if (!/^[0-9]+$/.test(value)) fail(msgUnsupported(option + ' ' + value, 'curl takes the offset from the output file'));
        s.range = value + '-';
        break;
      case 'upload-file':
        fail(msgUploadsFile(option, value));
        break;
      case 'url-query':
        s.queries.push(value.charAt(0) === '+' ? value.substring(1) : urlencodedPiece(option, value));
        break;
      case 'proto-default': s.defaultScheme = value; break;
      default: break;  // no meaning for the request
    }
  }

  function negate(name) {
    if (name === 'get') s.get = false;
    else if (name === 'head') s.head = false;
    else if (AUTH_SCHEMES.hasOwnProperty(name) && s.authScheme === AUTH_SCHEMES[name]) s.authScheme = null;
  }

  function known(name) { return REQUEST_OPTIONS[name] || VALUE_OPTIONS[name] || IGNORED_FLAGS[name]; }

  // curl takes an unambiguous start of a long option's name for the option ("--sil" is --silent);
  // a start that several names share is an error, as it is to curl. Names given with "no-" must be
  // whole, as curl matches them.
  function longOption(option, name) {
    if (known(name) || name.indexOf('no-') === 0) return name;
    var matches = KNOWN_LONG_NAMES.filter(function (candidate) { return candidate.indexOf(name) === 0; });
    if (matches.length > 1) fail(msgAmbiguousOption(option, matches));
    return matches.length === 1 ? matches[0] : name;
  }

  var options = true;
  for (var i = 0; i < words.length; i++) {
    var w = words[i];
    if (!options || w.charAt(0) !== '-' || w === '-') {
      s.urls.push(w);
    } else if (w === '--') {
      options = false;
    } else if (w.charAt(1) === '-') {
      var name = longOption(w, w.substring(2));
      if (known(name)) {
        if (VALUE_OPTIONS[name]) {
          if (i + 1 >= words.length) fail(msgMissingValue(w));
          apply(w, name, words[++i]);
        } else {
          apply(w, name, null);
        }
      } else if (name.indexOf('no-') === 0 && known(name.substring(3)) && !VALUE_OPTIONS[name.substring(3)]) {
        negate(name.substring(3));
      } else {
        fail(msgUnknownOption(w));
      }
    } else {
      // Short options may be combined (-sSL) and take their value attached (-XPOST, -H'X: y').
      for (var j = 1; j < w.length; j++) {
        var letter = w.charAt(j);
        var long = SHORT_OPTIONS[letter];
        if (!long) fail(msgUnknownOption('-' + letter + (w.length > 2 ? ' (in ' + w + ')' : '')));
        if (VALUE_OPTIONS[long]) {
          var attached = w.substring(j + 1);
          if (!attached) {
            if (i + 1 >= words.length) fail(msgMissingValue('-' + letter));
            attached = words[++i];
          }
          apply('-' + letter, long, attached);
          break;
        }
        apply('-' + letter, long, null);
      }
    }
  }

  if (s.urls.length > 1) fail(msgSeveralUrls(s.urls[0], s.urls[1]));
  if (s.urls.length === 0 || s.urls[0].trim() === '') fail(MSG_NO_URL);
  var target = readUrl(s.urls[0], s.defaultScheme);
  var url = target.url;

  var credentials = s.user !== null ? s.user : target.credentials;
  if (s.user !== null && s.user.indexOf(':') < 0) fail(msgNoPassword(s.user));
  if (credentials !== null && s.authScheme) fail(msgAuthScheme(s.authScheme));

  if (s.head && s.hasData && !s.get) fail(MSG_HEAD_WITH_BODY);
  var body = s.body;
  if (s.get) {
    url = appendQuery(url, body);
    body = '';
  }
  url = appendQuery(url, s.queries.join('&'));
  if (s.range !== null && body) fail(msgUnsupported('-r/--range', 'curl would send it as Content-Range of the upload'));

  var method = s.method || (s.head ? 'HEAD' : s.get ? 'GET' : s.hasData ? 'POST' : 'GET');

  // Headers: those curl adds itself, in curl's order, unless the command gives or removes them;
  // then the command's own headers (one entry per name, repeated values joined); then the content
  // headers of the body.
  var given = {};
  s.custom.forEach(function (h) { given[lower(h[0])] = true; });
  var headers = {};
  function derived(name, value) {
    if (value === null || value === '' || given[lower(name)] || s.removed[lower(name)]) return;
    headers[name] = value;
  }
  if (s.bearer !== null) derived('Authorization', 'Bearer ' + s.bearer);
  else if (credentials !== null) derived('Authorization', 'Basic ' + base64(credentials));
  if (s.range !== null) derived('Range', 'bytes=' + s.range);
  derived('User-Agent', s.userAgent);
  derived('Referer', s.referer);
  if (s.cookies.length) derived('Cookie', s.cookies.join(';'));
  var spelling = {};
  s.custom.forEach(function (h) {
    var key = lower(h[0]);
    if (spelling.hasOwnProperty(key)) {
      headers[spelling[key]] += (key === 'cookie' ? '; ' : ', ') + h[1];
    } else {
      spelling[key] = h[0];
      headers[h[0]] = h[1];
    }
  });
  if (s.json) {
    derived('Content-Type', 'application/json');
    derived('Accept', 'application/json');
  } else if (s.hasData && !s.get) {
    derived('Content-Type', 'application/x-www-form-urlencoded');
  }
  return { method: method, url: url, headers: headers, body: body };
}

// The first parse also compiles the parser's functions: doing it once on a small command while the
// module loads keeps that cost away from the user's first paste.
try {
  for (var warm = 0; warm < 8; warm++) parseCurl("curl -sSL -X POST 'https://example.test/a?b=1' -H 'Accept: */*' -H $'X-N: caf\\u00e9' " +
            "-b 'k=v' -u u:p -A agent --data-raw '{\"a\":1}' --compressed");
} catch (e) {}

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
      if (!source) return { __action: 'showMessage', title: TITLE, message: MSG_EMPTY };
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
        return { __action: 'showMessage', title: TITLE, message: String(e && e.message ? e.message : e) };
      }
    }
  }
};
