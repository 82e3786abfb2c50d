
  var module;
  var exports;
  if (typeof globalThis.__pluginModules !== "object" || globalThis.__pluginModules === null ||
      !Object.prototype.hasOwnProperty.call(globalThis.__pluginModules, __moduleKey)) {
    throw new Error("Plugin module cache miss: " + __moduleKey);
  }
  module = { exports: globalThis.__pluginModules[__moduleKey] };
  exports = module.exports;
