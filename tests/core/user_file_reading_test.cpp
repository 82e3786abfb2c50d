// Reading files users pick: regular files whole, within the limit; a FIFO, a device, a directory or a
// link to any of them refused with a sentence that names the file, without blocking or filling memory.
#include "core/error.h"
#include "core/user_file_reading.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace korvane {
namespace {

// Each test gets its own temporary directory, removed with all its files when the fixture is
// destroyed; write and link create entries in it and return full paths for readUserFile.
class UserFileReading : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  // The bytes reach the file at the latest when the local QFile is destroyed and so closed, which
  // happens before the caller uses the path.
  QString write(const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  }
  QString link(const QString& name, const QString& target) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(QFile::link(target, path));
    return path;
  }
  QTemporaryDir dir;
};

TEST_F(UserFileReading, RegularFilesAreReadWholeUpToTheLimit) {
  const QString exact = write("exact.json", "12345");
  // The limit is inclusive: the five bytes pass with a limit of 5 and are refused with 4.
  EXPECT_EQ(readUserFile(exact, 5).bytes, "12345");
  EXPECT_EQ(readUserFile(link("exact-link.json", exact), 5).bytes, "12345");
  // An empty file is a success with no bytes, so refusal, not emptiness, tells it from a failed
  // read.
  EXPECT_EQ(readUserFile(write("empty.json", ""), 5).refusal, UserFileRefusal::none);
  EXPECT_EQ(readUserFile(exact, 4).refusal, UserFileRefusal::tooLarge);
  // Larger than one piece of reading.
  const QByteArray big(600 * 1024, 'x');
  EXPECT_EQ(readUserFile(write("big.json", big), big.size()).bytes, big);
  EXPECT_EQ(readUserFile(dir.filePath("big.json"), big.size() - 1).refusal, UserFileRefusal::tooLarge);
}

TEST_F(UserFileReading, SpecialFilesAreRefusedWithASentenceNamingThem) {
  const QString fifo = dir.filePath("pipe.json");
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so
  // a reader that opens it the plain way would hang this test.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  struct Case {
    QString path;
    UserFileRefusal refusal;
    std::string sentence;
  };
  // For links, the sentence names the path the user gave, not the target: plugin.js rather than
  // /dev/zero.
  const Case cases[] = {
      {fifo, UserFileRefusal::notRegular, fifo.toStdString() + " is not a regular file."},
      {"/dev/zero", UserFileRefusal::notRegular, "/dev/zero is not a regular file."},
      {"/dev/urandom", UserFileRefusal::notRegular, "/dev/urandom is not a regular file."},
      {link("plugin.js", "/dev/zero"), UserFileRefusal::notRegular,
       dir.filePath("plugin.js").toStdString() + " is not a regular file."},
      {link("pipe-link.json", fifo), UserFileRefusal::notRegular,
       dir.filePath("pipe-link.json").toStdString() + " is not a regular file."},
      {dir.path(), UserFileRefusal::notRegular, dir.path().toStdString() + " is not a regular file."},
      {dir.filePath("absent.json"), UserFileRefusal::missing, dir.filePath("absent.json").toStdString() + " was not found."},
      {write("large.json", "123"), UserFileRefusal::tooLarge,
       dir.filePath("large.json").toStdString() + " is larger than 2 bytes."},
  };
  for (const Case& c : cases) {
    // With a limit of 2, the three-byte large.json is one byte too long; for the other paths the
    // limit plays no part.
    const UserFileContent content = readUserFile(c.path, 2);
    EXPECT_EQ(content.refusal, c.refusal) << c.path.toStdString();
    EXPECT_TRUE(content.bytes.isEmpty()) << c.path.toStdString();
    EXPECT_EQ(userFileRefusalText(c.path, 2, content), c.sentence);
    try {
      // The throwing form must end in the very sentence that userFileRefusalText builds from the
      // refusal.
      readUserFileOrThrow(c.path, 2);
      ADD_FAILURE() << c.path.toStdString() << " was read";
    } catch (const AppException& error) {
      EXPECT_EQ(error.sentence(), c.sentence);
    }
  }
}

}  // namespace
}  // namespace korvane
