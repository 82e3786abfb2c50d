#pragma once
// The platform services the host registers at start, in a fixed order, by name. The services
// themselves are the small interfaces with Qt implementations that the start-up wiring hands out
// (file dialogs, secure storage, camera, recorder...); this list records what the host announced.

#include <QString>
#include <QStringList>

namespace korvane {

// The registration order of the host.
const QStringList& platformServiceOrder();

class PlatformServices {
 public:
  static PlatformServices& instance();

  // Registers every service of platformServiceOrder in that order.
  void registerAll();

  QStringList registeredNames() const { return registered_; }

 private:
  QStringList registered_;
};

}  // namespace korvane
