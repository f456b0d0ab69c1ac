#pragma once
// One line of one loaded log file. A line is a small record: it points at its text in the file's
// text buffer and produces any of its columns on demand (0 the line id, 1 the file id, 2 the
// line number in decimal, 3 and on the fields of the text, the last one also holding the rest of
// the line with its separators shown as the substitute).

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

#include "model/LineModel.h"
#include "util/UString.h"

namespace mirvan {

class THighlighting;

// The line feed that ends the text starting at p (one always follows line text in memory).
inline const char* FindLineEnd(const char* p) {
#if defined(__GLIBC__)
    return static_cast<const char*>(rawmemchr(p, '\n'));
#else
    while (*p != '\n') ++p;
    return p;
#endif
}

class TLine {
public:
    // aText points at the line's text in the in-memory form of its file; the text ends at the
    // first line feed, which must follow it.
    TLine(UChar aFileId, uint32_t aLineNo, const char* aText)
        : fText(aText), fHighlighting(nullptr), fLineNo(aLineNo), fFileId(aFileId), fFlags(0), fLevel(0) {}

    // The file id followed by the line number as eight upper-case hexadecimal digits.
    static UString LineId(UStringView aFileId, int64_t aLineNo);
    // The reverse of LineId: false (outputs untouched) unless the text has nine characters;
    // raises EMsg $030100 when the last eight are no hexadecimal number.
    static bool SplitLineId(const UString& aLineId, UChar& aFileId, int32_t& aLineNo);

    // True when aText occurs in at least one column; an empty text matches nothing.
    bool Find(const UString& aText) const;
    // The text of column aIndex; raises EMsg $030200 + index when there is no such column.
    UString GetCol(uint32_t aIndex) const;
    UString GetCol(uint32_t aIndex, const TLineModel& aModel) const;
    // The column's first aMaxChars characters, without decoding the rest of a long line.
    UString GetCol(uint32_t aIndex, const TLineModel& aModel, size_t aMaxChars) const;

    UChar FileId() const { return fFileId; }
    uint32_t LineNo() const { return fLineNo; }
    UString LineNoHex() const;
    THighlighting* Highlighting() const { return fHighlighting; }
    void SetHighlighting(THighlighting* h) { fHighlighting = h; }
    bool Filtered() const { return (fFlags & kFiltered) != 0; }
    void SetFiltered(bool b) { fFlags = static_cast<uint8_t>(b ? fFlags | kFiltered : fFlags & ~kFiltered); }
    // A line deleted from the view keeps its record until its file goes.
    bool Deleted() const { return (fFlags & kDeleted) != 0; }
    void MarkDeleted() { fFlags |= kDeleted; }
    // With records: the line has no time stamp of its own and belongs to the record above it.
    bool InRecord() const { return (fFlags & kInRecord) != 0; }
    void SetInRecord(bool b) { fFlags = static_cast<uint8_t>(b ? fFlags | kInRecord : fFlags & ~kInRecord); }
    // The canonical level noted for the line by its file's layout (see LevelOfLine).
    bool LevelNoted() const { return fLevel != 0; }
    ELevel NotedLevel() const { return static_cast<ELevel>(fLevel - 1); }
    void NoteLevel(ELevel aLevel) { fLevel = static_cast<uint8_t>(static_cast<uint8_t>(aLevel) + 1); }

    // The line's text in the in-memory form of its file (without the line end).
    std::string_view Text() const { return std::string_view(fText, FindLineEnd(fText) - fText); }
    const char* TextStart() const { return fText; }

private:
    const char* fText;
    THighlighting* fHighlighting;
    uint32_t fLineNo;
    UChar fFileId;
    static constexpr uint8_t kFiltered = 1, kDeleted = 2, kInRecord = 4;
    uint8_t fFlags;
    // The noted level plus one; 0 while none is noted.
    uint8_t fLevel;
};

// Every loaded line costs this much beside its text; keep it small.
static_assert(sizeof(TLine) == 24, "a line record must stay 24 bytes");

// The canonical level of the line by its file's layout; None unless the model finds the fields
// by layouts.
inline ELevel LevelOfLine(const TLine& aLine, const TLineModel& aModel) {
    if (!aModel.AutoFields()) return ELevel::None;
    if (aLine.LevelNoted()) return aLine.NotedLevel();
    return LineLevel(aModel.Layout(aLine.FileId()), aLine.Text());
}

// Writes the line id of (aFileId, aLineNo) into out[0..8].
void FormatLineId(UChar aFileId, uint32_t aLineNo, UChar* out);
// Writes the eight hexadecimal digits of aLineNo into out[0..7].
void FormatLineNoHex(uint32_t aLineNo, UChar* out);
// Writes aLineNo in decimal into out (at most 10 characters); returns the length.
int FormatDecimal(uint32_t aLineNo, UChar* out);

} // namespace mirvan
