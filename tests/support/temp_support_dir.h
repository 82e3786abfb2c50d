#pragma once
// A private support directory and preference store for one test: KORVANE_SUPPORT_DIR points at a
// fresh temporary directory and QSettings writes under it, so tests never touch user files.

#include <QString>
#include <QTemporaryDir>

namespace korvane::test {

class TempSupportDir {
 public:
  TempSupportDir();
  ~TempSupportDir();
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
  QByteArray previous_;
  bool hadPrevious_ = false;
};

}  // namespace korvane::test
