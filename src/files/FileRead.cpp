#include "files/FileRead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Paths.h"
#include "util/Format.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace mirvan {

namespace {

UString OpenError(const UString& aFileName, const UString& aReason) {
    return Format(u"Cannot open file \"%s\". %s", {aFileName, aReason});
}

// A regular file open for reading, beside the programs that write, rename or delete it; reads
// name the place they read from, so that a look elsewhere moves nothing.
class TOpenFile {
public:
    TOpenFile() = default;
    TOpenFile(const TOpenFile&) = delete;
    TOpenFile& operator=(const TOpenFile&) = delete;
    ~TOpenFile() { Close(); }

    // False, with the reason, when the file can't be opened or is no regular file (a folder, a
    // pipe, a device: reading them would not end, or give no log). Where the system lets a
    // reader keep others from writing (Windows), aAlone asks for that, unless the file's writer
    // holds it open already.
    bool Open(const UString& aName, UString& aReason, bool aAlone = false);
    TFileIdentity Identity() const { return fIdentity; }
    int64_t Modified() const { return fiModified; }
    uint64_t Size() const { return fiSize; }
    // Up to aMax bytes from aOffset on: their number, 0 at the end, -1 with the reason on a failure.
    int64_t ReadAt(uint64_t aOffset, char* aBuffer, size_t aMax, UString& aReason);

private:
    void Close();
#ifdef _WIN32
    HANDLE fHandle = INVALID_HANDLE_VALUE;
#else
    int fiFd = -1;
#endif
    TFileIdentity fIdentity;
    int64_t fiModified = 0;
    uint64_t fiSize = 0;
};

#ifdef _WIN32
bool TOpenFile::Open(const UString& aName, UString& aReason, bool aAlone) {
    const wchar_t* const path = NativePath(aName);
    // A log that its program holds open for writing refuses a reader alone; it is then read
    // beside its writer, as far as it is written.
    if (aAlone)
        fHandle = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!aAlone || (fHandle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION))
        fHandle = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (fHandle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        const DWORD attributes = GetFileAttributesW(path);
        if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            aReason = u"It is a folder, not a file.";
        else
            aReason = SystemReason(static_cast<int>(code));
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER size{};
    if (GetFileType(fHandle) != FILE_TYPE_DISK || !GetFileInformationByHandle(fHandle, &info) ||
        !GetFileSizeEx(fHandle, &size)) {
        Close();
        aReason = u"It is not a regular file.";
        return false;
    }
    fIdentity = {info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    // 100-nanosecond steps since 1601.
    const uint64_t written = (uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
    fiModified = static_cast<int64_t>(written / 10000000) - 11644473600;
    fiSize = static_cast<uint64_t>(size.QuadPart);
    return true;
}

int64_t TOpenFile::ReadAt(uint64_t aOffset, char* aBuffer, size_t aMax, UString& aReason) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(aOffset);
    at.OffsetHigh = static_cast<DWORD>(aOffset >> 32);
    DWORD got = 0;
    if (ReadFile(fHandle, aBuffer, static_cast<DWORD>(std::min<size_t>(aMax, 1u << 30)), &got, &at)) return got;
    const DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF) return 0;
    aReason = SystemReason(static_cast<int>(code));
    return -1;
}

void TOpenFile::Close() {
    if (fHandle != INVALID_HANDLE_VALUE) CloseHandle(fHandle);
    fHandle = INVALID_HANDLE_VALUE;
}
#else
bool TOpenFile::Open(const UString& aName, UString& aReason, bool) {
    // Non-blocking, so that opening a named pipe cannot hang before it is refused.
    fiFd = ::open(NativePath(aName).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fiFd < 0) {
        aReason = SystemReason(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fiFd, &st) != 0) {
        aReason = SystemReason(errno);
        Close();
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        aReason = S_ISDIR(st.st_mode) ? u"It is a folder, not a file." : u"It is not a regular file.";
        Close();
        return false;
    }
    ::fcntl(fiFd, F_SETFL, ::fcntl(fiFd, F_GETFL) & ~O_NONBLOCK);
    fIdentity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    fiModified = static_cast<int64_t>(st.st_mtime);
    fiSize = static_cast<uint64_t>(st.st_size);
    return true;
}

int64_t TOpenFile::ReadAt(uint64_t aOffset, char* aBuffer, size_t aMax, UString& aReason) {
    for (;;) {
        const ssize_t got = ::pread(fiFd, aBuffer, std::min<size_t>(aMax, size_t{1} << 30), static_cast<off_t>(aOffset));
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        aReason = SystemReason(errno);
        return -1;
    }
}

void TOpenFile::Close() {
    if (fiFd >= 0) ::close(fiFd);
    fiFd = -1;
}
#endif

// Grows a buffer to at least `want` bytes, keeping its first `used` bytes. Memory that is not
// left is not asked for: the system might grant it and end the process when it is filled.
bool Grow(BigBytes& data, size_t& capacity, size_t used, size_t want) {
    if (want <= capacity) return true;
    const size_t room = AvailableMemory();
    size_t next = std::max(want, capacity + capacity / 2);
    if (next > room) next = want;
    if (next > room) return false;
    BigBytes bigger(next);
    if (!bigger) return false;
    if (used) std::memcpy(bigger.get(), data.get(), used);
    data = std::move(bigger);
    capacity = next;
    return true;
}

constexpr size_t kChunk = 1 << 20;
constexpr size_t kWatchedPiece = size_t{16} << 20;

} // namespace

