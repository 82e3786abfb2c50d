// The plugin data map of a script, from the globals its host set: <prefix>Index, the JSON text
// {c: parts, l: long strings, e: [[name, part, longPlaces?] or [name, -1, value], ...]}, the parts
// <prefix>C0.. (JSON maps of entries, long strings as null) and the long strings <prefix>L0... The
// globals are removed. Each entry is read from its part when first used and is a plain member from
// then on: a script that uses few entries of a large map parses only their parts. `firstRead`, when
// given, is called with each entry's name and value as it is read, before anything can change it; an
// entry set before it was read is read first.
//
// The realm keeps what it learnt from an index text (its entries by name, in order) while the same
// text is handed over again, so a script costs what it uses, not the number of entries: the map is a
// Proxy whose own members are made as they are asked for. Only texts and names are kept; each script
// parses its own values, so nothing a script changes reaches the next one. A script that lists the
// members (Object.keys, for-in, JSON.stringify) or freezes the map gets every member made at once,
// in the order a plain map would hold them.
//
// Given a list of names `leftOut`, the answer is two maps read from the same globals: the whole map
// and one without those names. Both hold the same values: an entry read by either is the one value
// (as the members of a plain map copied from another), while each map's own members are its own.
(function (g, prefix, firstRead, leftOut) {
  var hasOwn = Object.prototype.hasOwnProperty;
  var keeperName = '__kvPluginDataViews';
  var keeper = hasOwn.call(g, keeperName) ? g[keeperName] : undefined;
  if (typeof keeper !== 'object' || keeper === null || typeof keeper.index !== 'function') {
    keeper = (function () {
      var indexes = new Map();  // prefix -> {text, count, longs, entries, at}
      var views = new WeakMap();  // map -> its view's state
      function index(pre, text) {
        var known = indexes.get(pre);
        if (known && known.text === text) return known;
        var parsed = JSON.parse(text);
        var at = new Map();
        var entries = parsed.e;
        for (var i = 0; i < entries.length; i++) {
          var entry = entries[i];
          // A marker given in place of a value is kept as its text: each script parses its own copy.
          if (entry[1] < 0) entries[i] = entry = [entry[0], -1, JSON.stringify(entry[2])];
          entry.position = i;
          at.set(entry[0], entry);
        }
        known = { text: text, count: parsed.c, longs: parsed.l, entries: entries, at: at };
        indexes.set(pre, known);
        return known;
      }
      // The members of a map that are not still unread entries, in the map's order; null for a map
      // that is no view, or one whose members were all made (then a plain walk is as cheap).
      function touched(map) {
        var view = map !== null && typeof map === 'object' ? views.get(map) : undefined;
        return view && !view.isFull() ? view.touched() : null;
      }
      function register(map, view) {
        views.set(map, view);
      }
      return Object.freeze({ index: index, register: register, touched: touched });
    })();
    try {
      Object.defineProperty(g, keeperName, { value: keeper, writable: false, enumerable: false, configurable: false });
    } catch (e) {
      // Taken already: this script keeps nothing.
    }
  }

  var indexName = prefix + 'Index';
  var known = keeper.index(prefix, g[indexName]);
  var parts = [], longs = [], names = [indexName];
  for (var c = 0; c < known.count; c++) {
    parts.push(g[prefix + 'C' + c]);
    names.push(prefix + 'C' + c);
  }
  for (var l = 0; l < known.longs; l++) {
    longs.push(g[prefix + 'L' + l]);
    names.push(prefix + 'L' + l);
  }
  for (var n = 0; n < names.length; n++) {
    delete g[names[n]];
    if (names[n] in g) g[names[n]] = undefined;
  }

  var parsed = [];
  function read(entry) {
    if (entry[1] < 0) return JSON.parse(entry[2]);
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
  // One map over the entries, without those named in `excluded` (a Set, or null for none).
  function makeView(excluded) {
    var data = {};  // the members made so far
    function lazy(entry) {
      if (entry[1] < 0) {
        Object.defineProperty(data, entry[0], plain(read(entry)));
        return;
      }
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

    // Each entry's state while the view is partial: absent (unread, not a member of `data` yet), 1 (a
    // member of `data` at its place in the order) or 2 (deleted: the name is an ordinary member now).
    var made = new Map();
    var full = false;
    function unmade(key) {
      return !full && known.at.has(key) && !made.has(key) && !(excluded && excluded.has(key));
    }
    function make(key) {
      if (!unmade(key)) return;
      made.set(key, 1);
      lazy(known.at.get(key));
    }
    // Makes every member, in the order of a plain map: the entries as the index lists them (unless
    // deleted), then the members the script added, as it added them.
    function makeAll() {
      if (full) return;
      full = true;
      var own = Reflect.ownKeys(data);
      var descriptors = new Map();
      for (var i = 0; i < own.length; i++) {
        var descriptor = Object.getOwnPropertyDescriptor(data, own[i]);
        if (descriptor.configurable) {
          descriptors.set(own[i], descriptor);
          delete data[own[i]];
        }
      }
      var entries = known.entries;
      for (var e = 0; e < entries.length; e++) {
        var key = entries[e][0], state = made.get(key);
        if (state === undefined) {
          if (!(excluded && excluded.has(key))) lazy(entries[e]);
        } else if (state === 1 && descriptors.has(key)) {
          Object.defineProperty(data, key, descriptors.get(key));
          descriptors.delete(key);
        }
      }
      descriptors.forEach(function (descriptor, key) { Object.defineProperty(data, key, descriptor); });
    }
    var view = new Proxy(data, {
      get: function (target, key, receiver) {
        if (unmade(key)) {
          made.set(key, 1);
          var entry = known.at.get(key);
          Object.defineProperty(data, key, plain(entry[1] < 0 ? read(entry) : readFirst(entry)));
        }
        return Reflect.get(target, key, receiver === view ? target : receiver);
      },
      set: function (target, key, value, receiver) {
        make(key);
        return Reflect.set(target, key, value, receiver === view ? target : receiver);
      },
      has: function (target, key) {
        return unmade(key) || Reflect.has(target, key);
      },
      deleteProperty: function (target, key) {
        if (unmade(key)) {
          made.set(key, 2);
          return true;
        }
        var done = Reflect.deleteProperty(target, key);
        if (done && !full && made.get(key) === 1) made.set(key, 2);
        return done;
      },
      getOwnPropertyDescriptor: function (target, key) {
        make(key);
        return Reflect.getOwnPropertyDescriptor(target, key);
      },
      defineProperty: function (target, key, descriptor) {
        make(key);
        return Reflect.defineProperty(target, key, descriptor);
      },
      ownKeys: function (target) {
        makeAll();
        return Reflect.ownKeys(target);
      },
      preventExtensions: function (target) {
        makeAll();
        return Reflect.preventExtensions(target);
      }
    });
    keeper.register(view, {
      isFull: function () { return full; },
      // Runs after the plugin's code, so it leaves the list methods alone (the plugin may have changed
      // them in its realm): plain loops, and an insertion sort of the few entries made.
      touched: function () {
        var entries = [], keys = [];
        var own = Reflect.ownKeys(data);
        for (var i = 0; i < own.length; i++) {
          var key = own[i];
          if (typeof key !== 'string') continue;
          if (made.get(key) === 1 && known.at.has(key)) {
            var entry = known.at.get(key), at = entries.length;
            while (at > 0 && entries[at - 1].position > entry.position) {
              entries[at] = entries[at - 1];
              at--;
            }
            entries[at] = entry;
          }
        }
        for (var e = 0; e < entries.length; e++) keys[keys.length] = entries[e][0];
        for (var j = 0; j < own.length; j++) {
          if (typeof own[j] === 'string' && !(made.get(own[j]) === 1 && known.at.has(own[j]))) keys[keys.length] = own[j];
        }
        return keys;
      }
    });
    return view;
  }
  if (!Array.isArray(leftOut)) return makeView(null);
  return [makeView(null), makeView(new Set(leftOut))];
})