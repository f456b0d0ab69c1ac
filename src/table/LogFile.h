#pragma once
// One loaded log file: the text of its lines in blocks (the text as it was read, then each
// stretch read on while the file is followed), its line records, the time of each line, and
// where reading on begins. It reads and decodes the file, reads on (appended lines; whether the
// file shrank or was replaced) and reads the times. The line table merges the files' lines; the
// references it gives them begin at the file's base.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/Line.h"
#include "model/LogLayout.h"
#include "model/TimeStamp.h"
#include "platform/BigMemory.h"
#include "platform/TextEncoding.h"
#include "table/FileText.h"
#include "util/UString.h"

namespace mirvan {

class TLogFileInfo;
class TLineTypeList;
class TextCodec;

// Lines that were appended to a loaded file since it was read, not yet in the table.
struct TAppendedLines {
    UChar fileId = 0;
    BigBytes data;  // their text in the in-memory form, with a line feed after it
    size_t size = 0;
    BigVector<TLine> lines;  // numbered from 1 within data
    std::vector<uint32_t> lineTypeCounts;
    // The first byte of the file after them.
    uint64_t next = 0;
    // A byte 0x1A ended the text: nothing after it counts.
    bool ended = false;
    // Their bytes are ASCII.
    bool ascii = true;
    // The file holds more bytes than were taken.
    bool more = false;
};

enum class TFollowStatus {
    Unchanged,   // no whole line was added
    Appended,    // lines were read
    Replaced,    // another file took its name: it must be read again whole
    Truncated,   // the file shrank: it must be read again whole
    Recoded,     // taken for 8-bit text, it turned out to be UTF-8: it must be read again whole
    Unreadable,  // the file can't be opened now
};

// Where a loaded file's lines came from.
struct TFileSource {
    TFileIdentity Identity;
    // The bytes of the file that its lines were made of, and their number.
    uint64_t Bytes = 0;
    uint32_t Lines = 0;
    // The encoding its text was read in.
    TFileEncoding Encoding = TFileEncoding::Ansi;
    // A compressed file does not grow: it is not read on.
    bool Compressed = false;
};

// What reading on found of the file that was read: still it, or another file under its name,
// or fewer bytes than were read of it.
enum class TTailChange { Same, Replaced, Truncated };
TTailChange TailChange(const TTailRead& aTail, const TFileIdentity& aIdentity, uint64_t aBytesRead);

// Turns whole lines of a file's bytes, read in aEncoding, into text in the in-memory form (in
// aData, aSize bytes and a line feed) and divides it into lines numbered from 1; aBytes is used
// up. Raises EInOutError naming the file when the memory is missing.
TSplitResult SplitNewLines(std::string& aBytes, TFileEncoding aEncoding, const TextCodec& aCodec,
                           const TLogFileInfo& aFile, const TLineTypeList* aTypes, size_t aMemoryPerLine,
                           BigBytes& aData, size_t& aSize);

// How the files of a table are read.
struct TLogReading {
    TEncodingSetting Encoding = TEncodingSetting::Auto;
    const TextCodec* Codec = nullptr;
    // The pattern of the time stamps, and whether the lines' times are read at all.
    const TTimePattern* TimePattern = nullptr;
    bool Times = false;
    // Lines without a time stamp belong to the record of the stamped line above them.
    bool Records = false;
    // Each file's lines are cut into fields by the layout found for it.
    bool AutoFields = false;
    // With fields by layouts: each line's level is noted as the lines are read (rules look at
    // the levels). Otherwise the levels are noted when first asked for (NoteLevels), unless the
    // file's line types look at them or its lines are JSON or logfmt, which are parsed whole for
    // their times anyway.
    bool Levels = false;
};

class TLogFile {
public:
    // A stretch of the file's text: the lines from firstLine up to the next block's first line.
    struct TextBlock {
        size_t firstLine = 0;
        std::unique_ptr<TFileText> text;
        // Where the text of the block's lines ends: the end of its text, or where a line began
        // that was read again whole into the next block.
        const char* end = nullptr;
    };
    // Reads the file whole and divides it into lines; reads their times when aReading asks for
    // them. aTypeCounts receives the count of each line type. With aWholeLinesOnly a last line
    // without line end is left out (it is still being written). Raises EInOutError naming the
    // file and the reason when nothing could be read or the memory is missing; when only part
    // of the file could be read, aError names the reason and the lines read stay. aWatch sees
    // the reading of the file's bytes; when it stops it, ECancelled is raised. It changes nothing
    // but what it returns, so that several files can be read at once.
    static std::unique_ptr<TLogFile> Read(TLogFileInfo& aFile, bool aWholeLinesOnly, const TLogReading& aReading,
                                          std::vector<uint32_t>& aTypeCounts, UString& aError,
                                          const TReadWatch& aWatch = {});

