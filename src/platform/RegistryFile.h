#pragma once
// The current user's registry where Windows has none: one file in the text format of a registry
// export (RegistryText.h), with the same key paths below HKEY_CURRENT_USER, value names, types
// and bytes as on Windows, so that the user can read it and carry it to another machine.
//
// Where: $MIRVAN_REGISTRY_FILE when set; otherwise in $XDG_CONFIG_HOME (when unset or not
// absolute, ~/.config) a folder named after the company's part of the base key and a file
// named after its last part: "Software\Quorvel Software Design\Mirvan001" lives in
// ~/.config/Quorvel Software Design/Mirvan001.reg.
//
// Reading takes a snapshot of the file without locking: it is always replaced as a whole. A key
// opened for reading keeps the values it had when it was opened. A file that is no registry
// text reads as if it listed no keys; a file that cannot be read opens no key.
//
// Every write (creating a key, setting a value) is one change of the file on its own: under an
// exclusive lock (flock on the file's name plus ".lock", which stays beside it; a writer waits
// for it at most the lock wait), it reads the current file, changes the one key or value, writes
// the result to a new file in the same folder, flushes it and renames it over the old one. So a
// crash leaves the old or the new file whole, and writers in several processes never lose each
// other's values. A write that changes nothing leaves the file alone. A file that is no registry
// text is first kept beside as name.broken (or name.broken.2 and so on) and then replaced; when
// it cannot be read, or the copy cannot be made, the write fails and the file stays. A symbolic
// link to the file is followed, not replaced. New folders are made for the owner alone; a new
// file gets the permissions 0600, a replaced file keeps its own.

#ifndef _WIN32

#include <chrono>

#include "platform/Registry.h"

namespace mirvan {

class TRegistryFile : public TRegistry {
public:
    static constexpr const char* kFileVariable = "MIRVAN_REGISTRY_FILE";
    static constexpr std::chrono::milliseconds kDefaultLockWait{5000};

    explicit TRegistryFile(UString aFileName,
                           std::chrono::milliseconds aLockWait = kDefaultLockWait);

    // The file for the base key by the rules above; empty when there is no home folder.
    static UString DefaultFileName(const UString& aBaseKey);

    const UString& FileName() const { return fsFileName; }

    std::unique_ptr<TRegistryKey> OpenKeyReadOnly(const UString& aPath) override;
    std::unique_ptr<TRegistryKey> OpenKey(const UString& aPath) override;

    // The full path in the file of a key below HKEY_CURRENT_USER.
    static UString FullPath(const UString& aPath);

private:
    UString fsFileName;
    std::chrono::milliseconds fLockWait;
};

} // namespace mirvan

#endif
