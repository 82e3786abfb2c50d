// Workflow studio: chains saved requests into an ordered list of steps and runs them one after the
// other. Each step sends a request of the collections by its id and keeps the response under its
// own result key ("workflowStep1", "workflowStep2", ...), so later steps and plugins can read it.

var ENTRY = 'starter-workflow-studio';
var MAX_STEPS = 25;

function entryOf(data) {
  var entry = data && data[ENTRY];
  return entry && typeof entry === 'object' && !Array.isArray(entry) ? entry : {};
}

function stepsOf(entry) {
  return Array.isArray(entry.steps) ? entry.steps.filter(function (s) {
    return s && typeof s === 'object' && typeof s.requestId === 'string' && s.requestId;
  }) : [];
}

function saved(entry) {
  return { __action: 'setPluginData', key: ENTRY, value: entry };
}

function copyOf(entry) {
  var next = {};
  Object.keys(entry).forEach(function (key) { next[key] = entry[key]; });
  return next;
}

function message(text) {
  return { __action: 'showMessage', title: 'Workflow Studio', message: text };
}

function resultKeyOf(index) {
  return 'workflowStep' + (index + 1);
}

function studioCard(entry) {
  var steps = stepsOf(entry);
  var rows = steps.map(function (step, i) {
    return {
      type: 'row',
      id: 'workflowStep' + (i + 1) + 'Row',
      gap: 6,
      align: 'center',
      children: [
        { type: 'text', id: 'workflowStep' + (i + 1) + 'Label',
          value: (i + 1) + '. ' + (step.name || step.requestId), flex: 1 },
        { type: 'button', id: 'workflowStep' + (i + 1) + 'Remove', text: 'Remove',
          command: 'workflowStudio.removeStep', payload: { index: i } }
      ]
    };
  });
  if (!rows.length) rows.push({ type: 'text', id: 'workflowStudioEmpty', value: 'No steps yet.' });
  return {
    type: 'column',
    id: 'workflowStudioCard',
    gap: 8,
    children: [
      { type: 'text', id: 'workflowStudioHeading', value: 'Workflow Studio', style: { fontSize: 16, fontWeight: 'bold' } },
      { type: 'input', id: 'workflowStudioRequestIdInput', label: 'Request id',
        bind: 'pluginData.' + ENTRY + '.nextRequestId' },
      {
        type: 'row',
        id: 'workflowStudioActions',
        wrap: true,
        gap: 6,
        children: [
          { type: 'button', id: 'workflowStudioAddStep', text: 'Add step', command: 'workflowStudio.addStep' },
          { type: 'button', id: 'workflowStudioRun', text: 'Run workflow', command: 'workflowStudio.run' },
          { type: 'button', id: 'workflowStudioClear', text: 'Clear', command: 'workflowStudio.clear' }
        ]
      },
      { type: 'column', id: 'workflowStudioSteps', gap: 4, children: rows }
    ]
  };
}

module.exports = {
  manifest: {
    id: ENTRY,
    name: 'Workflow Studio',
    version: '1.0.0',
    priority: 40,
    permissions: ['request.send']
  },

  transformApp: function (app, api) {
    if (api.ui.findById(app, 'workflowStudioCard')) return app;
    api.ui.append(app, 'rightPanel', studioCard(entryOf(app.pluginData)));
    return app;
  },

  commands: {
    // Adds the request named in the id field (or the payload's requestId) as the last step.
    'workflowStudio.addStep': function (ctx) {
      var payload = ctx && ctx.payload && typeof ctx.payload === 'object' ? ctx.payload : {};
      var entry = entryOf(ctx.pluginData);
      var id = typeof payload.requestId === 'string' ? payload.requestId : entry.nextRequestId;
      id = typeof id === 'string' ? id.trim() : '';
      if (!id) return message('Enter the id of a saved request first.');
      var steps = stepsOf(entry);
      if (steps.length >= MAX_STEPS) return message('A workflow holds at most ' + MAX_STEPS + ' steps.');
      var next = copyOf(entry);
      next.steps = steps.concat([{ requestId: id, name: typeof payload.name === 'string' ? payload.name : id }]);
      next.nextRequestId = '';
      return saved(next);
    },

    'workflowStudio.removeStep': function (ctx) {
      var payload = ctx && ctx.payload && typeof ctx.payload === 'object' ? ctx.payload : {};
      var entry = entryOf(ctx.pluginData);
      var steps = stepsOf(entry);
      var index = typeof payload.index === 'number' ? payload.index : -1;
      if (index < 0 || index >= steps.length) return null;
      var next = copyOf(entry);
      next.steps = steps.slice(0, index).concat(steps.slice(index + 1));
      return saved(next);
    },

    'workflowStudio.clear': function (ctx) {
      var next = copyOf(entryOf(ctx.pluginData));
      next.steps = [];
      return saved(next);
    },

    // Sends every step's request in order; each response lands under the step's result key.
    'workflowStudio.run': function (ctx) {
      var steps = stepsOf(entryOf(ctx.pluginData));
      if (!steps.length) return message('Add a step before running the workflow.');
      return {
        __action: 'multi',
        actions: steps.map(function (step, i) {
          return { __action: 'sendRequestById', requestId: step.requestId, resultKey: resultKeyOf(i) };
        })
      };
    }
  }
};
