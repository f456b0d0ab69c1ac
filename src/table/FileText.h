#pragma once
// A log file's text in memory and its division into lines.
//
// The text is kept in the file's bytes (a multi-byte code page and UTF-16 are turned into UTF-8,
// and a UTF-8 file's mark is dropped; see platform/TextEncoding.h). Lines end at
// LF or CR LF; a CR that no LF follows is dropped; a byte 0x1A ends the text. To let every line
// be a plain stretch of bytes that a line feed ends, the CR of a CR LF is overwritten with a line
// feed and a line with a lone CR is moved together in place; a line feed follows the last line.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/Line.h"
#include "platform/BigMemory.h"
#include "files/CompressedText.h"
#include "files/FileRead.h"
#include "util/UString.h"

namespace mirvan {

class TLineTypeList;
class TextCodec;

class TFileText {
public:
    TFileText(UChar aFileId, BigBytes aData, size_t aSize)
        : fFileId(aFileId), fData(std::move(aData)), fSize(aSize) {}

    UChar FileId() const { return fFileId; }
    const char* Data() const { return fData.get(); }
    size_t Size() const { return fSize; }

private:
    UChar fFileId;
    BigBytes fData;  // fSize bytes of text and a line feed
    size_t fSize;
};

struct TSplitResult {
    BigVector<TLine> lines;              // in line order, numbered from 1
    std::vector<uint32_t> lineTypeCounts; // per line type of the list
    size_t linesWithoutRoom = 0;          // the number of lines when they did not fit; then no lines
};

// What the line table needs for a line beside its text: the line's record, its references in the
// arrangement and in the line list, and while the lines are arranged its sort key (in place of
// the line list).
inline constexpr size_t kMemoryPerLine = sizeof(TLine) + 2 * sizeof(uint32_t) + sizeof(uint64_t);

// Looks at the lines while SplitLines makes them, each while its text is still in the cache:
// Begin once the text is final and the lines are counted (only for a text without CR, whose
// lines end where the next begins), then Lines for each run [aFirst, aLast) of lines made, from
// the parts of a large text side by side. In a run, the text of line i ends at the line feed
// before line i + 1 begins, and that of the run's last line at aEndOfLast (its line feed, or
// the end of the text). aTypes, where line types are counted, holds the type each line's text
// matched (-1: none), from aFirst on; else null.
class TLineSink {
public:
    virtual ~TLineSink() = default;
    // aText holds aSize bytes and a line feed after them. False: no lines are wanted.
    virtual bool Begin(const char* aText, size_t aSize, size_t aLines) = 0;
    virtual void Lines(TLine* aLines, size_t aFirst, size_t aLast, const char* aEndOfLast,
                       const int* aTypes) = 0;
};

// Prepares the bytes as described above and divides them into lines. With aComplete false (the
// read failed), a last line without line end is left out. aLineTypes may be null. When
// aMemoryPerLine for each line would not fit into the memory that is left, no line is made.
// aUtf8: the text is UTF-8 (of a UTF-8 or UTF-16 file), else in the 8-bit code page's form.
// aSink, when given, sees the lines as they are made (see TLineSink). aFound, when given, is what
// was found in all of the aSize bytes as they came: they are not looked through once more.
TSplitResult SplitLines(char* aData, size_t& aSize, UChar aFileId, bool aComplete,
                        const TLineTypeList* aLineTypes, size_t aMemoryPerLine = sizeof(TLine),
                        bool aUtf8 = false, TLineSink* aSink = nullptr,
                        const TTextBytesByBlock* aFound = nullptr);

} // namespace mirvan
