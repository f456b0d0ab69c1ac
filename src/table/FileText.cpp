#include "table/FileText.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

#include "model/LogFileInfo.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "util/ByteScan.h"
#include "util/Format.h"
#include "util/Parallel.h"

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
UString ReadError(const UString& aFileName, const UString& aReason) {
    return Format(u"Cannot read file \"%s\". %s", {aFileName, aReason});
}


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
    size_t capacity = 0;
    // With a watch the file is read in pieces that it is told of.
    const size_t piece = aWatch ? kWatchedPiece : size_t{1} << 30;
    uint64_t taken = 0, fileSize = 0;
    // The room of the text's block not read into yet (files are read on several threads at once).
    TMemoryClaim claim;
    const auto goOn = [&](size_t aGot) {
        taken += aGot;
        if (capacity > 0) claim.Set(capacity - std::min(capacity, r.size));
        if (!aWatch || aWatch(taken, fileSize)) return true;
        r.stopped = true;
        return false;
    };
    const auto stoppedResult = [&] {
        r.data = BigBytes();
        r.size = 0;
        r.error = ReadError(aFileName, u"Reading was stopped.");
    };
#ifdef _WIN32
    const UString& p = aFileName;
    // Others may read the file while it is read, but not write it. A log that its program holds
    // open for writing refuses that; it is then read beside its writer, as far as it is written.
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(p.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION)
        h = CreateFileW(reinterpret_cast<const wchar_t*>(p.c_str()), GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(p.c_str()));
        if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            r.error = OpenError(aFileName, u"It is a folder, not a file.");
        else
            r.error = OpenError(aFileName, SystemReason(static_cast<int>(code)));
        return r;
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        r.error = OpenError(aFileName, u"It is not a regular file.");
        return r;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info)) {
        r.identity = {info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
        // 100-nanosecond steps since 1601.
        const uint64_t written = (uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
        r.modified = static_cast<int64_t>(written / 10000000) - 11644473600;
    }
    LARGE_INTEGER size{};
    GetFileSizeEx(h, &size);
    fileSize = static_cast<uint64_t>(size.QuadPart);
    char start[kCompressionMarkBytes];
    DWORD peeked = 0;
    LARGE_INTEGER origin{};
    if (ReadFile(h, start, sizeof start, &peeked, nullptr) && SetFilePointerEx(h, origin, nullptr, FILE_BEGIN))
        r.compression = CompressionOf(std::string_view(start, peeked));
    if (r.compression != TCompression::None) {
        const uint64_t hint = DecompressedSizeHint(r.compression, fileSize, [&](uint64_t aOffset, char* aBuffer, size_t aMax) {
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(aOffset);
            at.OffsetHigh = static_cast<DWORD>(aOffset >> 32);
            DWORD got = 0;
            if (!ReadFile(h, aBuffer, static_cast<DWORD>(std::min<size_t>(aMax, 1u << 30)), &got, &at)) return size_t{0};
            return size_t{got};
        });
        SetFilePointerEx(h, origin, nullptr, FILE_BEGIN);
        TDecompressed text = Decompress(r.compression, aFileName, [&](char* aBuffer, size_t aMax, UString& aError) {
            DWORD got = 0;
            if (!ReadFile(h, aBuffer, static_cast<DWORD>(std::min<size_t>(aMax, 1u << 30)), &got, nullptr)) {
                aError = ReadError(aFileName, SystemReason(static_cast<int>(GetLastError())));
                return size_t{0};
            }
            if (!goOn(got)) aError = u"stopped";
            return size_t{got};
        }, SIZE_MAX, hint, TBombGuard::ForFile(fileSize));
        CloseHandle(h);
        r.data = std::move(text.data);
        r.size = text.size;
        r.error = std::move(text.error);
        r.facts = std::move(text.facts);
        if (r.stopped) stoppedResult();
        return r;
    }
    if (!Grow(r.data, capacity, 0, static_cast<size_t>(size.QuadPart) + kChunk)) {
        CloseHandle(h);
        r.error = ReadError(aFileName, u"Not enough memory to hold the file.");
        return r;
    }
    for (;;) {
        if (capacity - r.size < kChunk && !Grow(r.data, capacity, r.size, r.size + kChunk * 2)) {
            r.error = ReadError(aFileName, u"Not enough memory to hold the file.");
            break;
        }
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(capacity - r.size - 1, piece));
        if (!ReadFile(h, r.data.get() + r.size, want, &got, nullptr)) {
            r.error = ReadError(aFileName, SystemReason(static_cast<int>(GetLastError())));
            break;
        }
        if (got == 0) break;
        r.size += got;
        if (!goOn(got)) break;
    }
    CloseHandle(h);
    if (r.stopped) stoppedResult();
#else
    const std::string native = NativePath(aFileName);
    // Non-blocking, so that opening a named pipe cannot hang before it is refused.
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        r.error = OpenError(aFileName, SystemReason(errno));
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.error = OpenError(aFileName, SystemReason(errno));
        ::close(fd);
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.error = OpenError(aFileName, S_ISDIR(st.st_mode) ? u"It is a folder, not a file." : u"It is not a regular file.");
        ::close(fd);
        return r;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    r.identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    r.modified = static_cast<int64_t>(st.st_mtime);
    fileSize = static_cast<uint64_t>(st.st_size);
    char start[kCompressionMarkBytes];
    const ssize_t peeked = ::pread(fd, start, sizeof start, 0);
    r.compression = CompressionOf(std::string_view(start, peeked > 0 ? static_cast<size_t>(peeked) : 0));
    if (r.compression != TCompression::None) {
        const uint64_t hint = DecompressedSizeHint(r.compression, fileSize, [&](uint64_t aOffset, char* aBuffer, size_t aMax) {
            const ssize_t got = ::pread(fd, aBuffer, aMax, static_cast<off_t>(aOffset));
            return got > 0 ? static_cast<size_t>(got) : size_t{0};
        });
        TDecompressed text = Decompress(r.compression, aFileName, [&](char* aBuffer, size_t aMax, UString& aError) {
            for (;;) {
                const ssize_t got = ::read(fd, aBuffer, aMax);
                if (got >= 0) {
                    if (!goOn(static_cast<size_t>(got))) aError = u"stopped";
                    return static_cast<size_t>(got);
                }
                if (errno == EINTR) continue;
                aError = ReadError(aFileName, SystemReason(errno));
                return size_t{0};
            }
        }, SIZE_MAX, hint, TBombGuard::ForFile(fileSize));
        ::close(fd);
        r.data = std::move(text.data);
        r.size = text.size;
        r.error = std::move(text.error);
        r.facts = std::move(text.facts);
        if (r.stopped) stoppedResult();
        return r;
    }
    if (fileSize > SIZE_MAX - 2 * kChunk ||
        !Grow(r.data, capacity, 0, static_cast<size_t>(fileSize) + kChunk)) {
        r.error = NoMemoryError(aFileName, u"its text", fileSize);
        ::close(fd);
        return r;
    }
    for (;;) {
        if (capacity - r.size < kChunk && !Grow(r.data, capacity, r.size, r.size + kChunk * 2)) {
            // The file grew while it was read.
            r.error = NoMemoryError(aFileName, u"its text", r.size + kChunk * 2);
            break;
        }
        const ssize_t got = ::read(fd, r.data.get() + r.size, std::min<size_t>(capacity - r.size - 1, piece));
        if (got < 0) {
            if (errno == EINTR) continue;
            r.error = ReadError(aFileName, SystemReason(errno));
            break;
        }
        if (got == 0) break;
        r.size += static_cast<size_t>(got);
        if (!goOn(static_cast<size_t>(got))) break;
    }
    ::close(fd);
    if (r.stopped) stoppedResult();
#endif
    return r;
}