TReadResult ReadWholeFile(const UString& aFileName, const TReadWatch& aWatch) {
    TReadResult r;
    TOpenFile file;
    UString reason;
    // Others may read the file while it is read, but not write it where the system allows that.
    if (!file.Open(aFileName, reason, true)) {
        r.error = OpenError(aFileName, reason);
        return r;
    }
    r.identity = file.Identity();
    r.modified = file.Modified();
    const uint64_t fileSize = file.Size();
    uint64_t taken = 0;
    size_t capacity = 0;
    // The room of the text's block not read into yet (files are read on several threads at once).
    TMemoryClaim claim;
    const auto goOn = [&](size_t aGot) {
        taken += aGot;
        if (capacity > 0) claim.Set(capacity - std::min(capacity, r.size));
        if (!aWatch || aWatch(taken, fileSize)) return true;
        r.stopped = true;
        return false;
    };
    const auto stopped = [&] {
        r.data = BigBytes();
        r.size = 0;
        r.error = ReadFileError(aFileName, u"Reading was stopped.");
        return std::move(r);
    };

    char start[kCompressionMarkBytes];
    UString ignored;
    const int64_t peeked = file.ReadAt(0, start, sizeof start, ignored);
    r.compression = CompressionOf(std::string_view(start, peeked > 0 ? static_cast<size_t>(peeked) : 0));
    if (r.compression != TCompression::None) {
        const uint64_t hint = DecompressedSizeHint(r.compression, fileSize, [&](uint64_t aOffset, char* aBuffer, size_t aMax) {
            UString failure;
            const int64_t got = file.ReadAt(aOffset, aBuffer, aMax, failure);
            return got > 0 ? static_cast<size_t>(got) : size_t{0};
        });
        TDecompressed text = Decompress(r.compression, aFileName, [&](char* aBuffer, size_t aMax, UString& aError) {
            UString failure;
            const int64_t got = file.ReadAt(taken, aBuffer, aMax, failure);
            if (got < 0) {
                aError = ReadFileError(aFileName, failure);
                return size_t{0};
            }
            if (!goOn(static_cast<size_t>(got))) aError = u"stopped";
            return static_cast<size_t>(got);
        }, SIZE_MAX, hint, TBombGuard::ForFile(fileSize));
        r.data = std::move(text.data);
        r.size = text.size;
        r.error = std::move(text.error);
        r.facts = std::move(text.facts);
        return r.stopped ? stopped() : std::move(r);
    }

    // With a watch the file is read in pieces that it is told of.
    const size_t piece = aWatch ? kWatchedPiece : size_t{1} << 30;
    if (fileSize > SIZE_MAX - 2 * kChunk || !Grow(r.data, capacity, 0, static_cast<size_t>(fileSize) + kChunk)) {
        r.error = NoMemoryError(aFileName, u"its text", fileSize);
        return r;
    }
    for (;;) {
        if (capacity - r.size < kChunk && !Grow(r.data, capacity, r.size, r.size + kChunk * 2)) {
            // The file grew while it was read.
            r.error = NoMemoryError(aFileName, u"its text", r.size + kChunk * 2);
            break;
        }
        const int64_t got = file.ReadAt(r.size, r.data.get() + r.size, std::min(capacity - r.size - 1, piece), reason);
        if (got < 0) {
            r.error = ReadFileError(aFileName, reason);
            break;
        }
        if (got == 0) break;
        r.size += static_cast<size_t>(got);
        if (!goOn(static_cast<size_t>(got))) break;
    }
    return r.stopped ? stopped() : std::move(r);
}

TTailRead ReadFileTail(const UString& aFileName, uint64_t aOffset, size_t aMax) {
    TTailRead r;
    TOpenFile file;
    UString reason;
    if (!file.Open(aFileName, reason)) return r;
    r.opened = true;
    r.identity = file.Identity();
    r.size = file.Size();
    if (r.size <= aOffset) return r;
    r.bytes.resize(static_cast<size_t>(std::min<uint64_t>(r.size - aOffset, aMax)));
    size_t done = 0;
    while (done < r.bytes.size()) {
        const int64_t got = file.ReadAt(aOffset + done, r.bytes.data() + done, r.bytes.size() - done, reason);
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    r.bytes.resize(done);
    return r;
}

UString ReadFileError(const UString& aFileName, const UString& aReason) {
    return Format(u"Cannot read file \"%s\". %s", {aFileName, aReason});
}

UString NoMemoryError(const UString& aFileName, const UString& aWhat, uint64_t aBytes) {
    const UString left = FromUtf8(MemorySizeText(AvailableMemory()));
    if (aBytes == 0) return ReadFileError(aFileName, Format(u"Not enough memory for %s: %s are left.", {aWhat, left}));
    return ReadFileError(aFileName, Format(u"Not enough memory for %s: %s are needed, %s are left.",
                                           {aWhat, FromUtf8(MemorySizeText(aBytes)), left}));
}

} // namespace mirvan
