/*
 * Checks that reading the rest of an open file gives the right bytes for sizes from zero to about
 * 40 MiB, from the start or from an offset.
 */
#include "core/whole_file_read.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Small files go the usual way, large ones through the one-buffer read; both give what readAll gives,
// from wherever the file stands.
TEST(WholeFileRead, GivesWhatReadAllGivesFromTheCurrentPosition) {
  struct Case {
    const char* name;
    qsizetype size;
    qint64 from;
  };
  const Case cases[] = {
      {"empty", 0, 0},
      {"small", 1000, 0},
      {"small, part read", 1000, 10},
      {"medium", 9 * 1024 * 1024 + 123, 0},
      {"large", 40 * 1024 * 1024 + 123, 0},
      {"large, part read", 40 * 1024 * 1024 + 123, 5 * 1024 * 1024},
  };
  QByteArray pattern(40 * 1024 * 1024 + 123, Qt::Uninitialized);
  // The i / 4096 term shifts the letters by one in each block of 4096 bytes, so bytes put at a
  // wrong offset are likely to show: byte 4096 is 'v', where the plain 7-step sequence would have
  // 'u'.
  for (qsizetype i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  QTemporaryDir dir;
  for (const Case& c : cases) {
    const QByteArray bytes = pattern.left(c.size);
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    {
      QFile out(path);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(bytes);
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ASSERT_TRUE(in.seek(c.from));
    const QByteArray read = readRestOfFile(in);
    EXPECT_EQ(read.size(), c.size - c.from) << c.name;
    // EXPECT_TRUE on the comparison keeps a mismatch from printing megabytes of data.
    EXPECT_TRUE(read == bytes.mid(c.from)) << c.name;
    EXPECT_TRUE(in.atEnd()) << c.name;
  }
}

}  // namespace
}  // namespace korvane
