
var __kvPass = globalThis.__kvPasses[__kvPassId];
var app = JSON.parse(__kvPass.text);
var __kvPluginData = JSON.parse(__kvPass.pluginData);
var __kvState = JSON.parse(__kvPass.state);
var __kvPluginBus = JSON.parse(__kvPass.bus);
