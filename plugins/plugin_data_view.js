// The plugin data map of a script, from the globals its host set: <prefix>Index, the JSON text
// {c: parts, l: long strings, e: [[name, part, longPlaces?] or [name, -1, value], ...]}, the parts
// <prefix>C0.. (JSON maps of entries, long strings as null) and the long strings <prefix>L0... The
// globals are removed. Each entry is read from its part when first used and is a plain member from
// then on: a script that uses few entries of a large map parses only their parts. `firstRead`, when
// given, is called with each entry's name and value as it is read, before anything can change it; an
// entry set before it was read is read first.
(function (g, prefix, firstRead) {
  var index = JSON.parse(g[prefix + 'Index']);
  var parts = [], longs = [], names = [prefix + 'Index'];
  for (var c = 0; c < index.c; c++) {
    parts.push(g[prefix + 'C' + c]);
    names.push(prefix + 'C' + c);
  }
  for (var l = 0; l < index.l; l++) {
    longs.push(g[prefix + 'L' + l]);
    names.push(prefix + 'L' + l);
  }
  for (var n = 0; n < names.length; n++) {
    delete g[names[n]];
    if (names[n] in g) g[names[n]] = undefined;
  }
  var parsed = [];
  var data = {};
  function read(entry) {
    var part = entry[1];
    if (parsed[part] === undefined) parsed[part] = JSON.parse(parts[part]);
    var value = parsed[part][entry[0]];
    var places = entry[2] || [];
    for (var i = 0; i < places.length; i++) {
      var text = longs[places[i][0]], path = places[i][1];
      if (path.length === 0) {
        value = text;
        continue;
      }
      var holder = value;
      for (var j = 0; j + 1 < path.length; j++) holder = holder[path[j]];
      holder[path[path.length - 1]] = text;
    }
    return value;
  }
  function readFirst(entry) {
    var value = read(entry);
    if (firstRead) firstRead(entry[0], value);
    return value;
  }
  function plain(value) {
    return { value: value, writable: true, enumerable: true, configurable: true };
  }
  function lazy(entry) {
    var key = entry[0], value, settled = false;
    function settle(v) {
      value = v;
      settled = true;
      try {
        Object.defineProperty(data, key, plain(v));
      } catch (e) {
        // A map the script froze keeps answering the value through the getter.
      }
    }
    Object.defineProperty(data, key, {
      enumerable: true,
      configurable: true,
      get: function () {
        if (!settled) settle(readFirst(entry));
        return value;
      },
      set: function (v) {
        if (Object.isFrozen(data)) return;
        if (!settled && firstRead) readFirst(entry);
        settle(v);
      }
    });
  }
  var entries = index.e;
  for (var e = 0; e < entries.length; e++) {
    if (entries[e][1] < 0) Object.defineProperty(data, entries[e][0], plain(entries[e][2]));
    else lazy(entries[e]);
  }
  return data;
})
