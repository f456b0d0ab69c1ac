#pragma once
// Ordering lines by their sort keys: the texts of the first sort columns in turn and then the line
// id, compared with the user's collation, ignoring case.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <string_view>
#include <vector>

#include "model/Line.h"
#include "model/LineModel.h"
#include "model/TimeStamp.h"
#include "platform/BigMemory.h"
#include "platform/Collation.h"

namespace mirvan {

// The time of a line in the time column (0: none).
class ILineTimes {
public:
    virtual ~ILineTimes() = default;
    virtual TTimeValue TimeOf(const TLine& aLine) const = 0;
};

// Where a walk over the characters of a key stands: in sort column `column` (the line id that
// ends every key counts as the column after the last), at the character of the line's text that
// begins at byte `byte` (kColumnStart: at the column's first character), `skip` primary weights
// into what that character, or the substitute of a separator there, weighs. toTextEnd tells that
// the walk goes on past the field into the rest of the line (the last column, more fields
// following; with a one-byte separator this is known once the walk has passed the field's end).
struct TKeySpot {
    static constexpr uint32_t kColumnStart = UINT32_MAX;
    static constexpr uint16_t kNowhere = UINT16_MAX;
    uint32_t byte = kColumnStart;
    uint16_t column = kNowhere;
    uint8_t skip = 0;
    bool toTextEnd = false;
    bool Valid() const { return column != kNowhere; }
};

// Told by ForEachKeyChar where each column and each character of a key begins; a walk that
// follows none begins at the key's start.
struct TNoKeyTrack {
    const TKeySpot* From() const { return nullptr; }
    void Column(size_t, bool) {}
    void At(const char*) {}
};

// The texts a line's key compares in turn: those of the sort columns, then the line id. They
// stand in one string, each column's length in two characters before the texts.
class TKeyText {
public:
    size_t ColumnCount() const { return fText.empty() ? 0 : fText[0]; }
    UStringView Column(size_t aIndex) const;
    // The texts one after another with aBetween between them, as messages show a key.
    UString Joined(UStringView aBetween) const;

private:
    friend class TSortKeys;
    UString fText;
};

// How two keys order: their columns compared in turn by aCollator's base letters, a text before
// those it begins, an empty one before all others; where all agree, the same by the full
// collation. -1, 0 or 1; line ids that agree in every column are left for LineIdLess to order.
int CompareKeyTexts(const TCollator& aCollator, const TKeyText& a, const TKeyText& b);

class TSortKeys {
public:
    // aColumnIds: the line columns that form the front of the key, in order. aTimeId, when not
    // -1, is the id of the time column, whose text is the time from aTimes.
    TSortKeys(const TLineModel& aModel, std::vector<int32_t> aColumnIds, int32_t aTimeId = -1,
              const ILineTimes* aTimes = nullptr);

    // The key texts of a line: for each sort column its text (the line number as eight
    // hexadecimal digits, the time of the time column with zeros for none), then the line id.
    TKeyText KeyText(const TLine& aLine) const;

    // Calls sink(entry) with the collation weights of each character of the key, in order, and
    // with TCollationWeights::kColumnEnd (primary and secondary) after each sort column's, until
    // sink returns false. Returns false when a character needs the whole text weighed.
    // Without aWithLineId, the line id at the end of the key is left out. aTrack is told where
    // each column (Column(index, toTextEnd)) and each character (At(its first byte)) begins; when
    // its From() names a spot, the walk begins there instead of at the key's start (the sink then
    // gets the whole character at the spot, skip or not).
    template <class Sink, class Track = TNoKeyTrack>
    bool ForEachKeyChar(const TLine& aLine, const TCollationWeights& aWeights, Sink&& sink,
                        bool aWithLineId = true, Track&& aTrack = Track()) const;
    // The bytes of a field column (id 3 and on) as they stand in the line's text; for the last
    // column, the rest of the line, separators included. Lines with equal bytes in every sort
    // column, in files of the same form (8-bit or UTF-8), have equal keys but for the line id.
    std::string_view FieldBytes(const TLine& aLine, int32_t aId) const;

    const TLineModel& Model() const { return fModel; }
    const std::vector<int32_t>& ColumnIds() const { return fColumnIds; }

private:
    TLineModel fModel;
    std::vector<int32_t> fColumnIds;
    int32_t fiTimeId;
    const ILineTimes* fTimes;
};

// Lines named by 32-bit references: each file's lines take a range of references that begins at
// its base; the bases ascend.
// The line of a reference among files whose ranges of references begin at aBases (ascending),
// their lines at aLines: in the last file whose range begins at or before it.
inline TLine& LineOfRef(const std::vector<uint32_t>& aBases, const std::vector<TLine*>& aLines, uint32_t aRef) {
    size_t f = 0;
    if (aBases.size() > 1)
        f = static_cast<size_t>(std::upper_bound(aBases.begin(), aBases.end(), aRef) - aBases.begin()) - 1;
    return aLines[f][aRef - aBases[f]];
}

class TLineRefs {
public:
    TLineRefs() = default;
    TLineRefs(std::vector<uint32_t> aBases, std::vector<TLine*> aLines)
        : fBases(std::move(aBases)), fLines(std::move(aLines)) {}
    TLine& operator[](uint32_t aRef) const { return LineOfRef(fBases, fLines, aRef); }
    const std::vector<uint32_t>& Bases() const { return fBases; }
    // The lines of the file at this index of Bases().
    TLine* FileLines(size_t aFile) const { return fLines[aFile]; }

private:
    std::vector<uint32_t> fBases;
    std::vector<TLine*> fLines;
};

// Whether line a's id comes before line b's: by file id, then by line number.
inline bool LineIdLess(const TLine& a, const TLine& b) {
    return a.FileId() != b.FileId() ? a.FileId() < b.FileId() : a.LineNo() < b.LineNo();
}

// Called now and then by long work with the share done (0 to 1); returning false cancels it.
using TProgress = std::function<bool(double)>;

// Raised when a TProgress callback cancels the work.
struct ECancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};

// Sorts the references by the keys of their lines (as CompareKeyTexts orders them), and lines of
// equal keys by line id, so that the order is the same whatever order the references come in and
// whichever of them are sorted. aWeights, when given, must have been made for the model's code
// page and the characters of the keys; it makes the sort fast. aProgress may be empty; when it
// cancels, ECancelled is raised and aRefs holds the same references in some order.
void SortLinesByKey(BigVector<uint32_t>& aRefs, const TLineRefs& aLines, const TSortKeys& aKeys,
                    const TCollator& aCollator, const TCollationWeights* aWeights,
                    const TProgress& aProgress = {});
// The same for lines given by pointers.
void SortLinesByKey(BigVector<TLine*>& aLines, const TSortKeys& aKeys, const TCollator& aCollator,
                    const TCollationWeights* aWeights);

// Whether each hexadecimal digit (0-9, A-F) weighs one primary byte, in the digits' order: then
// line ids of one file order by their line numbers.
bool HexDigitsWeighInOrder(const TCollationWeights& aWeights);

// The characters besides the code page's bytes that keys of these lines may hold.
UString KeyExtraChars(const TLineModel& aModel, const std::vector<UChar>& aFileIds);

} // namespace mirvan