TTailRead ReadFileTail(const UString& aFileName, uint64_t aOffset, size_t aMax) {
    TTailRead r;
#ifdef _WIN32
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(aFileName.c_str()), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return r;
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER size{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) || !GetFileSizeEx(h, &size)) {
        CloseHandle(h);
        return r;
    }
    r.opened = true;
    r.identity = {info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    r.size = static_cast<uint64_t>(size.QuadPart);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(aOffset);
    if (r.size > aOffset && SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) {
        r.bytes.resize(static_cast<size_t>(std::min<uint64_t>(r.size - aOffset, aMax)));
        size_t done = 0;
        while (done < r.bytes.size()) {
            DWORD got = 0;
            const DWORD want = static_cast<DWORD>(std::min<size_t>(r.bytes.size() - done, 1u << 30));
            if (!ReadFile(h, r.bytes.data() + done, want, &got, nullptr) || got == 0) break;
            done += got;
        }
        r.bytes.resize(done);
    }
    CloseHandle(h);
#else
    const int fd = ::open(NativePath(aFileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return r;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return r;
    }
    r.opened = true;
    r.identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    r.size = static_cast<uint64_t>(st.st_size);
    if (r.size > aOffset) {
        r.bytes.resize(static_cast<size_t>(std::min<uint64_t>(r.size - aOffset, aMax)));
        size_t done = 0;
        while (done < r.bytes.size()) {
            const ssize_t got = ::pread(fd, r.bytes.data() + done, r.bytes.size() - done,
                                        static_cast<off_t>(aOffset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        r.bytes.resize(done);
    }
    ::close(fd);
#endif
    return r;
}

UString ReadFileError(const UString& aFileName, const UString& aReason) { return ReadError(aFileName, aReason); }

UString NoMemoryError(const UString& aFileName, const UString& aWhat, uint64_t aBytes) {
    const UString left = FromUtf8(MemorySizeText(AvailableMemory()));
    if (aBytes == 0)
        return ReadError(aFileName,
                         Format(u"Not enough memory for %s: %s are left.", {aWhat, left}));
    return ReadError(aFileName, Format(u"Not enough memory for %s: %s are needed, %s are left.",
                                       {aWhat, FromUtf8(MemorySizeText(aBytes)), left}));
}

TSplitResult SplitLines(char* aData, size_t& aSize, UChar aFileId, bool aComplete,
                        const TLineTypeList* aLineTypes, size_t aMemoryPerLine, bool aUtf8, TLineSink* aSink,
                        const TTextBytesByBlock* aFound) {
    TSplitResult result;
    // Where the first byte 0x1A ends the text, the first CR before it, and the line feeds: a large
    // text is looked through once, in parts side by side.
    size_t firstCr = SIZE_MAX;
    const size_t wholeSize = aSize;
    const unsigned scanParts = PartsForBytes(aSize);
    std::vector<size_t> lineFeedsAt(scanParts, 0);
    bool cut = !aComplete;
    if (aFound != nullptr && aFound->Whole() == aSize) {
        if (aFound->Found().eof != SIZE_MAX) {
            aSize = aFound->Found().eof;
            cut = true;
        }
        firstCr = aFound->Found().cr;
    } else {
        aFound = nullptr;
        std::vector<size_t> eofAt(scanParts, SIZE_MAX), crAt(scanParts, SIZE_MAX);
        ParallelRanges(aSize, scanParts, [&](unsigned part, size_t b, size_t e) {
            const TTextBytes found = ScanTextBytes(aData + b, aData + e);
            if (found.eof != SIZE_MAX) eofAt[part] = b + found.eof;
            if (found.cr != SIZE_MAX) crAt[part] = b + found.cr;
            lineFeedsAt[part] = found.lineFeeds;
        });
        const size_t firstEof = *std::min_element(eofAt.begin(), eofAt.end());
        if (firstEof != SIZE_MAX) {
            aSize = firstEof;
            cut = true;
        }
        firstCr = *std::min_element(crAt.begin(), crAt.end());
    }
    if (!aComplete) {
        size_t end = aSize;
        while (end > 0 && aData[end - 1] != '\n') --end;
        aSize = end;
    }
    aData[aSize] = '\n';
    const int typeCount = aLineTypes ? aLineTypes->NumberOfLineTypes() : 0;
    result.lineTypeCounts.assign(static_cast<size_t>(typeCount), 0);
    if (aSize == 0) return result;
    const bool hasCR = firstCr < aSize;

    // Parts that begin at line starts.
    const unsigned parts = PartsForBytes(aSize);
    std::vector<size_t> starts{0};
    for (unsigned k = 1; k < parts; ++k) {
        size_t p = std::max(aSize * k / parts, starts.back());
        const void* lf = std::memchr(aData + p, '\n', aSize - p);
        p = lf ? static_cast<const char*>(lf) - aData + 1 : aSize;
        starts.push_back(p);
    }
    starts.push_back(aSize);

    // Count the lines of each part first, so that every part writes its lines in place: a line for
    // each line feed, and the last line of the text without one.
    std::vector<size_t> partCount(parts, 0);
    const auto lastWithout = [&](size_t part) {
        const char* const b = aData + starts[part];
        const char* const e = aData + starts[part + 1];
        return e > b && e[-1] != '\n' ? 1u : 0u;
    };
    // The line feeds before each part's first line, where a look above counted them already.
    std::vector<size_t> before;
    if (!cut && aFound != nullptr && aSize == wholeSize) {
        before.assign(parts + 1, 0);
        for (unsigned k = 0; k < parts; ++k) before[k] = aFound->LineFeedsBefore(aData, starts[k]);
        before[parts] = aFound->Found().lineFeeds;
    } else if (!cut && parts == scanParts && aSize == wholeSize) {
        // The parts looked through above began at the same places the parts of lines begin near.
        before.assign(parts + 1, 0);
        size_t lineFeeds = 0;
        for (unsigned k = 0; k < parts; ++k) {
            const size_t from = aSize * k / parts;
            before[k] = lineFeeds + CountByte(aData + from, aData + std::max(from, starts[k]), '\n');
            lineFeeds += lineFeedsAt[k];
        }
        before[parts] = lineFeeds;
    }
    if (!before.empty()) {
        for (unsigned k = 0; k < parts; ++k) partCount[k] = before[k + 1] - before[k] + lastWithout(k);
    } else {
        ParallelRanges(parts, parts, [&](unsigned, size_t first, size_t last) {
            for (size_t part = first; part < last; ++part)
                partCount[part] = CountByte(aData + starts[part], aData + starts[part + 1], '\n') + lastWithout(part);
        });
    }
    std::vector<size_t> partFirst(parts + 1, 0);
    for (unsigned k = 0; k < parts; ++k) partFirst[k + 1] = partFirst[k] + partCount[k];
    if (partFirst[parts] > AvailableMemory() / std::max<size_t>(aMemoryPerLine, 1)) {
        result.linesWithoutRoom = partFirst[parts];
        return result;
    }
    result.lines.resize(partFirst[parts], TLine(aFileId, 0, aData));
    TLineSink* const sink = aSink != nullptr && !hasCR && aSink->Begin(aData, aSize, partFirst[parts]) ? aSink : nullptr;

    std::vector<std::vector<uint32_t>> partTypes(parts, std::vector<uint32_t>(static_cast<size_t>(typeCount), 0));
    ParallelRanges(parts, parts, [&](unsigned, size_t first, size_t last) {
        for (size_t part = first; part < last; ++part) {
            TLine* out = result.lines.data() + partFirst[part];
            char* p = aData + starts[part];
            char* const e = aData + starts[part + 1];
            auto no = static_cast<uint32_t>(partFirst[part]);
            const auto countType = [&](const char* aBegin, const char* aEnd) {
                const int t = aLineTypes->MatchBytes(std::string_view(aBegin, static_cast<size_t>(aEnd - aBegin)), aUtf8);
                if (t >= 0) ++partTypes[part][static_cast<size_t>(t)];
            };
            if (!hasCR) {
                char* start = p;
                // Block by block, so that the sink sees the lines of a block while it is in the cache.
                constexpr size_t kBlock = size_t{256} << 10;
                TLine* const lineList = result.lines.data();
                size_t given = partFirst[part];
                const char* lastEnd = nullptr;
                std::optional<TLineTypeScan> scan;
                if (typeCount > 0) scan.emplace(*aLineTypes, aUtf8, e);
                // The types of the lines of a block, for the sink.
                std::vector<int> blockTypes;
                const bool typesToSink = sink != nullptr && typeCount > 0;
                const auto typeOf = [&](const char* aBegin, const char* aEnd) {
                    const int t = scan->TypeOf(aBegin, aEnd);
                    if (t >= 0) ++partTypes[part][static_cast<size_t>(t)];
                    if (typesToSink) blockTypes.push_back(t);
                };
                for (char* b = p; b < e;) {
                    char* const blockEnd = static_cast<size_t>(e - b) > kBlock ? b + kBlock : e;
                    ForEachByte(b, blockEnd, '\n', [&](const char* lf) {
                        *out++ = TLine(aFileId, ++no, start);
                        if (typeCount > 0) typeOf(start, lf);
                        start = aData + (lf - aData) + 1;
                        lastEnd = lf;
                    });
                    b = blockEnd;
                    const auto made = static_cast<size_t>(out - lineList);
                    if (sink != nullptr && made > given) {
                        sink->Lines(lineList, given, made, lastEnd, typesToSink ? blockTypes.data() : nullptr);
                        given = made;
                        blockTypes.clear();
                    }
                }
                if (start < e) {
                    // The last line, without line end.
                    *out++ = TLine(aFileId, ++no, start);
                    if (typeCount > 0) typeOf(start, aData + aSize);
                    if (sink != nullptr)
                        sink->Lines(lineList, given, given + 1, aData + aSize, typesToSink ? blockTypes.data() : nullptr);
                }
                continue;
            }
            while (p < e) {
                char* lf = static_cast<char*>(std::memchr(p, '\n', static_cast<size_t>(e - p)));
                if (lf == nullptr) lf = aData + aSize;  // the last line, without line end
                char* end = lf;
                if (hasCR) {
                    if (end > p && end[-1] == '\r') *--end = '\n';
                    if (char* cr = static_cast<char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)))) {
                        char* w = cr;
                        for (char* r = cr + 1; r < end; ++r)
                            if (*r != '\r') *w++ = *r;
                        end = w;
                        *end = '\n';
                    }
                }
                *out++ = TLine(aFileId, ++no, p);
                if (typeCount > 0) countType(p, end);
                p = lf + 1;
            }
        }
    });
    for (unsigned part = 0; part < parts; ++part)
        for (int t = 0; t < typeCount; ++t)
            result.lineTypeCounts[static_cast<size_t>(t)] += partTypes[part][static_cast<size_t>(t)];
    return result;
}

} // namespace mirvan
