/*
 * Writes a new file under a temporary name in the target's folder and renames it over the target
 * in Commit, with one implementation for Windows handles and one for POSIX descriptors. The order
 * is constructor, Write as often as needed, then Commit once. An error in creating, writing or
 * renaming goes through Fail, which removes the temporary file and throws. The destructor cleans
 * up in the same way and finds nothing left to do after a finished Commit.
 */
#include "platform/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Paths.h"
#include "util/Exception.h"
#include "util/Format.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace mirvan {

#ifdef _WIN32

TSafeFile::TSafeFile(const UString& aTarget) : fsTarget(aTarget) {
    for (unsigned k = 0; k < 1000 && fHandle == nullptr; ++k) {
        fsTemp = aTarget + u".tmp-" + FromUtf8(std::to_string(GetCurrentProcessId())) + u"-" +
                 FromUtf8(std::to_string(k));
        HANDLE h = CreateFileW(NativePath(fsTemp), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            fHandle = h;
            break;
        }
        // Only a name that is already taken leads to the next k; another error ends the search at
        // once.
        if (GetLastError() != ERROR_FILE_EXISTS) Fail(static_cast<int>(GetLastError()));
    }
    if (fHandle == nullptr) Fail(ERROR_FILE_EXISTS);
}

void TSafeFile::Write(std::string_view aBytes) {
    while (!aBytes.empty()) {
        // WriteFile takes a DWORD count, so 3 GiB go out in at least three calls.
        const DWORD part = static_cast<DWORD>(std::min<size_t>(aBytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(fHandle), aBytes.data(), part, &written, nullptr) || written == 0)
            Fail(static_cast<int>(GetLastError()));
        aBytes.remove_prefix(written);
        fuWritten += written;
    }
}

void TSafeFile::Commit() {
    if (!FlushFileBuffers(static_cast<HANDLE>(fHandle))) Fail(static_cast<int>(GetLastError()));
    // The handle was opened without sharing, so it must be closed before the rename.
    CloseHandle(static_cast<HANDLE>(fHandle));
    fHandle = nullptr;
    if (!MoveFileExW(NativePath(fsTemp), NativePath(fsTarget), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        Fail(static_cast<int>(GetLastError()));
    fsTemp.clear();
}

void TSafeFile::Discard() noexcept {
    if (fHandle != nullptr) CloseHandle(static_cast<HANDLE>(fHandle));
    fHandle = nullptr;
    if (!fsTemp.empty()) DeleteFileW(NativePath(fsTemp));
    fsTemp.clear();
}

void TSafeFile::Fail(int aError) {
    // Cleans up here because a constructor that throws gets no destructor call.
    Discard();
    throw EInOutError(Format(u"Cannot write file \"%s\". %s", {fsTarget, SystemReason(aError)}));
}

#else

TSafeFile::TSafeFile(const UString& aTarget) : fsTarget(aTarget) {
    fsTemp = NativePath(aTarget) + ".tmp-XXXXXX";
    fFd = ::mkostemp(fsTemp.data(), O_CLOEXEC);
    if (fFd < 0) {
        const int error = errno;
        // No file was made, so Discard must find no name to remove.
        fsTemp.clear();
        Fail(error);
    }
    // A file that is replaced keeps its permissions; a new one gets the usual ones.
    struct stat st {};
    // mkostemp makes the file with mode 0600, so the mode has to be set in both cases.
    if (::stat(NativePath(aTarget).c_str(), &st) == 0) {
        (void)::fchmod(fFd, st.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        (void)::fchmod(fFd, 0666 & ~mask);
    }
}

void TSafeFile::Write(std::string_view aBytes) {
    while (!aBytes.empty()) {
        const ssize_t n = ::write(fFd, aBytes.data(), aBytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail(n < 0 ? errno : ENOSPC);
        aBytes.remove_prefix(static_cast<size_t>(n));
        fuWritten += static_cast<uint64_t>(n);
    }
}

void TSafeFile::Commit() {
    if (::fsync(fFd) != 0) Fail(errno);
    // fFd is given up before the close, so that Discard cannot close the same number again if
    // close fails.
    const int fd = fFd;
    fFd = -1;
    if (::close(fd) != 0) Fail(errno);
    if (::rename(fsTemp.c_str(), NativePath(fsTarget).c_str()) != 0) Fail(errno);
    fsTemp.clear();
    // Syncing the folder makes the rename itself last through a crash. A failure here is not
    // reported, since the target is already complete.
    const std::string folder = NativePath(ExtractFilePath(fsTarget));
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

void TSafeFile::Discard() noexcept {
    if (fFd >= 0) ::close(fFd);
    fFd = -1;
    if (!fsTemp.empty()) ::unlink(fsTemp.c_str());
    fsTemp.clear();
}

void TSafeFile::Fail(int aError) {
    Discard();
    throw EInOutError(Format(u"Cannot write file \"%s\". %s", {fsTarget, SystemReason(aError)}));
}

#endif

TSafeFile::~TSafeFile() { Discard(); }

} // namespace mirvan
