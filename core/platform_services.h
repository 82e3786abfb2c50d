#pragma once
// The platform services the host registers at start, in a fixed order. Each service is named; a
// service whose implementation is provided registers that object, the others stand as named
// placeholders until they are built.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace korvane {

// The registration order of the host.
const QStringList& platformServiceOrder();

class PlatformServices {
 public:
  using Factory = std::function<QObject*(QObject* owner)>;

  static PlatformServices& instance();

  // A service implementation announces how it is made; registerAll calls the factory.
  void provide(const QString& name, Factory factory);
  // Registers every service of platformServiceOrder in that order; objects are owned by `owner`.
  void registerAll(QObject* owner);

  QStringList registeredNames() const;
  QObject* service(const QString& name) const;  // nullptr for a placeholder or an unknown name
  bool isPlaceholder(const QString& name) const;

 private:
  struct Entry {
    QString name;
    QPointer<QObject> object;
    bool placeholder = true;
  };
  std::vector<std::pair<QString, Factory>> factories_;
  std::vector<Entry> registered_;
};

}  // namespace korvane
