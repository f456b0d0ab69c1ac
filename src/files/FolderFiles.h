#pragma once
// The log files of a folder: the files in it (with aRecursive also in its sub-folders, and
// theirs) whose names pass the configuration's file filter.
//
// The file filter (General/FileFilter) takes a file when it is empty, or when the name's
// extension (from the last "." of its last component), in lower case, occurs in the filter
// text. A compressed file's name counts without its compression suffix (.gz, .bz2, .xz, .zst,
// in any case): syslog.2.gz passes as syslog.2 does, app.log.gz as app.log.

#include <vector>

#include "util/UString.h"

namespace mirvan {

// The name without a compression suffix (see above); the name itself when it has none.
UString NameWithoutCompression(UStringView aName);
// The extension that the file filter looks for: of the name without its compression suffix.
UString FilterExtension(UStringView aName);
// Whether the filter text takes the file.
bool PassesFileFilter(const UString& aFilter, UStringView aName);
// Whether the path names a folder (a link to one counts).
bool IsFolder(const UString& aPath);

struct TFolderFiles {
    std::vector<UString> files;       // the full paths, in the order of their names
    std::vector<UString> unreadable;  // folders that could not be listed, with the reason
    size_t filteredOut = 0;           // files the filter did not take
};

TFolderFiles FolderFiles(const UString& aFolder, const UString& aFilter, bool aRecursive);

} // namespace mirvan
