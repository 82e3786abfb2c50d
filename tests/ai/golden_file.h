#pragma once
// Golden files of the AI prompts: the expected text lives under tests/fixtures/ai/. Running a suite
// with KORVANE_UPDATE_GOLDEN=1 rewrites the files from what the code produces now (review the diff).

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

namespace korvane::test {

inline QString goldenPath(const char* name) { return QStringLiteral(KORVANE_FIXTURES_DIR "/ai/") + QString::fromUtf8(name); }

// The golden text, or the produced text itself after rewriting the file when asked to.
inline std::string goldenText(const char* name, const std::string& produced) {
  QFile file(goldenPath(name));
  if (qEnvironmentVariableIntValue("KORVANE_UPDATE_GOLDEN") == 1) {
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(QByteArray::fromStdString(produced));
    return produced;
  }
  if (!file.open(QIODevice::ReadOnly)) return "<missing golden file " + goldenPath(name).toStdString() + ">";
  return file.readAll().toStdString();
}

}  // namespace korvane::test
