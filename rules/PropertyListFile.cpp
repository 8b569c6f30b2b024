/*
 * Picks the binary or XML form from the first six bytes of the file on disk, then saves the
 * dictionary in that form.
 */
#include "rules/PropertyListFile.h"

#include <QFile>

#include "core/files/FolderItemExtension.h"

namespace PropertyListFile {

bool IsBinary(const FolderItem& file)
{
    QFile reader;
    // A file that cannot be opened counts as not binary, which makes XML the fallback.
    if (!FolderItemExtension::OpenRegularFileForReading(file, reader)) return false;
    return reader.read(6) == "bplist";
}

bool WriteInOriginalFormat(FolderItem file, const CFObject& dictionary, Written* written)
{
    const bool binary = IsBinary(file);
    bool exact = binary;  // the binary form writes every value as it is, or nothing
    const QByteArray bytes = binary ? dictionary.Binary() : dictionary.XML(&exact);
    // Leaves before the save, so an empty result never replaces the file.
    if (bytes.isEmpty()) return false;
    if (!FolderItemExtension::SaveInfoToFileBRX(file, EncodedText(bytes), false)) return false;
    if (written) *written = {bytes, exact};
    return true;
}

}  // namespace PropertyListFile
