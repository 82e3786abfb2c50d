// Draggable panels: puts a splitter between the left sidebar and the main panel and another between
// the main panel and the right panel, so the side panels can be made wider or narrower by dragging
// (the widths are remembered with the workspace), and adds a small drag-and-drop playground to the
// right panel: chips that can be dragged onto a drop zone, which records what was dropped.

var ENTRY = 'draggable-panels-test-plugin';

// The main panel takes the width its row leaves it (its flex wins on screen); this notional width
// is what the right-hand splitter measures its drags against, so the main panel never stops the
// right panel from growing or shrinking.
var MAIN_PANEL_NOTIONAL_WIDTH = 2000;

var LEFT_SPLITTER = {
  type: 'splitter',
  id: 'leftSidebarSplitter',
  previousId: 'leftSidebar',
  nextId: 'mainPanel',
  width: 8,
  minPrevious: 220,
  maxPrevious: 560,
  minNext: 0,
  maxNext: 100000
};

var RIGHT_SPLITTER = {
  type: 'splitter',
  id: 'rightPanelSplitter',
  previousId: 'mainPanel',
  nextId: 'rightPanel',
  width: 8,
  minPrevious: 0,
  maxPrevious: 100000,
  minNext: 240,
  maxNext: 560
};

var CHIPS = [
  { id: 'draggablePanelsButtonChip', text: 'Button', dragData: { type: 'button', text: 'New button' } },
  { id: 'draggablePanelsTextChip', text: 'Text', dragData: { type: 'text', value: 'New text' } },
  { id: 'draggablePanelsInputChip', text: 'Input', dragData: { type: 'input', label: 'New input' } }
];

function copy(value) {
  return JSON.parse(JSON.stringify(value));
}

function indexOfId(children, id) {
  for (var i = 0; i < children.length; i++) {
    if (children[i] && typeof children[i] === 'object' && children[i].id === id) return i;
  }
  return -1;
}

// Places a splitter between two neighbouring children of the root row, once.
function placeSplitter(children, splitter) {
  if (indexOfId(children, splitter.id) >= 0) return;
  var previous = indexOfId(children, splitter.previousId);
  var next = indexOfId(children, splitter.nextId);
  if (previous < 0 || next !== previous + 1) return;
  children.splice(next, 0, copy(splitter));
}

function playground() {
  return {
    type: 'column',
    id: 'draggablePanelsPlayground',
    pluginName: 'Drag & Drop',
    // A test bench rather than a tool: it starts folded away.
    expanded: false,
    gap: 8,
    children: [
      { type: 'text', id: 'draggablePanelsHint', value: 'Drag a chip onto the drop zone, or drag the handles beside the panels.', style: { fontSize: 12 } },
      {
        type: 'row',
        id: 'draggablePanelsPalette',
        wrap: true,
        gap: 6,
        children: CHIPS.map(function (chip) {
          return { type: 'dragSource', id: chip.id, text: chip.text, dragData: copy(chip.dragData) };
        })
      },
      {
        type: 'dropZone',
        id: 'draggablePanelsDropZone',
        text: 'Drop a component here',
        command: 'draggablePanels.drop',
        payload: { zone: 'playground' }
      },
      { type: 'text', id: 'draggablePanelsLastDrop', bind: 'pluginData.' + ENTRY + '.lastDrop', style: { fontSize: 12 } }
    ]
  };
}

// What a dropped value is called in the playground's line.
function describeDrop(value) {
  if (value && typeof value === 'object') {
    var name = value.text || value.label || value.value || value.type;
    return name === undefined || name === null ? 'a component' : String(name);
  }
  return value === undefined || value === null ? 'nothing' : String(value);
}

module.exports = {
  manifest: {
    id: 'draggable-panels-test-plugin',
    name: 'Draggable Panels',
    version: '1.0.0',
    priority: 95,
    permissions: ['layout.edit']
  },

  transformApp: function (app, api) {
    var root = app.layout;
    if (root && typeof root === 'object' && root.type === 'row' && Array.isArray(root.children)) {
      var main = api.ui.findById(app, 'mainPanel');
      var flexible = main && typeof main.flex === 'number' && main.flex % 1 === 0;
      if (flexible && typeof main.width !== 'number') main.width = MAIN_PANEL_NOTIONAL_WIDTH;
      placeSplitter(root.children, LEFT_SPLITTER);
      placeSplitter(root.children, RIGHT_SPLITTER);
    }
    if (!api.ui.findById(app, 'draggablePanelsPlayground')) api.ui.append(app, 'rightPanel', playground());
    return app;
  },

  commands: {
    // A drop on the playground's zone: its payload carries the dropped value under dragData.
    'draggablePanels.drop': function (ctx) {
      var payload = (ctx && ctx.payload && typeof ctx.payload === 'object') ? ctx.payload : {};
      var data = (ctx.pluginData && ctx.pluginData[ENTRY] && typeof ctx.pluginData[ENTRY] === 'object')
          ? ctx.pluginData[ENTRY] : {};
      var drops = (typeof data.drops === 'number' ? data.drops : 0) + 1;
      return ctx.setPluginData(ENTRY, {
        drops: drops,
        lastDrop: 'Dropped ' + describeDrop(payload.dragData) + ' (' + drops + ' in all)',
        lastDropData: payload.dragData === undefined ? null : payload.dragData
      });
    }
  }
};
