// The decompression of gzip, bzip2, xz and zstd files on any bytes, taken in pieces of any
// size: every run ends with a text, a fault or a refusal, never a crash, and the text stays
// within its limit. The input is the compressed bytes; they are fed in pieces of one size.

#include <algorithm>
#include <cstring>

#include "FuzzSupport.h"
#include "files/CompressedText.h"

using namespace mirvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    if (aSize < 1) return 0;
    // The first byte: the size of the pieces; the rest the file.
    const size_t piece = size_t{aData[0]} * 37 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(aData) + 1, aSize - 1);
    const TCompression kind = CompressionOf(bytes);
    if (kind == TCompression::None) return 0;
    constexpr size_t kLimit = size_t{64} << 20;
    size_t at = 0;
    const TDecompressed text = Decompress(kind, u"fuzz", [&](char* aBuffer, size_t aMax, UString&) {
        const size_t n = std::min({aMax, piece, bytes.size() - at});
        std::memcpy(aBuffer, bytes.data() + at, n);
        at += n;
        return n;
    }, kLimit);
    FUZZ_CHECK(!text.data || text.size < text.data.capacity());
    FUZZ_CHECK(text.size <= kLimit);
    FUZZ_CHECK(text.data || !text.error.empty());
    // All input is taken unless a fault or the limit stopped it.
    FUZZ_CHECK(!text.error.empty() || at == bytes.size());
    return 0;
}
