#pragma once
// An environment variable set for as long as this object lives, then put back as it was (unset when it
// was unset).

#include <QByteArray>
#include <QtGlobal>

namespace korvane::test {

class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name)) {
    qputenv(name_, value);
  }
  ~ScopedEnvironment() {
    if (had_) qputenv(name_, previous_);
    else qunsetenv(name_);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray previous_;
};

}  // namespace korvane::test
