#include "files/CompressedText.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "files/FileRead.h"
#include "util/Format.h"

#ifdef MIRVAN_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif
#ifdef MIRVAN_ZLIB
#include <zlib.h>
#endif
#ifdef MIRVAN_BZIP2
#include <bzlib.h>
#endif
#ifdef MIRVAN_LZMA
#include <lzma.h>
#endif
#ifdef MIRVAN_ZSTD
// For ZSTD_d_stableOutBuffer; its use is checked when it is set, so a library without it only
// decodes through its window as before.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>
#endif

namespace mirvan {

TCompression CompressionOf(std::string_view aFirstBytes) {
    const auto starts = [&](std::string_view aMark) { return aFirstBytes.substr(0, aMark.size()) == aMark; };
    // gzip: its mark and the only method it has (deflate).
    if (starts(std::string_view("\x1F\x8B\x08", 3))) return TCompression::Gzip;
    // bzip2: "BZh", the block size (a digit 1 to 9), then the mark of a block or of the stream's
    // end. "BZh1" alone is text a log line may begin with.
    if (aFirstBytes.size() >= 10 && starts("BZh") && aFirstBytes[3] >= '1' && aFirstBytes[3] <= '9') {
        const std::string_view next = aFirstBytes.substr(4, 6);
        if (next == std::string_view("1AY&SY", 6) || next == std::string_view("\x17\x72\x45\x38\x50\x90", 6))
            return TCompression::Bzip2;
    }
    if (starts(std::string_view("\xFD" "7zXZ\0", 6))) return TCompression::Xz;
    if (starts(std::string_view("\x28\xB5\x2F\xFD", 4))) return TCompression::Zstd;
    return TCompression::None;
}

UString CompressionName(TCompression aKind) {
    switch (aKind) {
    case TCompression::Gzip: return u"gzip";
    case TCompression::Bzip2: return u"bzip2";
    case TCompression::Xz: return u"xz";
    case TCompression::Zstd: return u"zstd";
    case TCompression::None: break;
    }
    return u"";
}

bool CompressionBuiltIn(TCompression aKind) {
    switch (aKind) {
#if defined(MIRVAN_ISAL) || defined(MIRVAN_ZLIB)
    case TCompression::Gzip: return true;
#endif
#ifdef MIRVAN_BZIP2
    case TCompression::Bzip2: return true;
#endif
#ifdef MIRVAN_LZMA
    case TCompression::Xz: return true;
#endif
#ifdef MIRVAN_ZSTD
    case TCompression::Zstd: return true;
#endif
    default: break;
    }
    return false;
}

TCompression CompressionOfFile(const UString& aFileName) {
    const TTailRead start = ReadFileTail(aFileName, 0, kCompressionMarkBytes);
    return start.opened ? CompressionOf(start.bytes) : TCompression::None;
}

namespace {

std::atomic<bool> gGzipWithZlib{false};

} // namespace

void DecodeGzipWithZlib(bool aZlib) { gGzipWithZlib.store(aZlib, std::memory_order_relaxed); }

namespace {

// One format's decoder: it takes compressed bytes and gives text, one stream (a gzip member,
// a zstd frame) after the other.
class TDecoder {
public:
    enum class TState { Going, StreamEnd, Fault };
    virtual ~TDecoder() = default;
    // Decodes from aIn into aOut, moving both on. aFinish: no more input comes after aIn.
    virtual TState Step(const char*& aIn, size_t& aInLeft, char*& aOut, size_t& aOutLeft, bool aFinish) = 0;
    // Gets ready for the next stream.
    virtual void Restart() {}
    // What is wrong with the data after a Fault.
    UString fault;

protected:
    TState Corrupt(const UString& aWhat, const char* aDetail) {
        fault = Format(u"Corrupt %s data", {aWhat});
        if (aDetail && *aDetail) fault += u" (" + FromUtf8(aDetail) + u")";
        fault += u".";
        return TState::Fault;
    }
    TState NoMemory(const UString& aWhat) {
        fault = Format(u"Not enough memory to decompress its %s data.", {aWhat});
        return TState::Fault;
    }
};

// The room the text keeps after it before its block grows (see TTextBuffer::Room): while more is
// left, the block does not move.
constexpr size_t kLeastRoom = size_t{64} << 10;

// Chunks that the libraries take at once: their counts are 32 bits.
constexpr size_t kMaxStep = size_t{1} << 30;

// Points a library's stream (next_in, avail_in, next_out, avail_out, as zlib, libbz2 and liblzma
// name them) at the input and the room left, runs aCall, and moves past what it took and gave.
template <class Stream, class Call>
auto RunStep(Stream& aStream, const char*& aIn, size_t& aInLeft, char*& aOut, size_t& aOutLeft, Call&& aCall) {
    using TCount = decltype(aStream.avail_in);
    aStream.next_in = reinterpret_cast<decltype(aStream.next_in)>(const_cast<char*>(aIn));
    aStream.avail_in = static_cast<TCount>(std::min(aInLeft, kMaxStep));
    aStream.next_out = reinterpret_cast<decltype(aStream.next_out)>(aOut);
    aStream.avail_out = static_cast<TCount>(std::min(aOutLeft, kMaxStep));
    const size_t inBefore = aStream.avail_in, outBefore = aStream.avail_out;
    const auto rc = aCall();
    aIn += inBefore - aStream.avail_in;
    aInLeft -= inBefore - aStream.avail_in;
    aOut += outBefore - aStream.avail_out;
    aOutLeft -= outBefore - aStream.avail_out;
    return rc;
}

#ifdef MIRVAN_ISAL
// The header of a gzip member, taken byte by byte as the pieces of the file come: its fixed part,
// then the fields its flags announce (an extra field, a name, a comment, the header's own check).
class TGzipHeader {
public:
    enum class TState { More, Done, Fault };
    void Restart() { *this = TGzipHeader(); }
    // Takes header bytes from aIn on; Done once the header is whole (aIn then points after it).
    TState Take(const char*& aIn, size_t& aInLeft) {
        while (aInLeft > 0 && fPart != TPart::Done) {
            const auto byte = static_cast<unsigned char>(*aIn);
            if (fPart != TPart::Check) fCrc = crc32_gzip_refl(fCrc, &byte, 1);
            ++aIn;
            --aInLeft;
            switch (fPart) {
            case TPart::Fixed:
                fFixed[fTaken++] = byte;
                if (fTaken < sizeof fFixed) break;
                if (fFixed[0] != 0x1F || fFixed[1] != 0x8B) return Fault("incorrect header check");
                if (fFixed[2] != 8) return Fault("unknown compression method");
                if (fFixed[3] & 0xE0) return Fault("unknown header flags set");
                fTaken = 0;
                Next();
                break;
            case TPart::ExtraLength:
                fLeft |= size_t{byte} << (8 * fTaken);
                if (++fTaken < 2) break;
                fTaken = 0;
                Next();
                break;
            case TPart::Extra:
                if (--fLeft == 0) Next();
                break;
            case TPart::Name:
            case TPart::Comment:
                if (byte == 0) Next();
                break;
            case TPart::Check:
                fCheck |= uint32_t{byte} << (8 * fTaken);
                if (++fTaken < 2) break;
                if (fCheck != (fCrc & 0xFFFF)) return Fault("header crc mismatch");
                Next();
                break;
            case TPart::Done: break;
            }
        }
        return fPart == TPart::Done ? TState::Done : TState::More;
    }
    const char* fault = nullptr;

private:
    enum class TPart { Fixed, ExtraLength, Extra, Name, Comment, Check, Done };
    // Goes on to the next part that the flags announce.
    void Next() {
        const uint8_t flags = fFixed[3];
        for (;;) {
            fPart = static_cast<TPart>(static_cast<int>(fPart) + 1);
            if (fPart == TPart::ExtraLength && (flags & 0x04)) return;
            if (fPart == TPart::Extra && (flags & 0x04) && fLeft > 0) return;
            if (fPart == TPart::Name && (flags & 0x08)) return;
            if (fPart == TPart::Comment && (flags & 0x10)) return;
            if (fPart == TPart::Check && (flags & 0x02)) return;
            if (fPart == TPart::Done) return;
        }
    }
    TState Fault(const char* aWhat) {
        fault = aWhat;
        return TState::Fault;
    }
    TPart fPart = TPart::Fixed;
    uint8_t fFixed[10] = {};
    size_t fTaken = 0;
    size_t fLeft = 0;
    uint32_t fCrc = 0;
    uint32_t fCheck = 0;
};

// gzip by ISA-L's inflate, which decodes two to three times as fast as zlib's. The member's
// header is read here, as zlib reads it (ISA-L's own reading refuses a header that carries its
// check); ISA-L decodes the compressed data and checks the trailer after it.
class TIsalGzipDecoder final : public TDecoder {
public:
    TIsalGzipDecoder() : fState(new (std::nothrow) inflate_state) { Restart(); }
    TState Step(const char*& aIn, size_t& aInLeft, char*& aOut, size_t& aOutLeft, bool) override {
        if (!fState) return NoMemory(u"gzip");
        if (!fInData) {
            switch (fHeader.Take(aIn, aInLeft)) {
            case TGzipHeader::TState::More: return TState::Going;
            case TGzipHeader::TState::Fault: return Corrupt(u"gzip", fHeader.fault);
            case TGzipHeader::TState::Done: fInData = true; break;
            }
        }
        inflate_state& state = *fState;
        state.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(aIn));
        state.avail_in = static_cast<uint32_t>(std::min(aInLeft, kMaxStep));
        state.next_out = reinterpret_cast<uint8_t*>(aOut);
        state.avail_out = static_cast<uint32_t>(std::min(aOutLeft, kMaxStep));
        const uint32_t inBefore = state.avail_in, outBefore = state.avail_out;
        const int rc = isal_inflate(&state);
        // Some damaged data has ISA-L take a byte beyond the input it was given (Decompress
        // keeps room for that after its input): such a count is a fault, never a move.
        if (state.avail_in > inBefore || state.avail_out > outBefore) return Corrupt(u"gzip", nullptr);
        aIn += inBefore - state.avail_in;
        aInLeft -= inBefore - state.avail_in;
        aOut += outBefore - state.avail_out;
        aOutLeft -= outBefore - state.avail_out;
        switch (rc) {
        // The member ends once its trailer (the text's check and length) has been taken.
        case ISAL_DECOMP_OK: return fState->block_state == ISAL_BLOCK_FINISH ? TState::StreamEnd : TState::Going;
        case ISAL_INVALID_BLOCK: return Corrupt(u"gzip", "invalid block");
        case ISAL_INVALID_SYMBOL: return Corrupt(u"gzip", "invalid code");
        case ISAL_INVALID_LOOKBACK: return Corrupt(u"gzip", "invalid distance too far back");
        case ISAL_INCORRECT_CHECKSUM: return Corrupt(u"gzip", "incorrect data check");
        default: return Corrupt(u"gzip", nullptr);
        }
    }
    void Restart() override {
        if (!fState) return;
        fHeader.Restart();
        fInData = false;
        isal_inflate_init(fState.get());
        fState->crc_flag = ISAL_GZIP_NO_HDR_VER;
    }

private:
    std::unique_ptr<inflate_state> fState;
    TGzipHeader fHeader;
    bool fInData = false;
};
#endif

#ifdef MIRVAN_ZLIB
class TGzipDecoder final : public TDecoder {
public:
    TGzipDecoder() {
        // 16 + 15: gzip members only, with the largest window.
        fOk = inflateInit2(&fStream, 16 + MAX_WBITS) == Z_OK;
    }
    ~TGzipDecoder() override {
        if (fOk) inflateEnd(&fStream);
    }
    TState Step(const char*& aIn, size_t& aInLeft, char*& aOut, size_t& aOutLeft, bool) override {
        if (!fOk) return NoMemory(u"gzip");
        const int rc = RunStep(fStream, aIn, aInLeft, aOut, aOutLeft, [&] { return inflate(&fStream, Z_NO_FLUSH); });
        switch (rc) {
        case Z_STREAM_END: return TState::StreamEnd;
        case Z_OK:
        case Z_BUF_ERROR: return TState::Going;
        case Z_MEM_ERROR: return NoMemory(u"gzip");
        default: return Corrupt(u"gzip", fStream.msg);
        }
    }
    void Restart() override {
        if (fOk) inflateReset(&fStream);
    }

private:
    z_stream fStream{};
    bool fOk = false;
};
#endif

#ifdef MIRVAN_BZIP2
class TBzip2Decoder final : public TDecoder {
public:
    TBzip2Decoder() { Start(); }
    ~TBzip2Decoder() override { Stop(); }
    TState Step(const char*& aIn, size_t& aInLeft, char*& aOut, size_t& aOutLeft, bool) override {
        if (!fOk) return NoMemory(u"bzip2");
        const int rc = RunStep(fStream, aIn, aInLeft, aOut, aOutLeft, [&] { return BZ2_bzDecompress(&fStream); });
        switch (rc) {
        case BZ_STREAM_END: return TState::StreamEnd;
        case BZ_OK: return TState::Going;
        case BZ_MEM_ERROR: return NoMemory(u"bzip2");
        case BZ_DATA_ERROR_MAGIC: return Corrupt(u"bzip2", "no bzip2 stream");
        default: return Corrupt(u"bzip2", nullptr);
        }
    }
    void Restart() override {
        Stop();
        Start();
    }

private:
    void Start() {
        fStream = bz_stream{};
        fOk = BZ2_bzDecompressInit(&fStream, 0, 0) == BZ_OK;
    }
    void Stop() {
        if (fOk) BZ2_bzDecompressEnd(&fStream);
        fOk = false;
    }
    bz_stream fStream{};
    bool fOk = false;
};
#endif

#ifdef MIRVAN_LZMA
class TXzDecoder final : public TDecoder {
public:
    TXzDecoder() {
        // The decoder's own memory (its dictionary) is bounded as well: a quarter of what is left.
        const uint64_t memory = std::clamp<uint64_t>(AvailableMemory() / 4, uint64_t{16} << 20, uint64_t{2} << 30);
        fOk = lzma_stream_decoder(&fStream, memory, LZMA_CONCATENATED) == LZMA_OK;
    }
    ~TXzDecoder() override { lzma_end(&fStream); }
    TState Step(const char*& aIn, size_t& aInLeft, char*& aOut, size_t& aOutLeft, bool aFinish) override {
        if (!fOk) return NoMemory(u"xz");
        const lzma_ret rc = RunStep(fStream, aIn, aInLeft, aOut, aOutLeft,
                                    [&] { return lzma_code(&fStream, aFinish ? LZMA_FINISH : LZMA_RUN); });
        switch (rc) {
        case LZMA_STREAM_END: return TState::StreamEnd;
        case LZMA_OK:
        case LZMA_BUF_ERROR: return TState::Going;
        case LZMA_MEM_ERROR:
        case LZMA_MEMLIMIT_ERROR: return NoMemory(u"xz");
        case LZMA_FORMAT_ERROR: return Corrupt(u"xz", "no xz stream");
        case LZMA_OPTIONS_ERROR: return Corrupt(u"xz", "unsupported options");
        default: return Corrupt(u"xz", nullptr);
        }
    }

private:
    lzma_stream fStream = LZMA_STREAM_INIT;
    bool fOk = false;
};
#endif

#ifdef MIRVAN_ZSTD
class TZstdDecoder final : public TDecoder {
public:
    TZstdDecoder() : fContext(ZSTD_createDCtx()) {}
    ~TZstdDecoder() override { ZSTD_freeDCtx(fContext); }
    TState Step(const char*& aIn, size_t& aInLeft, char*& aOut, size_t& aOutLeft, bool) override {
        if (!fContext) return NoMemory(u"zstd");
        if (!fBegun) {
            fBegun = true;
            Begin(aIn, aInLeft, aOut, aOutLeft);
        }
        ZSTD_inBuffer in{aIn, aInLeft, 0};
        ZSTD_outBuffer out{aOut, aOutLeft, 0};
        if (fDirect) {
            // The text's block has not moved: the room after the frame's text kept it in place.
            if (aOut != static_cast<char*>(fOut.dst) + fOut.pos) return Corrupt(u"zstd", "the text moved");
            out = fOut;
        }
        const size_t outBefore = out.pos;
        const size_t rc = ZSTD_decompressStream(fContext, &out, &in);
        if (fDirect) fOut = out;
        aIn += in.pos;
        aInLeft -= in.pos;
        aOut += out.pos - outBefore;
        aOutLeft -= out.pos - outBefore;
        if (ZSTD_isError(rc)) {
            if (ZSTD_getErrorCode(rc) == ZSTD_error_memory_allocation) return NoMemory(u"zstd");
            return Corrupt(u"zstd", ZSTD_getErrorName(rc));
        }
        // 0: a frame is whole and all its text given out.
        return rc == 0 ? TState::StreamEnd : TState::Going;
    }
    void Restart() override {
        // A new frame: the decoder's parameters may be set again.
        if (fContext) ZSTD_DCtx_reset(fContext, ZSTD_reset_session_only);
        if (fDirect) ZSTD_DCtx_setParameter(fContext, ZSTD_d_stableOutBuffer, 0);
        fBegun = false;
        fDirect = false;
    }

private:
    // At a frame's start: a frame that states the length of its text, and whose text fits the
    // room with kLeastRoom to spare, is decoded straight into the text in place of through the
    // decoder's window and a copy. Its output is bounded by that length, so the text's block
    // keeps its place until the frame ends.
    void Begin(const char* aIn, size_t aInLeft, char* aOut, size_t aOutLeft) {
        const unsigned long long size = ZSTD_getFrameContentSize(aIn, aInLeft);
        if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR || size == 0 ||
            aOutLeft < kLeastRoom || size > aOutLeft - kLeastRoom)
            return;
        if (ZSTD_isError(ZSTD_DCtx_setParameter(fContext, ZSTD_d_stableOutBuffer, 1))) return;
        fDirect = true;
        fOut = ZSTD_outBuffer{aOut, static_cast<size_t>(size), 0};
    }
    ZSTD_DCtx* fContext;
    bool fBegun = false;
    bool fDirect = false;
    ZSTD_outBuffer fOut{};
};
#endif

