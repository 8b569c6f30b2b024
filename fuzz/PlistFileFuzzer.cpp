// A property-list file read through the file reader (FolderItemExtension::ReadCFFileBRX,
// which the key rules, the bundle information cache and the helper use) and through
// CFObject::FromData on the same bytes: one reading, so the same tree and the same
// notes, whatever the bytes (marks, declarations, binary lists, values left out).
#include <stdlib.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/files/FolderItemExtension.h"
#include "platform/core/fs/FolderItem.h"
#include "platform/core/values/CFObject.h"

namespace {

// One file in a folder of our own, written anew for every input.
const QByteArray& FilePath()
{
    static const QByteArray path = [] {
        QByteArray folder = QByteArray(::getenv("TMPDIR") ? ::getenv("TMPDIR") : "/tmp") + "/plist-file-fuzz.XXXXXX";
        if (!::mkdtemp(folder.data())) std::abort();
        return folder + "/Info.plist";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QFile file(QString::fromLocal8Bit(FilePath()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) std::abort();
    file.close();

    PlistGuard::ReadNotes fromFile, fromBytes, fromFileBytes;
    const CFObject read = FolderItemExtension::ReadCFFileBRX(FolderItem::FromNativePath(FilePath()), &fromFile);
    const CFObject parsed = CFObject::FromData(bytes, &fromBytes);
    const CFObject given = FolderItemExtension::CFDictionaryFromFileBytes(bytes, &fromFileBytes);
    // The file reader gives dictionaries only.
    const CFObject expected = parsed.GetKind() == CFObject::Kind::Dictionary ? parsed : CFObject();
    if (!read.Equals(expected) || !given.Equals(expected)) std::abort();
    for (const PlistGuard::ReadNotes* notes : {&fromFile, &fromFileBytes})
        if (notes->dropped != fromBytes.dropped || notes->firstDropped != fromBytes.firstDropped) std::abort();
    return 0;
}
