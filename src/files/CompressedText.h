#pragma once
// The text of a compressed log file: gzip, bzip2, xz and zstd, told by the file's first bytes.
// Several gzip members, bzip2 and xz streams or zstd frames one after the other (as `cat a.gz
// b.gz` makes them) are one text. The compressed bytes are taken piece by piece and only the
// text is kept; the text may grow only as far as the memory that is left (AvailableMemory) and
// a given limit allow, so that a small file that expands without end is refused before memory
// runs out. A fault in the compressed data keeps the text decompressed before it.
//
// Each format needs its library when the program is built; a format built without it is still
// recognised and refused with a message (MIRVAN_ZLIB, MIRVAN_BZIP2, MIRVAN_LZMA, MIRVAN_ZSTD).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/BigMemory.h"
#include "platform/TextEncoding.h"
#include "util/ByteScan.h"
#include "util/UString.h"

namespace mirvan {

enum class TCompression : uint8_t { None, Gzip, Bzip2, Xz, Zstd };

// How many of a file's first bytes tell its compression.
inline constexpr size_t kCompressionMarkBytes = 10;

// The compression that a file's first bytes show (None for text).
TCompression CompressionOf(std::string_view aFirstBytes);
// "gzip", "bzip2", "xz", "zstd".
UString CompressionName(TCompression aKind);
// Whether this build decompresses the format.
bool CompressionBuiltIn(TCompression aKind);
// The compression of a file, from its first bytes; None when it can't be read.
TCompression CompressionOfFile(const UString& aFileName);

// gzip is decoded by ISA-L where the build has it (MIRVAN_ISAL; two to three times as fast as
// zlib), else by zlib. With both built in, aZlib true has zlib decode the gzip files read from
// then on, as the other decoder's results are compared with it.
void DecodeGzipWithZlib(bool aZlib);

// Gives the next compressed bytes: up to aMax of them into aBuffer; their number, 0 at the end.
// On a failure it sets aError (a whole message) and gives 0.
using TByteReader = std::function<size_t(char* aBuffer, size_t aMax, UString& aError)>;

// What a text was found to hold as it came, each piece looked at while it was fresh in the
// cache, so that the whole text need not be read again from memory to find it.
struct TTextFacts {
    bool known = false;         // the whole text was looked through
    int utf8Kind = 0;           // Utf8Kind of the text
    TTextBytesByBlock bytes;    // its 0x1A, CR and line feeds
};

struct TDecompressed {
    BigBytes data;  // the text, with room for one more byte; null when the file was refused
    size_t size = 0;
    UString error;  // empty when the whole text was read
    TTextFacts facts;  // of the text that was kept
};

// Gives up to aMax bytes of the compressed file from aOffset on; their number, 0 on a failure.
using TByteReaderAt = std::function<size_t(uint64_t aOffset, char* aBuffer, size_t aMax)>;

// The length of the text that the file's own records announce, 0 when they tell none: gzip's
// length of its last member (modulo 4 GB), the content size of zstd's first frame, the sizes in
// the index of the last xz stream. Only a hint: a file of several members, streams or frames
// holds more, and a damaged or forged file may claim anything.
uint64_t DecompressedSizeHint(TCompression aKind, uint64_t aFileSize, const TByteReaderAt& aReadAt);

// What keeps a small file whose text is huge (a decompression bomb) from filling the memory: its
// text may take at most MemoryShare bytes (half the memory free when the file was opened), and
// one that grows past BombLeast and more than BombRatio times the compressed file's
// PackedSize is refused at once (real logs compress 5 to 50 times).
struct TBombGuard {
    size_t MemoryShare = SIZE_MAX;
    uint64_t PackedSize = 0;  // 0: not known
    uint64_t BombLeast = uint64_t{1} << 30;
    uint64_t BombRatio = 1000;
    // For a file of aPackedSize bytes opened now.
    static TBombGuard ForFile(uint64_t aPackedSize);
};

// Decompresses what aRead gives in the format aKind; aFileName names the file in messages. The
// text grows to aLimit bytes at most, and only while the memory is left and aGuard allows it: a
// larger text is refused (no data). A truncated or corrupt stream keeps the text before the
// fault; the error names the file and the fault ("Unexpected end of gzip data."). aSizeHint
// (see DecompressedSizeHint) lets the text's block be taken once at that length when the
// memory is left and the limit allows it; a text that turns out longer grows on from there,
// and the room a hint left unused is given back at the end.
TDecompressed Decompress(TCompression aKind, const UString& aFileName, const TByteReader& aRead,
                         size_t aLimit = SIZE_MAX, uint64_t aSizeHint = 0, const TBombGuard& aGuard = {});

} // namespace mirvan