    TFileSource Source() const;
    // Reads the whole lines that were added to the end of the file since its lines were read, at
    // most about aMaxBytes of them; a last line that was read without its line end comes again
    // whole. Changes nothing.
    TFollowStatus ReadAppended(const TLogFileInfo& aFile, const TextCodec& aCodec, TAppendedLines& aLines,
                               size_t aMaxBytes) const;
    // Whether taking these lines moves the line records in memory.
    bool AppendMovesLines(const TAppendedLines& aLines) const {
        return !aLines.lines.empty() && lines.size() + aLines.lines.size() > lines.capacity();
    }
    // The first line that appended lines take: the last one when it was read without its line end.
    size_t FirstAppended() const { return lastOpen ? lines.size() - 1 : lines.size(); }
    // Makes room for aCount lines (and their times); raises std::bad_alloc.
    void Reserve(size_t aCount, const TLogReading& aReading);
    // Takes the appended lines from FirstAppended() on (see TLineTable::Append); with
    // aFirstDeleted the first of them stays deleted. Its text becomes a block of its own.
    void TakeAppended(TAppendedLines&& aLines, bool aFirstDeleted, const TLogReading& aReading);
    // Only the end of the text arrived.
    void TakeEnd(const TAppendedLines& aLines) { ended = ended || aLines.ended; }

    // Notes the level of each line, unless they are noted or the file has no layout; false
    // when nothing changed. Without the memory for them they stay unnoted: a line's level is
    // then read from the line whenever it is asked for.
    bool NoteLevels();
    bool LevelsNoted() const { return levelsNoted; }

    // The time of one of the file's lines (0: none); a line that is not in the file (one that
    // arrived later) is read in the file's format.
    TTimeValue TimeOf(const TLine& aLine) const;
    // With records: past the last line of the record that begins at line aFirst.
    size_t RecordEnd(size_t aFirst) const;
    // Whether a line of [aFirst, aEnd) is left (not deleted).
    bool AnyLineLeft(size_t aFirst, size_t aEnd) const;
    // With records: whether a line whose stamp has the time aTime (0: none) belongs to the
    // record above it, whose time is aCurrent (0: no stamped line came yet). A stamp begins a
    // record anew; a line without one after a stamped line takes its record's time.
    static bool JoinsRecord(TTimeValue& aTime, TTimeValue& aCurrent) {
        if (aTime != 0) {
            aCurrent = aTime;
            return false;
        }
        aTime = aCurrent;
        return aCurrent != 0;
    }

    UChar id = 0;
    // The text as read, then the lines appended while the file was followed.
    std::vector<TextBlock> blocks;
    BigVector<TLine> lines;
    // With a time column or records: the time of each line (that of its record for a line in a
    // record, see TLine::InRecord), and how the file's stamps are read.
    BigVector<TTimeValue> times;
    std::unique_ptr<TTimeReader> timeReader;
    // With fields by layouts: the file's layout, decided from its first lines (the lines' levels,
    // once noted, are kept in their records: see NoteLevels).
    TLogLayout layout;
    TFileIdentity identity;
    uint64_t bytesRead = 0;
    // The first byte of the file that no whole line holds: where reading on starts.
    uint64_t followFrom = 0;
    // The last line was read without its line end; it begins at followFrom.
    bool lastOpen = false;
    // A byte 0x1A ended the text.
    bool ended = false;
    TFileEncoding encoding = TFileEncoding::Ansi;
    // The file is compressed: it is read whole and not read on.
    bool compressed = false;
    // Taken for the 8-bit code page since its bytes were ASCII: added bytes may make it UTF-8.
    bool asciiSoFar = false;
    // The reference of the first line in the table; the others follow.
    uint32_t base = 0;

private:
    // Every line has its level noted (TLine::NotedLevel).
    bool levelsNoted = false;
    // Decides the file's layout (with fields by layouts) and the format of its stamps (when
    // aReading asks for times) from the first lines of its text.
    void DecideTimesAndLevels(std::string_view aText, int64_t aModified, const TLogReading& aReading);
    // Makes room for the times and levels of aLines lines; false when no line needs to be read
    // for them.
    bool StartTimesAndLevels(size_t aLines, const TLogReading& aReading);
    // Reads the time and the level of aLine, the line at aIndex, whose text (without line end)
    // is aText: each line once for both, while it is at hand.
    void ReadTimeAndLevel(TLine& aLine, size_t aIndex, std::string_view aText, TLocalZone& aZone);
    // Reads the time of each line when aReading asks for times, and its level when the levels
    // are noted as the lines are read (after DecideTimesAndLevels).
    void ReadTimesAndLevels(const TLogReading& aReading);
    // With records, a line without a stamp takes its record's time.
    void EndTimes(const TLogReading& aReading);
    // The time of a line's stamp: where the layout keeps it under a key (JSON, logfmt), there;
    // otherwise as the reader finds it.
    TTimeValue ReadTime(std::string_view aLine, TLocalZone& aZone) const;
};

} // namespace mirvan
