#pragma once
#include "platform/core/fs/FolderItem.h"
#include "platform/core/values/CFObject.h"

// Writing back another application's property-list file after one node was taken
// out of it: in the format the file had (XML or binary), atomically, with its mode,
// owner and group.
namespace PropertyListFile {

// True when the file starts as a binary property list.
bool IsBinary(const FolderItem& file);
// Replaces the file's content with the dictionary; false when it could not be written
// (the old file then stands as it was).
bool WriteInOriginalFormat(FolderItem file, const CFObject& dictionary);

}  // namespace PropertyListFile
