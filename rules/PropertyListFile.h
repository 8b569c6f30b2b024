#pragma once
#include <QByteArray>

#include "platform/core/fs/FolderItem.h"
#include "platform/core/values/CFObject.h"

// Writing back another application's property-list file after one node was taken
// out of it: in the format the file had (XML or binary), atomically, with its mode,
// owner and group.
namespace PropertyListFile {

// True when the file starts as a binary property list.
bool IsBinary(const FolderItem& file);
// What a write put into the file.
struct Written {
    QByteArray bytes;
    bool exact = false;  // the bytes read back as exactly the dictionary written
};

// Replaces the file's content with the dictionary; false when it could not be written
// (the old file then stands as it was), and for a binary file whose form cannot carry
// a string or key of the dictionary as it is (bytes that are not UTF-8).
bool WriteInOriginalFormat(FolderItem file, const CFObject& dictionary, Written* written = nullptr);

}  // namespace PropertyListFile
