/*
 * Keeps the named platform services and records which of them are placeholders. Factories are
 * collected by provide() and run by registerAll(), so they must be provided first. Lookups read
 * the entries of the latest registerAll() and do not call factories.
 */
#include "core/platform_services.h"

namespace korvane {

const QStringList& platformServiceOrder() {
  static const QStringList order = {
      QStringLiteral("fileDialogs"),    QStringLiteral("webView"),      QStringLiteral("javaScriptEngine"),
      QStringLiteral("secureStorage"),  QStringLiteral("camera"),       QStringLiteral("standardDirectories"),
      QStringLiteral("audioRecorder"),  QStringLiteral("preferences"),  QStringLiteral("sqlite"),
      QStringLiteral("bluetoothLe"),    QStringLiteral("videoPlayer")};
  return order;
}

PlatformServices& PlatformServices::instance() {
  static PlatformServices services;
  return services;
}

// Providing a name again replaces its factory, but the registered object stays until the next
// registerAll().
void PlatformServices::provide(const QString& name, Factory factory) {
  for (auto& [existing, f] : factories_)
    if (existing == name) {
      f = std::move(factory);
      return;
    }
  factories_.emplace_back(name, std::move(factory));
}

void PlatformServices::registerAll(QObject* owner) {
  registered_.clear();
  for (const QString& name : platformServiceOrder()) {
    Entry entry{name, nullptr, true};
    // Names outside the fixed order are not registered, even with a factory.
    for (const auto& [provided, factory] : factories_)
      if (provided == name && factory) {
        entry.object = factory(owner);
        // A factory that returns null leaves its service a placeholder.
        entry.placeholder = entry.object.isNull();
      }
    registered_.push_back(entry);
  }
}

QStringList PlatformServices::registeredNames() const {
  QStringList names;
  for (const auto& e : registered_) names << e.name;
  return names;
}

QObject* PlatformServices::service(const QString& name) const {
  for (const auto& e : registered_)
    if (e.name == name) return e.object;
  return nullptr;
}

bool PlatformServices::isPlaceholder(const QString& name) const {
  for (const auto& e : registered_)
    if (e.name == name) return e.placeholder;
  // Unknown names, and all names before registration, count as placeholders.
  return true;
}

}  // namespace korvane
