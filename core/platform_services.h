#pragma once
// The platform services the host registers at start, in a fixed order. Each service is named; until
// its implementation is built, it stands as a named placeholder.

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