std::unique_ptr<TDecoder> DecoderFor(TCompression aKind) {
    switch (aKind) {
#if defined(MIRVAN_ISAL) || defined(MIRVAN_ZLIB)
    case TCompression::Gzip:
#ifdef MIRVAN_ISAL
        if (!gGzipWithZlib.load(std::memory_order_relaxed)) return std::make_unique<TIsalGzipDecoder>();
#endif
#ifdef MIRVAN_ZLIB
        return std::make_unique<TGzipDecoder>();
#else
        return nullptr;
#endif
#endif
#ifdef MIRVAN_BZIP2
    case TCompression::Bzip2: return std::make_unique<TBzip2Decoder>();
#endif
#ifdef MIRVAN_LZMA
    case TCompression::Xz: return std::make_unique<TXzDecoder>();
#endif
#ifdef MIRVAN_ZSTD
    case TCompression::Zstd: return std::make_unique<TZstdDecoder>();
#endif
    default: break;
    }
    return nullptr;
}

// The text as it grows. Its block is taken at the hinted length when there is one, and grows
// in steps that grow with it, each only when the memory is left and the limit allows it. Where
// the system lets a block grow in place the text is not copied; the bytes after the text are
// not touched until they are written, so that room not yet used costs address space only (and
// is claimed, see TMemoryClaim).
class TTextBuffer {
public:
    TTextBuffer(size_t aLimit, uint64_t aHint) : fLimit(aLimit) {
        if (aHint == 0) return;
        // Room for the line feed after the text, and for the decoder to see the end coming; a
        // hint beyond the limit takes the limit, which a text that long reaches anyway.
        const size_t most = Most();
        size_t want = most;
        if (aHint < most && most - aHint > kLeast + 1) want = static_cast<size_t>(aHint) + kLeast + 1;
        if (want <= AvailableMemory()) Reserve(want);
    }
    // Makes room for more text; false when the text may not grow and no room is left.
    bool Room() {
        if (Free() >= kLeast) return true;
        size_t want = std::max(fCapacity + fCapacity / 2, fSize + kStep + 1);
        want = std::min(want, Most());
        // What the new block costs beyond the text: the unwritten room, or all of it when the
        // text is copied into it.
        const auto cost = [&](size_t aWant) { return BigBytes::ResizesInPlace(fCapacity, aWant) ? aWant - fSize : aWant; };
        const size_t available = AvailableMemory();
        const size_t unused = available == SIZE_MAX ? available : available + fClaim.Bytes();
        // The text never takes the last of the memory: the rest of the program (and the message
        // that refuses the text) still needs some after it. What stays free is an eighth of all
        // the text could have had (what it holds and what is free), so that it stays free however
        // many steps the text grows in.
        const size_t spare = std::min(std::max(unused, unused + fSize) / 8, kSpare);
        const size_t left = unused > spare ? unused - spare : 0;
        if (cost(want) > left) {
            want = BigBytes::ResizesInPlace(fCapacity, want) ? fSize + left : left;
            want = std::min(want, Most());
        }
        if (want > fCapacity) Reserve(want);
        if (Free() > 0) return true;
        fNeeded = std::max(fCapacity + fCapacity / 2, fSize + kStep + 1);
        return false;
    }
    const char* Data() const { return fData.get(); }
    char* Next() const { return fData.get() + fSize; }
    // The room after the text, but for the byte of the line feed.
    size_t Free() const { return fCapacity > fSize ? fCapacity - fSize - 1 : 0; }
    void Took(size_t aBytes) {
        fSize += aBytes;
        fClaim.Set(fCapacity - fSize);
    }
    size_t Size() const { return fSize; }
    // The block the text would have needed when Room refused.
    size_t Needed() const { return fNeeded; }
    bool AtLimit() const { return fLimit != SIZE_MAX && fCapacity >= fLimit + 1; }
    // The text, in a block that is not much longer than it.
    BigBytes Take() {
        if (!fData) fData = BigBytes(1);
        const size_t fit = fSize + 1;
        if (fCapacity - fit > std::max(kLeast, fSize / 16) &&
            (BigBytes::ResizesInPlace(fCapacity, fit) || fCapacity - fit > fSize / 2))
            fData.Resize(fit, fSize);
        fCapacity = 0;
        fClaim.Set(0);
        return std::move(fData);
    }

private:
    static constexpr size_t kLeast = kLeastRoom;
    static constexpr size_t kStep = size_t{4} << 20;
    static constexpr size_t kSpare = size_t{64} << 20;
    // The largest block: the text up to the limit and the line feed after it.
    size_t Most() const { return fLimit == SIZE_MAX ? SIZE_MAX : fLimit + 1; }
    void Reserve(size_t aWant) {
        bool done = false;
        if (fData) {
            done = fData.Resize(aWant, fSize);
        } else {
            fData = BigBytes(aWant);
            done = static_cast<bool>(fData);
        }
        if (!done) return;
        fCapacity = aWant;
        fClaim.Set(fCapacity - fSize);
    }
    size_t fLimit;
    BigBytes fData;
    size_t fCapacity = 0;
    size_t fSize = 0;
    size_t fNeeded = 0;
    TMemoryClaim fClaim;
};

