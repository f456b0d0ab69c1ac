/*
 * Lists the files of a folder, and on request of the folders below it, and decides by name which
 * of them count. FolderFiles walks with a stack of folders still to be listed; an entry that is no
 * folder goes through PassesFileFilter, which looks at the extension left once a compression
 * suffix is off. A folder that fails to list is noted with its reason and the walk goes on.
 */
#include "files/FolderFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/Paths.h"

namespace mirvan {

namespace fs = std::filesystem;

namespace {
fs::path PathOf(const UString& aPath) {
#ifdef _WIN32
    return fs::path(std::wstring(aPath.begin(), aPath.end()));
#else
    return fs::path(NativePath(aPath));
#endif
}
UString TextOf(const fs::path& aPath) {
#ifdef _WIN32
    const std::wstring w = aPath.wstring();
    return UString(w.begin(), w.end());
#else
    return FromUtf8(aPath.string());
#endif
}
UString Reason(const std::error_code& aError) { return FromUtf8(aError.message()); }
} // namespace

UString NameWithoutCompression(UStringView aName) {
    const UString lower = AsciiLowerCase(aName);
    for (const UStringView suffix : {UStringView(u".gz"), UStringView(u".bz2"), UStringView(u".xz"), UStringView(u".zst")}) {
        // The name must be longer than the suffix, so a file called just ".gz" keeps its name. One
        // suffix at most comes off: "a.gz.xz" gives "a.gz".
        if (lower.size() > suffix.size() && UStringView(lower).substr(lower.size() - suffix.size()) == suffix)
            return UString(aName.substr(0, aName.size() - suffix.size()));
    }
    return UString(aName);
}

UString FilterExtension(UStringView aName) { return ExtractFileExt(NameWithoutCompression(aName)); }

bool PassesFileFilter(const UString& aFilter, UStringView aName) {
    if (aFilter.empty()) return true;
    const UString ext = FilterExtension(aName);
    return !ext.empty() && aFilter.find(AsciiLowerCase(ext)) != UString::npos;
}

bool IsFolder(const UString& aPath) {
    std::error_code error;
    return fs::is_directory(PathOf(aPath), error);
}

TFolderFiles FolderFiles(const UString& aFolder, const UString& aFilter, bool aRecursive) {
    TFolderFiles result;
    std::vector<fs::path> folders{PathOf(aFolder)};
    while (!folders.empty()) {
        const fs::path folder = folders.back();
        folders.pop_back();
        std::error_code error;
        fs::directory_iterator it(folder, error), end;
        if (error) {
            result.unreadable.push_back(TextOf(folder) + u": " + Reason(error));
            continue;
        }
        std::vector<fs::path> subFolders;
        for (; it != end; it.increment(error)) {
            if (error) break;
            std::error_code kind;
            // Has its own error code, so that a failed look at one entry doesn't end the listing;
            // the entry then counts as a file.
            if (it->is_directory(kind)) {
                if (aRecursive) subFolders.push_back(it->path());
                continue;
            }
            // Files of any kind but folders: one that can't be read is reported when it is read.
            if (PassesFileFilter(aFilter, TextOf(it->path().filename())))
                result.files.push_back(TextOf(it->path()));
            else
                ++result.filteredOut;
        }
        if (error) result.unreadable.push_back(TextOf(folder) + u": " + Reason(error));
        // Pushed in descending order, because the stack is emptied from its back: of a and b, a is
        // listed first.
        std::sort(subFolders.begin(), subFolders.end(), std::greater<>());
        for (fs::path& f : subFolders) folders.push_back(std::move(f));
    }
    std::sort(result.files.begin(), result.files.end());
    return result;
}

} // namespace mirvan
