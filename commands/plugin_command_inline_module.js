
  var module = { exports: {} };
  var exports = module.exports;
