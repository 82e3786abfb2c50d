#pragma once
// A script run where a plugin's commands run: in the plugin's own realm, which holds its cached
// module. A failure comes back as its text, since a failed wait would never end.
#include "plugins/js_worker.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>

namespace korvane::bench {

inline QString runInPluginRealm(const QString& pluginKey, const QString& code) {
  return QCoro::waitFor([](QString code, QString url) -> QCoro::Task<QString> {
    try {
      co_return co_await evaluateScript(std::move(code), std::move(url));
    } catch (const std::exception& error) {
      co_return QString::fromUtf8(error.what());
    }
  }(code, QStringLiteral("plugin-command:") + pluginKey));
}

}  // namespace korvane::bench
