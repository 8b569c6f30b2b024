#include "rules/PropertyListFile.h"

#include <QFile>

#include "core/files/FolderItemExtension.h"

namespace PropertyListFile {

bool IsBinary(const FolderItem& file)
{
    QFile reader;
    if (!FolderItemExtension::OpenRegularFileForReading(file, reader)) return false;
    return reader.read(6) == "bplist";
}

bool WriteInOriginalFormat(FolderItem file, const CFObject& dictionary)
{
    const QByteArray bytes = IsBinary(file) ? dictionary.Binary() : dictionary.XML();
    if (bytes.isEmpty()) return false;
    return FolderItemExtension::SaveInfoToFileBRX(file, EncodedText(bytes), false);
}

}  // namespace PropertyListFile
