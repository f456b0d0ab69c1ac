#include "table/LogFile.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <string_view>

#include "model/LogFileInfo.h"
#include "platform/CodePage.h"
#include "table/LineSorter.h"
#include "util/ByteScan.h"
#include "util/Exception.h"
#include "util/Format.h"
#include "util/Parallel.h"

namespace mirvan {

TTailChange TailChange(const TTailRead& aTail, const TFileIdentity& aIdentity, uint64_t aBytesRead) {
    if (aTail.identity != aIdentity) return TTailChange::Replaced;
    if (aTail.size < aBytesRead) return TTailChange::Truncated;
    return TTailChange::Same;
}

TSplitResult SplitNewLines(std::string& aBytes, TFileEncoding aEncoding, const TextCodec& aCodec,
                           const TLogFileInfo& aFile, const TLineTypeList* aTypes, size_t aMemoryPerLine,
                           BigBytes& aData, size_t& aSize) {
    const bool utf8 = aEncoding != TFileEncoding::Ansi;
    ToTextInMemory(aBytes, aEncoding, aCodec);
    aData = BigBytes(aBytes.size() + 1);
    if (!aData) throw EInOutError(NoMemoryError(aFile.FileName(), u"the lines added to it", aBytes.size()));
    std::copy(aBytes.begin(), aBytes.end(), aData.get());
    aSize = aBytes.size();
    aBytes = std::string();
    return SplitLines(aData.get(), aSize, aFile.FileId(), true, aTypes, aMemoryPerLine, utf8);
}

namespace {
// The first line type whose text each level's canonical word holds (-1: none), and the first
// type that any level counts for (the number of types: none).
struct TTypesByLevel {
    int byLevel[kLevelCount];
    int first;
};
TTypesByLevel TypesByLevel(const TLineTypeList& aTypes) {
    const int types = aTypes.NumberOfLineTypes();
    TTypesByLevel found;
    found.first = types;
    for (int level = 0; level < kLevelCount; ++level) {
        found.byLevel[level] = -1;
        const std::string_view word = LevelWord(static_cast<ELevel>(level));
        const UString chars(word.begin(), word.end());
        for (int t = 0; t < types && !word.empty(); ++t) {
            const UString& criterion = aTypes.CriterionAt(t);
            if (!criterion.empty() && chars.find(criterion) != UString::npos) {
                found.byLevel[level] = t;
                found.first = std::min(found.first, t);
                break;
            }
        }
    }
    return found;
}

// With fields by layouts a line also counts for the first line type whose text its canonical level
// word holds, when that type comes before the one its text matched: "ERROR" counts logcat's "E".
// What one line changes in the counts goes into aChange (one entry per type). aByText: the type
// its text matched (-1: none), or kUnmatched; its text is matched only where its level counts
// for a type (most levels count for none).
constexpr int kUnmatched = -2;
template <class Text>
void CountTypeByLevel(const TTypesByLevel& aFound, const TLineTypeList& aTypes, bool aUtf8, ELevel aLevel,
                      Text&& aText, int aByText, int64_t* aChange) {
    const int t = aFound.byLevel[static_cast<size_t>(aLevel)];
    if (t < 0) return;
    if (aByText == kUnmatched) aByText = aTypes.MatchBytes(aText(), aUtf8);
    if (aByText >= 0 && aByText <= t) return;
    if (aByText >= 0) --aChange[aByText];
    ++aChange[t];
}

// The same for each of the lines, after they were made, into aCounts; aNoted: their levels are
// noted (otherwise the text is matched first, as that costs less than reading the level).
template <class Lines>
void CountTypesByLevel(const Lines& aLines, const TLogLayout& aLayout, const TLineTypeList& aTypes,
                       const TTypesByLevel& found, bool aUtf8, std::vector<uint32_t>& aCounts,
                       bool aNoted = false) {
    if (aLayout.kind == ELayout::None) return;
    const int types = aTypes.NumberOfLineTypes();
    if (found.first == types || aCounts.size() < static_cast<size_t>(types)) return;
    std::vector<int64_t> change(static_cast<size_t>(types), 0);
    for (const TLine& line : aLines) {
        const auto text = [&line] { return line.Text(); };
        if (aNoted) {
            CountTypeByLevel(found, aTypes, aUtf8, line.NotedLevel(), text, kUnmatched, change.data());
            continue;
        }
        const int byText = aTypes.MatchBytes(line.Text(), aUtf8);
        if (byText >= 0 && byText <= found.first) continue;
        CountTypeByLevel(found, aTypes, aUtf8, LineLevel(aLayout, line.Text()), text, byText, change.data());
    }
    for (size_t t = 0; t < change.size(); ++t) aCounts[t] = static_cast<uint32_t>(aCounts[t] + change[t]);
}
} // namespace

std::unique_ptr<TLogFile> TLogFile::Read(TLogFileInfo& aFile, bool aWholeLinesOnly, const TLogReading& aReading,
                                         std::vector<uint32_t>& aTypeCounts, UString& aError,
                                         const TReadWatch& aWatch) {
    TReadResult read = ReadWholeFile(aFile.FileName(), aWatch);
    // Line types that count lines by their levels want the levels as the lines are read.
    const TLineTypeList& types = aFile.LineTypes();
    const TTypesByLevel typesByLevel = TypesByLevel(types);
    TLogReading reading = aReading;
    const bool countByLevel = reading.AutoFields && typesByLevel.first < types.NumberOfLineTypes();
    reading.Levels = reading.Levels || countByLevel;
    if (read.stopped) throw ECancelled();
    if (!read.data) throw EInOutError(read.error);
    const bool complete = read.error.empty();
    // A compressed file's text was looked through as it was decompressed.
    const bool found = read.facts.known && read.facts.bytes.Whole() == read.size;
    TEncodingOfFile encoding =
        found ? DetectEncoding(std::string_view(read.data.get(), read.size), reading.Encoding, read.facts.utf8Kind)
              : DetectEncoding(std::string_view(read.data.get(), read.size), reading.Encoding);
    const bool utf16 = encoding.encoding == TFileEncoding::Utf16Le || encoding.encoding == TFileEncoding::Utf16Be;
    // Where the text and its whole lines end.
    TTextEnds ends = found && !utf16 && encoding.markSize == 0
        ? TextEndsAt(std::string_view(read.data.get(), read.size), read.facts.bytes.Found().eof)
        : TextEnds(std::string_view(read.data.get(), read.size), encoding.markSize, encoding.encoding);
    if (aWholeLinesOnly && complete && read.compression == TCompression::None) {
        // Only whole lines: up to the last line end before the end of the text (or a character 0x1A).
        read.size = ends.wholeEnd;
        ends = {read.size, read.size, false};
        // A line still being written may end inside a character: the whole lines decide between
        // the 8-bit code page and UTF-8. Whether the text is UTF-16 was decided on all of it, and
        // its line ends were found in that form.
        if (reading.Encoding == TEncodingSetting::Auto && !utf16) {
            const TEncodingOfFile whole =
                DetectEncoding(std::string_view(read.data.get(), read.size), reading.Encoding);
            if (whole.encoding != TFileEncoding::Utf16Le && whole.encoding != TFileEncoding::Utf16Be) {
                const TFileEncoding before = encoding.encoding;
                encoding = whole;
                if (encoding.encoding != before)
                    ends = TextEnds(std::string_view(read.data.get(), read.size), encoding.markSize, encoding.encoding);
            }
        }
    }
    const uint64_t bytesRead = read.size;
    auto file = std::make_unique<TLogFile>();
    file->id = aFile.FileId();
    {
        // Where reading on would start: after the last line end, unless a character 0x1A ended
        // the text.
        file->ended = ends.ended;
        file->followFrom = ends.ended ? bytesRead : ends.wholeEnd;
        file->lastOpen = !ends.ended && complete && ends.wholeEnd < ends.textEnd;
    }
    const bool utf8 = encoding.Utf8InMemory();
    const char* const decoded = read.data.get();
    const size_t decodedSize = read.size;
    if (!ToTextInMemory(read.data, read.size, encoding, complete, *reading.Codec))
        throw EInOutError(utf8 ? NoMemoryError(aFile.FileName(), u"its text", 0)
                               : u"Not enough memory for the text of \"" + aFile.FileName() + u"\".");
    try {
        // A time column keeps the time of each line (a line's level lies in its record).
        const size_t memoryPerLine = kMemoryPerLine + (reading.Times ? sizeof(TTimeValue) : 0);
        // The times and levels of a text without CR are read as its lines are made.
        struct TSink : TLineSink {
            TLogFile& file;
            const TLogReading& reading;
            const int64_t modified;
            // Where line types count by levels: what the levels change in their counts, found
            // as each line's level is read (in parts at once).
            const TLineTypeList* types = nullptr;
            const TTypesByLevel* typesByLevel = nullptr;
            bool utf8 = false;
            std::mutex changeLock;
            std::vector<int64_t> change;
            TSink(TLogFile& aLogFile, const TLogReading& aLogReading, int64_t aModified)
                : file(aLogFile), reading(aLogReading), modified(aModified) {}
            bool Begin(const char* aText, size_t aSize, size_t aLines) override {
                file.DecideTimesAndLevels(std::string_view(aText, aSize), modified, reading);
                began = true;
                const bool read = file.StartTimesAndLevels(aLines, reading);
                counts = types != nullptr && file.LevelsNoted();
                return read;
            }
            void Lines(TLine* aLines, size_t aFirst, size_t aLast, const char* aEndOfLast,
                       const int* aTypes) override {
                TLocalZone zone;
                std::vector<int64_t> changed(counts ? change.size() : 0, 0);
                for (size_t i = aFirst; i < aLast; ++i) {
                    const char* const start = aLines[i].TextStart();
                    const char* const end = i + 1 < aLast ? aLines[i + 1].TextStart() - 1 : aEndOfLast;
                    const std::string_view text(start, static_cast<size_t>(end - start));
                    file.ReadTimeAndLevel(aLines[i], i, text, zone);
                    if (counts)
                        CountTypeByLevel(*typesByLevel, *types, utf8, aLines[i].NotedLevel(),
                                         [text] { return text; }, aTypes ? aTypes[i - aFirst] : kUnmatched,
                                         changed.data());
                }
                if (!counts) return;
                const std::lock_guard<std::mutex> lock(changeLock);
                for (size_t t = 0; t < change.size(); ++t) change[t] += changed[t];
            }
            bool began = false;
            // The levels changed the counts as they were read.
            bool counts = false;
        } sink(*file, reading, read.modified);
        if (countByLevel) {
            sink.types = &types;
            sink.typesByLevel = &typesByLevel;
            sink.utf8 = utf8;
            sink.change.assign(static_cast<size_t>(types.NumberOfLineTypes()), 0);
        }
        TSplitResult split = SplitLines(read.data.get(), read.size, aFile.FileId(), complete, &aFile.LineTypes(),
                                        memoryPerLine, utf8, &sink,
                                        found && read.data.get() == decoded && read.size == decodedSize
                                            ? &read.facts.bytes
                                            : nullptr);
        if (split.linesWithoutRoom > 0)
            throw EInOutError(NoMemoryError(aFile.FileName(), Format(u"its %u lines", {split.linesWithoutRoom}),
                                            split.linesWithoutRoom * memoryPerLine));
        TextBlock block;
        block.text = std::make_unique<TFileText>(aFile.FileId(), std::move(read.data), read.size);
        block.end = block.text->Data() + block.text->Size();
        file->blocks.push_back(std::move(block));
        file->lines = std::move(split.lines);
        file->identity = read.identity;
        file->bytesRead = bytesRead;
        file->encoding = encoding.encoding;
        file->compressed = read.compression != TCompression::None;
        file->asciiSoFar = encoding.asciiOnly;
        if (!sink.began) {
            const TFileText& text = *file->blocks.front().text;
            file->DecideTimesAndLevels(std::string_view(text.Data(), text.Size()), read.modified, reading);
            file->ReadTimesAndLevels(reading);
        }
        file->EndTimes(reading);
        aTypeCounts = std::move(split.lineTypeCounts);
        if (sink.counts) {
            for (size_t t = 0; t < sink.change.size() && t < aTypeCounts.size(); ++t)
                aTypeCounts[t] = static_cast<uint32_t>(aTypeCounts[t] + sink.change[t]);
        } else {
            CountTypesByLevel(file->lines, file->layout, types, typesByLevel, utf8, aTypeCounts, file->LevelsNoted());
        }
    } catch (const std::bad_alloc&) {
        // The memory was there when it was counted, and was gone when it was asked for.
        throw EInOutError(NoMemoryError(aFile.FileName(), u"its lines", 0));
    }
    aError = std::move(read.error);
    return file;
}

TFileSource TLogFile::Source() const {
    TFileSource source;
    source.Identity = identity;
    source.Bytes = bytesRead;
    source.Lines = static_cast<uint32_t>(lines.size());
    source.Encoding = encoding;
    source.Compressed = compressed;
    return source;
}

TFollowStatus TLogFile::ReadAppended(const TLogFileInfo& aFile, const TextCodec& aCodec, TAppendedLines& aLines,
                                     size_t aMaxBytes) const {
    if (compressed) return TFollowStatus::Unchanged;
    TTailRead tail = ReadFileTail(aFile.FileName(), followFrom, ended ? 0 : aMaxBytes);
    if (!tail.opened) return TFollowStatus::Unreadable;
    switch (TailChange(tail, identity, bytesRead)) {
    case TTailChange::Replaced: return TFollowStatus::Replaced;
    case TTailChange::Truncated: return TFollowStatus::Truncated;
    case TTailChange::Same: break;
    }
    if (ended) return TFollowStatus::Unchanged;
    std::string& bytes = tail.bytes;
    const TTextEnds ends = TextEnds(bytes, 0, encoding);
    aLines.more = !ends.ended && bytes.size() == aMaxBytes && tail.size > followFrom + bytes.size();
    aLines.ended = ends.ended;
    // Whole lines only, but for a last one that a character 0x1A ends.
    const size_t end = ends.ended ? ends.textEnd : ends.wholeEnd;
    if (end == 0 && !ends.ended) return TFollowStatus::Unchanged;
    aLines.fileId = aFile.FileId();
    aLines.next = followFrom + end;
    bytes.resize(end);
    if (asciiSoFar) {
        // The file was taken for 8-bit text only for want of other bytes: as UTF-8 it is read anew.
        const int kind = Utf8Kind(bytes);
        if (kind > 0) return TFollowStatus::Recoded;
        aLines.ascii = kind == 0;
    }
    TSplitResult split =
        SplitNewLines(bytes, encoding, aCodec, aFile, &aFile.LineTypes(), kMemoryPerLine, aLines.data, aLines.size);
    if (split.linesWithoutRoom > 0)
        throw EInOutError(NoMemoryError(aFile.FileName(), Format(u"its %u added lines", {split.linesWithoutRoom}),
                                        split.linesWithoutRoom * kMemoryPerLine));
    aLines.lines = std::move(split.lines);
    aLines.lineTypeCounts = std::move(split.lineTypeCounts);
    CountTypesByLevel(aLines.lines, layout, aFile.LineTypes(), TypesByLevel(aFile.LineTypes()),
                      encoding != TFileEncoding::Ansi, aLines.lineTypeCounts);
    return TFollowStatus::Appended;
}

void TLogFile::Reserve(size_t aCount, const TLogReading& aReading) {
    const size_t count = lines.size();
    if (aCount > lines.capacity()) lines.reserve(std::max(aCount, count + count / 2));
    blocks.reserve(blocks.size() + 1);
    if (aReading.Times) times.reserve(aCount);
}

void TLogFile::TakeAppended(TAppendedLines&& aLines, bool aFirstDeleted, const TLogReading& aReading) {
    const size_t first = FirstAppended();
    if (lastOpen) {
        // The line read without its line end goes; it comes again whole.
        blocks.back().end = lines.back().TextStart();
        lines.pop_back();
    }
    for (const TLine& l : aLines.lines) lines.emplace_back(id, static_cast<uint32_t>(first + l.LineNo()), l.TextStart());
    if (aFirstDeleted) lines[first].MarkDeleted();
    const size_t count = lines.size();
    // The times and levels of the new lines, read as those of the file's first lines were.
    const bool withTimes = aReading.Times && timeReader;
    if (aReading.Times) {
        times.resize(std::min(times.size(), first));
        times.resize(count, 0);
    }
    if (levelsNoted || withTimes) {
        TLocalZone zone;
        for (size_t i = first; i < count; ++i) ReadTimeAndLevel(lines[i], i, lines[i].Text(), zone);
    }
    if (aReading.Times && aReading.Records) {
        // A line without a time stamp takes the time of its record, which may have begun before.
        TTimeValue current = first > 0 ? times[first - 1] : 0;
        for (size_t i = first; i < count; ++i) lines[i].SetInRecord(JoinsRecord(times[i], current));
    }
    TextBlock block;
    block.firstLine = first;
    block.text = std::make_unique<TFileText>(id, std::move(aLines.data), aLines.size);
    block.end = block.text->Data() + block.text->Size();
    blocks.push_back(std::move(block));
    followFrom = aLines.next;
    bytesRead = std::max(bytesRead, aLines.next);
    lastOpen = false;
    ended = aLines.ended;
    asciiSoFar = asciiSoFar && aLines.ascii;
}

namespace {
// A stamp lies near the start of its line: only so much of a line is looked at.
constexpr size_t kLook = 192;
} // namespace

void TLogFile::DecideTimesAndLevels(std::string_view aText, int64_t aModified, const TLogReading& aReading) {
    // The layout and the format of the stamps are decided from the lines of the file's first megabyte.
    const std::string_view first = aText.substr(0, std::min<size_t>(aText.size(), size_t{1} << 20));
    if (aReading.AutoFields) layout = DecideLayout(first);
    if (aReading.Times) {
        timeReader = std::make_unique<TTimeReader>(*aReading.TimePattern, aModified);
        // The time of a JSON or logfmt line is read from its key, never where a stamp stands: the
        // format of the stamps is not looked for (no stamp is found in such lines, after a
        // search through thousands of them).
        const bool keyed = IsKeyed(layout.kind);
        if (!keyed) timeReader->Decide(first);
    }
}

bool TLogFile::StartTimesAndLevels(size_t aLines, const TLogReading& aReading) {
    const bool withTimes = aReading.Times;
    if (withTimes) times.assign(aLines, 0);
    // Each line's level, noted once where rules or line types look at it, or where it comes
    // with the time: a JSON or logfmt line is parsed whole for either.
    const bool keyed = IsKeyed(layout.kind);
    levelsNoted = layout.kind != ELayout::None && (aReading.Levels || (keyed && withTimes));
    return levelsNoted || (withTimes && (keyed || timeReader->Family() != ETimeFamily::None));
}

void TLogFile::ReadTimeAndLevel(TLine& aLine, size_t aIndex, std::string_view aText, TLocalZone& aZone) {
    const bool keyed = IsKeyed(layout.kind);
    if (keyed) {
        // The time and the level stand under their keys anywhere in the line (the levels of such
        // a file are noted whenever its times are read).
        std::string_view value;
        const ELevel level = KeyedLevelAndTime(layout, aText, value);
        if (levelsNoted) aLine.NoteLevel(level);
        if (timeReader) times[aIndex] = value.empty() ? 0 : KeyedTime(value, *timeReader, aZone);
        return;
    }
    // Without levels to note the stamp is looked for near the start only.
    if (!levelsNoted) {
        times[aIndex] = timeReader->Read(aText.substr(0, kLook), aZone);
        return;
    }
    const bool stamped = timeReader && timeReader->Family() != ETimeFamily::None;
    if (stamped && aText.size() <= kLook) {
        // The layout takes the stamp where the time was read, unless that is elsewhere.
        TStampPlace place;
        times[aIndex] = timeReader->Read(aText, aZone, &place);
        aLine.NoteLevel(LineLevel(layout, aText, place));
        return;
    }
    if (stamped) times[aIndex] = timeReader->Read(aText.substr(0, kLook), aZone);
    aLine.NoteLevel(LineLevel(layout, aText));
}

void TLogFile::ReadTimesAndLevels(const TLogReading& aReading) {
    const size_t n = lines.size();
    if (!StartTimesAndLevels(n, aReading)) return;
    const char* const end = blocks.front().text->Data() + blocks.front().text->Size() + 1;
    const bool whole = levelsNoted;
    ParallelRanges(n, [&](unsigned, size_t b, size_t e) {
        TLocalZone zone;
        for (size_t i = b; i < e; ++i) {
            const char* const p = lines[i].TextStart();
            // Where only the stamp is looked for, the end of a long line is not looked for either.
            const size_t most = whole ? static_cast<size_t>(end - p) : std::min<size_t>(kLook, static_cast<size_t>(end - p));
            const char* const lf = FindByteNear(p, p + most, '\n');
            ReadTimeAndLevel(lines[i], i, std::string_view(p, lf ? static_cast<size_t>(lf - p) : most), zone);
        }
    });
}

bool TLogFile::NoteLevels() {
    if (levelsNoted || layout.kind == ELayout::None) return false;
    ParallelRanges(lines.size(), [&](unsigned, size_t b, size_t e) {
        for (size_t i = b; i < e; ++i) lines[i].NoteLevel(LineLevel(layout, lines[i].Text()));
    });
    levelsNoted = true;
    return true;
}

void TLogFile::EndTimes(const TLogReading& aReading) {
    if (!aReading.Times || !aReading.Records) return;
    // A line without a time stamp takes the time of its record's first line.
    TTimeValue current = 0;
    for (size_t i = 0; i < times.size(); ++i) lines[i].SetInRecord(JoinsRecord(times[i], current));
}

TTimeValue TLogFile::TimeOf(const TLine& aLine) const {
    const TLine* const first = lines.data();
    const std::less<const TLine*> before;
    if (!before(&aLine, first) && before(&aLine, first + lines.size()) && !times.empty())
        return times[static_cast<size_t>(&aLine - first)];
    if (!timeReader) return 0;
    TLocalZone zone;
    return ReadTime(aLine.Text(), zone);
}

TTimeValue TLogFile::ReadTime(std::string_view aLine, TLocalZone& aZone) const {
    if (!timeReader) return 0;
    if (IsKeyed(layout.kind)) {
        const std::string_view value = KeyedTimeText(layout, aLine);
        return value.empty() ? 0 : KeyedTime(value, *timeReader, aZone);
    }
    return timeReader->Read(aLine, aZone);
}

size_t TLogFile::RecordEnd(size_t aFirst) const {
    size_t e = aFirst + 1;
    while (e < lines.size() && lines[e].InRecord()) ++e;
    return e;
}

bool TLogFile::AnyLineLeft(size_t aFirst, size_t aEnd) const {
    for (size_t i = aFirst; i < aEnd; ++i)
        if (!lines[i].Deleted()) return true;
    return false;
}

} // namespace mirvan
