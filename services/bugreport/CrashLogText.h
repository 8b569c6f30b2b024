#pragma once
#include <QByteArray>
#include <QString>

// The text of a crash log of an earlier run, as the start-up check offers it in the
// report form (which sends it on): read from the end of the file, at most
// kTailBytes, however large the file has grown.
namespace CrashLogText {

// The most of a crash log that is read: its last 256 KiB.
constexpr qint64 kTailBytes = 256 * 1024;

// The text of the bytes read: the whole file (a byte-order mark decides its
// encoding), or, when cut, the end of a longer one, which then starts at its first
// whole line. Line ends become "\n".
QString FromBytes(const QByteArray& bytes, bool cut);

// Whether the log names a version other than this one: the text after its first
// "Version: ", up to a blank or a line end, compared without regard to case. A log
// that names no version names no other.
bool NamesOtherVersion(const QString& text, const QString& version);

}  // namespace CrashLogText
