// Request composer: the request top bar (name, method, URL, Send, save to collection), the cURL
// editor (paste a curl command to fill the request, or copy the request as one), the header and body
// editors and the response viewer, all placed in the main panel and bound to the active request of
// the workspace.

// The methods a send accepts; the dropdown offers nothing the send would refuse.
var METHODS = ['GET', 'POST', 'PUT', 'PATCH', 'DELETE', 'HEAD'];

function composerTopBar() {
  return {
    type: 'row',
    id: 'requestTopBar',
    wrap: false,
    align: 'center',
    gap: 8,
    children: [
      {
        type: 'input',
        id: 'requestNameInput',
        bind: 'activeRequest.name',
        label: 'Name',
        hintText: 'Request name',
        width: 180
      },
      {
        type: 'dropdown',
        id: 'methodDropdown',
        bind: 'activeRequest.method',
        items: METHODS,
        value: 'GET',
        width: 120
      },
      {
        type: 'input',
        id: 'urlInput',
        bind: 'activeRequest.url',
        label: 'URL',
        hintText: 'https://api.example.com/resource',
        flex: 1,
        submitCommand: 'core.request.send'
      },
      {
        type: 'button',
        id: 'sendButton',
        text: 'Send',
        icon: 'send',
        command: 'core.request.send'
      },
      {
        type: 'button',
        id: 'saveRequestToCollectionButton',
        text: 'Save',
        icon: 'save',
        command: 'core.request.saveToCollection'
      }
    ]
  };
}

function requestEditors() {
  return {
    type: 'column',
    id: 'requestPanel',
    gap: 8,
    children: [
      {
        type: 'column',
        id: 'requestEditor',
        gap: 8,
        children: [
          { type: 'requestCurlEditor', id: 'requestCurlEditor' },
          { type: 'headersEditor', id: 'headersEditor' },
          { type: 'bodyEditor', id: 'bodyEditor' }
        ]
      }
    ]
  };
}

function responsePanel() {
  return {
    type: 'column',
    id: 'responsePanel',
    children: [{ type: 'responseViewer', id: 'responseViewer' }]
  };
}

module.exports = {
  manifest: {
    id: 'core-request-composer',
    name: 'Request Composer',
    version: '1.0.0',
    priority: 10,
    permissions: ['request.edit', 'request.send']
  },

  transformApp: function (app, api) {
    // A definition that already holds a composer (another layout plugin placed one) keeps it.
    if (api.ui.findById(app, 'requestTopBar')) return app;
    api.ui.append(app, 'mainPanel', composerTopBar());
    api.ui.append(app, 'mainPanel', requestEditors());
    api.ui.append(app, 'mainPanel', responsePanel());
    return app;
  }
};
