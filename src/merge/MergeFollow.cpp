#include "merge/MergeFollow.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "table/FileText.h"
#include "table/LineTable.h"
#include "table/LogFile.h"
#include "table/ViewWriter.h"
#include "model/LogFileInfo.h"
#include "platform/CodePage.h"
#include "platform/TextEncoding.h"

#ifndef _WIN32
#include <poll.h>
#endif

namespace mirvan {

namespace {

volatile std::sig_atomic_t gStop = 0;

extern "C" void OnStopSignal(int) { gStop = 1; }

// How long to wait between two looks at the files, in steps that look for a signal.
constexpr auto kPollStep = std::chrono::milliseconds(50);
constexpr int kPollSteps = 5;
// The most bytes of one file taken in one look; more follow at once.
constexpr size_t kReadChunk = size_t{8} << 20;

struct TFollowed {
    const TLogFileInfo* file = nullptr;
    UChar id = 0;
    UString name;
    TFileIdentity identity;
    uint64_t offset = 0;   // the bytes read: taken as lines, or waiting in pending
    std::string pending;   // the start of a line whose line end has not arrived
    uint32_t lines = 0;    // the lines of the file so far
    bool ended = false;    // a byte 0x1A ended the text: nothing after it counts
    TFileEncoding encoding = TFileEncoding::Ansi;  // as the file was read at the start
    std::string units;     // of a UTF-16 file: bytes that do not make a character yet
};

// The byte-order mark of a file's encoding; empty for the 8-bit code page.
std::string_view MarkOf(TFileEncoding aEncoding) {
    switch (aEncoding) {
    case TFileEncoding::Utf8: return std::string_view("\xEF\xBB\xBF", 3);
    case TFileEncoding::Utf16Le: return std::string_view("\xFF\xFE", 2);
    case TFileEncoding::Utf16Be: return std::string_view("\xFE\xFF", 2);
    case TFileEncoding::Ansi: break;
    }
    return {};
}

// True when the reading end of the output has gone, though nothing was written to it.
bool OutputClosed([[maybe_unused]] std::FILE* aOut) {
#ifdef _WIN32
    return false;
#else
    pollfd p{::fileno(aOut), 0, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
#endif
}

void Note(const TMergeStreams& io, const UString& aText) {
    const std::string u = ToUtf8(u"mirvan-merge: " + aText + u"\n");
    std::fwrite(u.data(), 1, u.size(), io.err);
    std::fflush(io.err);
}

// Takes the new bytes of the file; writes the lines that are complete now. Returns true when
// the file has more bytes than were taken.
bool Look(TFollowed& f, const TLineTable& aTable, const TLineRules& aRules, const TViewFormat& aFormat,
          TUtf8Output& aOut, const TMergeStreams& io) {
    TTailRead tail = ReadFileTail(f.name, f.offset, f.ended ? 0 : kReadChunk);
    if (!tail.opened) return false;  // gone for now: it may come back
    if (const TTailChange change = TailChange(tail, f.identity, f.offset); change != TTailChange::Same) {
        Note(io, f.name + (change == TTailChange::Replaced ? u" was replaced" : u" was truncated") +
                     u"; reading it from its start");
        f.identity = tail.identity;
        f.offset = 0;
        f.pending.clear();
        f.units.clear();
        f.lines = 0;
        f.ended = false;
        tail = ReadFileTail(f.name, 0, kReadChunk);
        if (!tail.opened || tail.identity != f.identity) return false;  // the next look sees to it
    }
    if (f.ended) return false;
    std::string_view incoming = tail.bytes;
    // A file read from its start again: its mark is no text.
    if (f.offset == 0 && !MarkOf(f.encoding).empty() && incoming.substr(0, MarkOf(f.encoding).size()) == MarkOf(f.encoding))
        incoming.remove_prefix(MarkOf(f.encoding).size());
    f.offset += tail.bytes.size();
    const bool more = tail.bytes.size() == kReadChunk;
    if (f.encoding == TFileEncoding::Utf16Le || f.encoding == TFileEncoding::Utf16Be) {
        f.units += incoming;
        const size_t taken = AppendUtf16AsUtf8(f.units, f.encoding == TFileEncoding::Utf16Be, false, f.pending);
        f.units.erase(0, taken);
    } else {
        f.pending += incoming;
    }

    // Whole lines only, unless a byte 0x1A ends the text (the text is 8-bit or UTF-8 by now).
    const TTextEnds ends = TextEnds(f.pending, 0, TFileEncoding::Ansi);
    const size_t end = ends.ended ? ends.textEnd : ends.wholeEnd;
    if (ends.ended) f.ended = true;
    if (end == 0) {
        if (f.ended) f.pending.clear();
        return more;
    }
    std::string text = f.pending.substr(0, end);
    f.pending.erase(0, f.ended ? f.pending.size() : end);
    // The text of a UTF-16 file is UTF-8 already.
    const TFileEncoding encoding = f.encoding != TFileEncoding::Ansi ? TFileEncoding::Utf8 : TFileEncoding::Ansi;
    BigBytes data;
    size_t size = 0;
    const TSplitResult split =
        SplitNewLines(text, encoding, aTable.Model().Codec(), *f.file, nullptr, sizeof(TLine), data, size);
    for (const TLine& l : split.lines) {
        TLine line(f.id, f.lines + l.LineNo(), l.TextStart());
        aRules.Apply(line);
        if (aTable.IsShown(line)) WriteViewLine(aTable, aFormat, line, aOut);
    }
    f.lines += static_cast<uint32_t>(split.lines.size());
    return more;
}

} // namespace

void PrepareFollowing() {
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

int PrintFollowedLines(const TLineTable& aTable, const std::vector<const TLogFileInfo*>& aFiles, const TLineRules& aRules,
                       const TViewFormat& aFormat, TUtf8Output& aOut, const TMergeStreams& io) {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    std::vector<TFollowed> followed;
    for (const TLogFileInfo* file : aFiles) {
        TFileSource source;
        if (!aTable.FileSource(file->FileId(), source) || source.Compressed) continue;
        TFollowed f;
        f.file = file;
        f.id = file->FileId();
        f.name = file->FileName();
        f.identity = source.Identity;
        f.offset = source.Bytes;
        f.lines = source.Lines;
        f.encoding = source.Encoding;
        followed.push_back(std::move(f));
    }
    while (gStop == 0) {
        bool more = false;
        for (TFollowed& f : followed) more = Look(f, aTable, aRules, aFormat, aOut, io) || more;
        aOut.Flush();
        if (std::fflush(io.out) != 0 || std::ferror(io.out)) {
            const int error = errno;
            if (error == EPIPE) return 0;
            Note(io, u"cannot write the output: " + FromUtf8(std::strerror(error)));
            return 1;
        }
        if (OutputClosed(io.out)) return 0;
        for (int step = 0; !more && step < kPollSteps && gStop == 0; ++step) std::this_thread::sleep_for(kPollStep);
    }
    return 0;
}

} // namespace mirvan
