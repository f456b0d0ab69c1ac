/*
 * Keeps registry keys and values in one text file and makes each change a locked read, edit and
 * replacement of the whole file. OpenKey, for a key not yet there, and TFileKey::SetValue go
 * through ChangeFile, which parses the file into a TRegText, applies the caller's change and
 * writes the result only when it differs. Reads go through LoadText without a lock, which works
 * because ReplaceFile swaps in a finished file by rename. A TFileKey rereads the file on each
 * query, while a TFileKeyReadOnly answers from its own copy of the values.
 */
#include "platform/RegistryFile.h"

#ifndef _WIN32

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Paths.h"
#include "platform/RegistryText.h"
#include "platform/TextCase.h"

namespace mirvan {

namespace {

using std::chrono::milliseconds;

// Owns one file descriptor; a negative number means none. Copying is deleted because two owners
// would close the same descriptor twice.
class TFd {
public:
    explicit TFd(int aFd = -1) : fFd(aFd) {}
    ~TFd() { Close(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fFd; }
    bool Close() {
        if (fFd < 0) return true;
        const bool ok = ::close(fFd) == 0;
        // Cleared even when close fails, so the destructor doesn't close a number that may by then
        // belong to another file.
        fFd = -1;
        return ok;
    }

private:
    int fFd;
};

std::string FolderOf(const std::string& aPath) {
    const size_t slash = aPath.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return aPath.substr(0, slash);
}

enum EFileRead { frOk, frMissing, frFailed };

EFileRead ReadWholeFile(const std::string& aPath, std::string& aBytes) {
    TFd fd(::open(aPath.c_str(), O_RDONLY | O_CLOEXEC));
    // Only ENOENT counts as missing. Any other error must stay a failure, or ChangeFile would take
    // the file for absent and write a new one over it.
    if (fd.Get() < 0) return errno == ENOENT ? frMissing : frFailed;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return frFailed;
    aBytes.clear();
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
        if (n == 0) return frOk;
        if (n < 0) {
            if (errno == EINTR) continue;
            return frFailed;
        }
        aBytes.append(buf, static_cast<size_t>(n));
    }
}

bool WriteAll(int aFd, std::string_view aBytes) {
    while (!aBytes.empty()) {
        const ssize_t n = ::write(aFd, aBytes.data(), aBytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        aBytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The registry text of the file; a missing or unreadable text lists no keys. False when the file
// exists but cannot be read.
bool LoadText(const std::string& aPath, TRegText& aText) {
    std::string bytes;
    const EFileRead read = ReadWholeFile(aPath, bytes);
    if (read == frFailed) return false;
    if (read == frMissing)
        aText.Clear();
    else
        aText.Parse(bytes);
    return true;
}

// Makes missing parents first; the recursion ends at a folder that exists, or at "/" or ".", which
// are their own parents. EEXIST counts as success because another process may make the folder
// between stat and mkdir.
bool MakeFolders(const std::string& aFolder) {
    struct stat st {};
    if (::stat(aFolder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const std::string parent = FolderOf(aFolder);
    if (parent != aFolder && !MakeFolders(parent)) return false;
    return ::mkdir(aFolder.c_str(), 0700) == 0 || errno == EEXIST;
}

// The file a symbolic link points to, also when it doesn't exist yet, so that replacing the
// file keeps the link.
std::string ResolveLink(std::string aPath) {
    // The limit ends a circle of links.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(aPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return aPath;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(aPath.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return aPath;
        const std::string link(target, static_cast<size_t>(n));
        // A relative target counts from the link's own folder: /a/x.reg pointing to b/y.reg gives
        // /a/b/y.reg.
        aPath = link[0] == '/' ? link : FolderOf(aPath) + "/" + link;
    }
    return aPath;
}

class TFileLock {
public:
    bool Acquire(const std::string& aLockPath, milliseconds aWait) {
        fFd = ::open(aLockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fFd < 0) return false;
        const auto deadline = std::chrono::steady_clock::now() + aWait;
        for (;;) {
            // Tries without blocking and sleeps in between, because flock has no time limit of its
            // own. The lock is tried before the clock is checked, so a wait of 0 still makes one
            // attempt.
            if (::flock(fFd, LOCK_EX | LOCK_NB) == 0) return true;
            if (errno != EWOULDBLOCK && errno != EINTR) return false;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(milliseconds(5));
        }
    }
    ~TFileLock() {
        if (fFd >= 0) ::close(fFd);
    }

private:
    int fFd = -1;
};

bool WriteBackup(const std::string& aTarget, const std::string& aBytes) {
    for (int k = 1; k < 1000; ++k) {
        const std::string name = aTarget + ".broken" + (k == 1 ? "" : "." + std::to_string(k));
        // O_EXCL turns an existing copy into a reason to try the next name, so earlier copies
        // stay: .broken, then .broken.2, up to .broken.999.
        TFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd.Get() < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (WriteAll(fd.Get(), aBytes) && ::fsync(fd.Get()) == 0 && fd.Close()) return true;
        ::unlink(name.c_str());
        return false;
    }
    return false;
}

// Writes a new file beside the target and renames it over the target.
bool ReplaceFile(const std::string& aTarget, const std::string& aBytes) {
    std::string temp = aTarget + ".tmp-XXXXXX";
    // The temporary file lies in the target's folder because rename works only within one file
    // system.
    TFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.Get() < 0) return false;
    struct stat st {};
    bool ok = true;
    if (::stat(aTarget.c_str(), &st) == 0) ok = ::fchmod(fd.Get(), st.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd.Get(), aBytes) && ::fsync(fd.Get()) == 0;
    // Close stands first so that it runs even after an earlier step failed; its own error also
    // stops the rename.
    ok = fd.Close() && ok;
    ok = ok && ::rename(temp.c_str(), aTarget.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Flushing the folder helps the rename itself last through a crash. The new file is already in
    // place, so an error here doesn't fail the change.
    TFd folder(::open(FolderOf(aTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0) ::fsync(folder.Get());
    return true;
}

// One change of the file under its lock. aChange returns false when it cannot be made.
bool ChangeFile(const std::string& aFileName, milliseconds aLockWait,
                const std::function<bool(TRegText&)>& aChange) {
    if (aFileName.empty() || !MakeFolders(FolderOf(aFileName))) return false;
    // Links are resolved before locking, so writers that come through a link and writers that use
    // the real name share one lock file.
    const std::string target = ResolveLink(aFileName);
    if (target != aFileName && !MakeFolders(FolderOf(target))) return false;
    TFileLock lock;
    // The lock sits on a separate file because ReplaceFile gives the target a new inode, and a
    // lock on the old one would no longer keep others out. It is held until this function returns,
    // so it covers the rename.
    if (!lock.Acquire(target + ".lock", aLockWait)) return false;
    std::string bytes;
    const EFileRead read = ReadWholeFile(target, bytes);
    if (read == frFailed) return false;
    TRegText text;
    // A failed Parse leaves the text without keys, so the change then starts from an empty
    // registry.
    const bool readable = read == frMissing || text.Parse(bytes);
    if (!readable && !WriteBackup(target, bytes)) return false;
    // Compares serialised forms, not file bytes, so a file that differs only in layout or comments
    // isn't rewritten for nothing. For a missing or unreadable file this is empty, which no
    // serialised text is, so the file gets written.
    const std::string before = readable && read == frOk ? text.Serialize() : std::string();
    if (!aChange(text)) return false;
    std::string after = text.Serialize();
    if (after == before) return true;
    return ReplaceFile(target, after);
}

class TFileKeyReadOnly : public TRegistryKey {
public:
    explicit TFileKeyReadOnly(std::vector<TRegTextValue> aValues) : fValues(std::move(aValues)) {}

    ERegQuery QueryValue(const UString& aName, TRegValue& aValue) override {
        for (const TRegTextValue& v : fValues) {
            if (!SameTextIgnoringCase(v.Name, aName)) continue;
            aValue = v.Value;
            return rqFound;
        }
        return rqMissing;
    }

    bool SetValue(const UString&, const TRegValue&) override { return false; }

private:
    std::vector<TRegTextValue> fValues;
};

class TFileKey : public TRegistryKey {
public:
    TFileKey(std::string aFileName, milliseconds aLockWait, UString aFullPath)
        : fsFileName(std::move(aFileName)), fLockWait(aLockWait), fsFullPath(std::move(aFullPath)) {
    }

    ERegQuery QueryValue(const UString& aName, TRegValue& aValue) override {
        TRegText text;
        if (!LoadText(fsFileName, text)) return rqFailed;
        const TRegTextKey* key = text.FindKey(fsFullPath);
        const TRegTextValue* value = key != nullptr ? key->FindValue(aName) : nullptr;
        if (value == nullptr) return rqMissing;
        aValue = value->Value;
        return rqFound;
    }

    bool SetValue(const UString& aName, const TRegValue& aValue) override {
        if (!TRegText::ValidName(aName)) return false;
        return ChangeFile(fsFileName, fLockWait, [&](TRegText& text) {
            // Makes the key again if another writer removed it since OpenKey.
            TRegTextKey* key = text.CreateKey(fsFullPath);
            if (key == nullptr) return false;
            key->SetValue(aName, aValue);
            return true;
        });
    }

private:
    std::string fsFileName;
    milliseconds fLockWait;
    UString fsFullPath;
};

// A set and non-empty $HOME wins; otherwise the user database is asked. pw_dir points into buf, so
// it must be copied into the returned string before buf goes.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != 0) return home;
    std::string buf(16384, '\0');
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
        return found->pw_dir;
    return std::string();
}

} // namespace

TRegistryFile::TRegistryFile(UString aFileName, milliseconds aLockWait)
    : fsFileName(std::move(aFileName)), fLockWait(aLockWait) {}

UString TRegistryFile::DefaultFileName(const UString& aBaseKey) {
    const char* named = std::getenv(kFileVariable);
    if (named != nullptr && named[0] != 0) return FromUtf8(named);
    std::string folder;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        folder = config;
    } else {
        const std::string home = HomeFolder();
        if (home.empty()) return UString();
        folder = home + "/.config";
    }
    // Splits the key at its backslashes: "Software\A\B" ends as A and B, hence A/B.reg below the
    // folder. A slash within a part becomes an underscore, and "." and ".." are dropped, since
    // each would change which folder the path names.
    std::vector<UString> parts;
    size_t start = 0;
    while (start <= aBaseKey.size()) {
        size_t end = aBaseKey.find(u'\\', start);
        if (end == UString::npos) end = aBaseKey.size();
        UString part = aBaseKey.substr(start, end - start);
        for (UChar& c : part)
            if (c == u'/') c = u'_';
        if (!part.empty() && part != u"." && part != u"..") parts.push_back(std::move(part));
        start = end + 1;
    }
    // "Software" is dropped only when something follows it; alone it gives Software.reg.
    if (parts.size() > 1 && SameTextIgnoringCase(parts.front(), u"Software"))
        parts.erase(parts.begin());
    if (parts.empty()) return UString();
    UString path = FromUtf8(folder);
    for (const UString& part : parts)
        path += u"/" + part;
    return path + u".reg";
}

UString TRegistryFile::FullPath(const UString& aPath) {
    return u"HKEY_CURRENT_USER\\" + aPath;
}

std::unique_ptr<TRegistryKey> TRegistryFile::OpenKeyReadOnly(const UString& aPath) {
    if (fsFileName.empty() || !TRegText::ValidPath(aPath)) return nullptr;
    const UString path = FullPath(aPath);
    TRegText text;
    if (!LoadText(NativePath(fsFileName), text) || !text.KeyExists(path)) return nullptr;
    // A key may exist only through a subkey listed in the file. It then has no entry of its own
    // and opens with no values.
    const TRegTextKey* key = text.FindKey(path);
    return std::make_unique<TFileKeyReadOnly>(key != nullptr ? key->Values
                                                             : std::vector<TRegTextValue>());
}

std::unique_ptr<TRegistryKey> TRegistryFile::OpenKey(const UString& aPath) {
    if (fsFileName.empty() || !TRegText::ValidPath(aPath)) return nullptr;
    const std::string fileName = NativePath(fsFileName);
    const UString path = FullPath(aPath);
    TRegText text;
    // A key that is already there needs neither lock nor write. After a failed read this is false
    // too, and ChangeFile reads the file again and decides.
    const bool exists = LoadText(fileName, text) && text.KeyExists(path);
    if (!exists &&
        !ChangeFile(fileName, fLockWait, [&](TRegText& t) { return t.CreateKey(path) != nullptr; }))
        return nullptr;
    return std::make_unique<TFileKey>(fileName, fLockWait, path);
}

} // namespace mirvan

#endif
