#pragma once
// Reads the rest of an open file in one go. The buffer of a large file is asked to be backed by large
// pages: filling tens of megabytes of fresh memory one small page at a time can cost more than the
// read itself.

#include <QByteArray>

class QFile;

namespace korvane {

// What QFile::readAll gives: the file from its current position to its end, short of whatever a
// failing read left unread.
QByteArray readRestOfFile(QFile& file);

}  // namespace korvane
