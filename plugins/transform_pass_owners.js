
// Which plugin produced each node of the definition a pass holds, kept in the host realm where no
// plugin code runs. The nodes are the `layout` map and every map in a node's `children` list, in
// preorder. A node keeps the owner it had while a transform leaves its own members (all but
// `children`) as they were; a node the transform added or changed belongs to that plugin; the nodes
// of the starting definition belong to none. What a node says about its plugin plays no part.
function __kvIsMap(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }

// The JSON text of a node's own members: `children` and the host's owner key are left out.
function __kvOwnText(node) {
  var hasOwn = Object.prototype.hasOwnProperty;
  var hadChildren = hasOwn.call(node, 'children'), children = node.children;
  var hadStamp = hasOwn.call(node, __kvOwnerKey), stamp = node[__kvOwnerKey];
  if (hadChildren) node.children = undefined;
  if (hadStamp) node[__kvOwnerKey] = undefined;
  var text = JSON.stringify(node);
  if (hadChildren) node.children = children;
  if (hadStamp) node[__kvOwnerKey] = stamp;
  return text;
}

// Calls visit(node) for every node of a definition, in preorder.
function __kvEachNode(definition, visit) {
  if (!__kvIsMap(definition) || !__kvIsMap(definition.layout)) return;
  var stack = [definition.layout];
  while (stack.length) {
    var node = stack.pop();
    visit(node);
    var children = node.children;
    if (!Array.isArray(children)) continue;
    for (var i = children.length - 1; i >= 0; i--) {
      if (__kvIsMap(children[i])) stack.push(children[i]);
    }
  }
}

// The owners of a definition's nodes: `order` in preorder, `byText` from own text to the owners of
// the nodes with that text, in order. A node whose own text `prior` knows takes the next owner kept
// for it there (the last one again when there are more such nodes now); any other takes `plugin`.
function __kvOwnersOf(definition, prior, plugin) {
  var order = [];
  var byText = new Map();
  var taken = new Map();
  __kvEachNode(definition, function (node) {
    var text = __kvOwnText(node);
    var owner = plugin;
    var before = prior ? prior.get(text) : undefined;
    if (before) {
      var used = taken.get(text) || 0;
      owner = before[Math.min(used, before.length - 1)];
      taken.set(text, used + 1);
    }
    order.push(owner);
    var same = byText.get(text);
    if (same) same.push(owner);
    else byText.set(text, [owner]);
  });
  return { order: order, byText: byText };
}

// Records the owners of the definition `text` that plugin `plugin` answered, against what the pass
// held before it. Answers the text to keep: the same text, unless the answer held the member under
// which the host reports the owners, which is taken out.
function __kvNoteOwners(pass, text, plugin) {
  if (text === pass.text && pass.owners) return text;
  if (!pass.owners) {
    if (text === pass.text) return text;
    pass.owners = __kvOwnersOf(JSON.parse(pass.text), null, '');
  }
  var answer = JSON.parse(text);
  if (__kvIsMap(answer) && Object.prototype.hasOwnProperty.call(answer, __kvOwnersMember)) {
    delete answer[__kvOwnersMember];
    text = JSON.stringify(answer);
  }
  pass.owners = __kvOwnersOf(answer, pass.owners.byText, plugin);
  return text;
}

// The definition text with the owners of its nodes added as the member the host reads them from:
// the plugin ids once, and for each node in preorder the index of its owner's id ("" for none).
function __kvWithOwners(text, owners) {
  if (!owners || text.charAt(text.length - 1) !== '}' || text === '{}') return text;
  var names = [];
  var index = new Map();
  var units = [];
  for (var i = 0; i < owners.order.length; i++) {
    var owner = owners.order[i];
    var at = index.get(owner);
    if (at === undefined) {
      at = names.length;
      names.push(owner);
      index.set(owner, at);
    }
    units.push(at);
  }
  var member = JSON.stringify({ names: names, units: units });
  return text.slice(0, text.length - 1) + ',' + JSON.stringify(__kvOwnersMember) + ':' + member + '}';
}