constexpr size_t kInputChunk = size_t{1} << 20;
constexpr size_t kInputSlack = 64;
// The input a decoder is given at a time: the text it makes of it (a few times as much) is still
// in the cache when it is looked through.
constexpr size_t kStepInput = size_t{128} << 10;

uint32_t LittleEndian32(const unsigned char* aBytes) {
    return uint32_t{aBytes[0]} | uint32_t{aBytes[1]} << 8 | uint32_t{aBytes[2]} << 16 | uint32_t{aBytes[3]} << 24;
}

} // namespace

uint64_t DecompressedSizeHint(TCompression aKind, uint64_t aFileSize, const TByteReaderAt& aReadAt) {
    switch (aKind) {
    case TCompression::Gzip: {
        // The last member ends with the length of its text, modulo 2^32.
        unsigned char tail[4];
        if (aFileSize < 18 || aReadAt(aFileSize - 4, reinterpret_cast<char*>(tail), 4) != 4) return 0;
        return LittleEndian32(tail);
    }
    case TCompression::Zstd: {
#ifdef MIRVAN_ZSTD
        char header[18];  // the longest frame header
        const size_t got = aReadAt(0, header, sizeof header);
        const unsigned long long size = ZSTD_getFrameContentSize(header, got);
        if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR) return 0;
        return size;
#else
        return 0;
#endif
    }
    case TCompression::Xz: {
#ifdef MIRVAN_LZMA
        // The stream's footer tells the length of the index before it, which sums up the blocks.
        uint8_t footer[LZMA_STREAM_HEADER_SIZE];
        if (aFileSize < 2 * LZMA_STREAM_HEADER_SIZE ||
            aReadAt(aFileSize - sizeof footer, reinterpret_cast<char*>(footer), sizeof footer) != sizeof footer)
            return 0;
        lzma_stream_flags flags{};
        if (lzma_stream_footer_decode(&flags, footer) != LZMA_OK) return 0;
        const uint64_t indexSize = flags.backward_size;
        if (indexSize > (uint64_t{16} << 20) || indexSize + 2 * sizeof footer > aFileSize) return 0;
        std::vector<char> index(static_cast<size_t>(indexSize));
        if (aReadAt(aFileSize - sizeof footer - indexSize, index.data(), index.size()) != index.size()) return 0;
        lzma_index* decoded = nullptr;
        uint64_t memory = uint64_t{64} << 20;
        size_t at = 0;
        if (lzma_index_buffer_decode(&decoded, &memory, nullptr, reinterpret_cast<const uint8_t*>(index.data()), &at,
                                     index.size()) != LZMA_OK)
            return 0;
        const uint64_t size = lzma_index_uncompressed_size(decoded);
        lzma_index_end(decoded, nullptr);
        return size;
#else
        return 0;
#endif
    }
    case TCompression::Bzip2:
    case TCompression::None: break;
    }
    return 0;
}

TBombGuard TBombGuard::ForFile(uint64_t aPackedSize) {
    TBombGuard guard;
    const size_t available = AvailableMemory();
    guard.MemoryShare = available == SIZE_MAX ? SIZE_MAX : available / 2;
    guard.PackedSize = aPackedSize;
    return guard;
}

TDecompressed Decompress(TCompression aKind, const UString& aFileName, const TByteReader& aRead, size_t aLimit,
                         uint64_t aSizeHint, const TBombGuard& aGuard) {
    TDecompressed result;
    const UString name = CompressionName(aKind);
    std::unique_ptr<TDecoder> decoder = DecoderFor(aKind);
    if (!decoder) {
        result.error = ReadFileError(aFileName, Format(u"It is %s-compressed; %s-compressed files are not supported in this build.", {name, name}));
        return result;
    }
    const size_t limit = std::min(aLimit, aGuard.MemoryShare);
    TTextBuffer text(limit, aSizeHint);
    // The text is looked through piece by piece as it is made.
    TUtf8Look utf8;
    const auto look = [&](bool aLast) {
        utf8.Look(text.Data(), text.Size());
        result.facts.bytes.Look(text.Data(), text.Size(), aLast);
    };
    // Room after the input: a decoder may look a few bytes past it (ISA-L on damaged data).
    std::vector<char> input(kInputChunk + kInputSlack);
    const char* in = input.data();
    size_t inLeft = 0;
    bool atEnd = false;
    // Inside a stream: its end has not come yet.
    bool inStream = false;
    for (;;) {
        if (inLeft == 0 && !atEnd) {
            UString readError;
            const size_t got = aRead(input.data(), kInputChunk, readError);
            if (!readError.empty()) {
                result.error = std::move(readError);
                break;
            }
            in = input.data();
            inLeft = got;
            atEnd = got == 0;
        }
        if (!inStream) {
            // Between streams: nothing more, or bytes of zero that pad the file.
            while (inLeft > 0 && *in == 0) {
                ++in;
                --inLeft;
            }
            if (inLeft == 0) {
                if (atEnd) break;
                continue;
            }
        }
        if (!text.Room()) {
            if (!text.AtLimit())
                result.error = NoMemoryError(aFileName, u"its decompressed text", text.Needed());
            else if (limit == aLimit)
                result.error = ReadFileError(aFileName, Format(u"Its decompressed text is larger than %s: it is not read.",
                                                               {FromUtf8(MemorySizeText(aLimit))}));
            else
                result.error = ReadFileError(
                    aFileName, Format(u"Its decompressed text would take more than half of the memory that was free "
                                      u"when it was opened (%s): it is not read.",
                                      {FromUtf8(MemorySizeText(limit))}));
            result.data = BigBytes();
            return result;
        }
        char* out = text.Next();
        size_t outLeft = text.Free();
        const size_t inBefore = inLeft, outBefore = outLeft;
        size_t stepLeft = std::min(inLeft, kStepInput);
        const size_t stepBefore = stepLeft;
        const TDecoder::TState state = decoder->Step(in, stepLeft, out, outLeft, atEnd && stepLeft == inLeft);
        inLeft -= stepBefore - stepLeft;
        text.Took(outBefore - outLeft);
        if (aGuard.PackedSize > 0 && text.Size() > aGuard.BombLeast && text.Size() / aGuard.BombRatio > aGuard.PackedSize) {
            result.error = ReadFileError(
                aFileName, Format(u"Its decompressed text grows past %s, more than %s times the file's size: it is "
                                  u"taken for a decompression bomb and not read.",
                                  {FromUtf8(MemorySizeText(aGuard.BombLeast)), IntToStr(static_cast<int64_t>(aGuard.BombRatio))}));
            result.data = BigBytes();
            return result;
        }
        look(false);
        if (state == TDecoder::TState::Fault) {
            result.error = ReadFileError(aFileName, decoder->fault);
            break;
        }
        if (state == TDecoder::TState::StreamEnd) {
            // A stream ends once, after its last byte: an end that takes nothing is no progress.
            if (inLeft == inBefore && outLeft == outBefore && !inStream) {
                result.error = ReadFileError(aFileName, Format(u"Corrupt %s data.", {name}));
                break;
            }
            inStream = false;
            decoder->Restart();
            continue;
        }
        inStream = true;
        if (inLeft == inBefore && outLeft == outBefore && (inLeft > 0 || atEnd)) {
            // Nothing moved: with all the input given, the data ended inside a stream.
            result.error = ReadFileError(aFileName, Format(inLeft > 0 ? u"Corrupt %s data." : u"Unexpected end of %s data.", {name}));
            break;
        }
    }
    look(true);
    result.facts.utf8Kind = utf8.Kind(text.Data(), text.Size());
    result.facts.known = true;
    result.size = text.Size();
    result.data = text.Take();
    return result;
}

} // namespace mirvan
