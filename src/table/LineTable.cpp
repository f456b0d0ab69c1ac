/*
 * Loads log files into the merged table, takes them out again, and translates between grid rows,
 * list entries and line references. TakeFile gives a file's lines a range of references and
 * appends these to two lists, fView for display and fArranged for the arrangement; the deleting
 * methods keep both in step. Adding a file only marks the arrangement as out of date, so Complete
 * has to follow, which goes through RefreshLines to SortLines and the grid. The first
 * fiVisibleLines entries of fView are the shown ones, and entry i is grid row i + 1.
 */
#include "table/LineTable.h"

#include <algorithm>
#include <exception>
#include <climits>
#include <cstring>
#include <functional>
#include <new>
#include <numeric>
#include <optional>
#include <string_view>

#include "table/LineSorter.h"
#include "model/Highlighting.h"
#include "model/LineMatcher.h"
#include "model/LogFileInfo.h"
#include "platform/Collation.h"
#include "settings/IniFileIo.h"
#include "util/Exception.h"
#include "util/Format.h"
#include "util/ByteSearch.h"
#include "util/Parallel.h"

namespace mirvan {

namespace {
// A configured column count beyond this is taken as this: every line would otherwise carry
// thousands of empty columns.
constexpr int32_t kMaxColumnCount = 1000;

// Keeps the grid marked busy for the length of a block, also when sorting raises an exception.
// Works without a grid.
struct BusyScope {
    ILineGrid* grid;
    explicit BusyScope(ILineGrid* g) : grid(g) {
        if (grid) grid->SetBusy(true);
    }
    ~BusyScope() {
        if (grid) grid->SetBusy(false);
    }
};

} // namespace

class TLineTable::TKeepSelected {
public:
    // The counter makes only the outermost instance note a line: RefreshLines creates one of its
    // own inside DeleteFile, by which time the rows no longer match what was selected.
    explicit TKeepSelected(TLineTable& aTable) : fTable(aTable), fbOuter(aTable.fiKeeping++ == 0) {
        ILineGrid* grid = fTable.fGrid;
        if (!fbOuter || grid == nullptr) return;
        const int row = grid->SelectedRow();
        // A grid without shown lines still has a row 1 (see RefreshLines), so a selected row need
        // not stand for a line.
        if (row < 1 || static_cast<size_t>(row) > fTable.fiVisibleLines) return;
        const TLine& line = fTable.LineOf(fTable.fView[static_cast<size_t>(row) - 1]);
        fcFileId = line.FileId();
        fiLineNo = line.LineNo();
        fiOnScreen = row - grid->TopRow();
    }
    ~TKeepSelected() {
        --fTable.fiKeeping;
        // Id 0 means that no line was noted. While an exception unwinds the lists may be half
        // changed, so they are not searched then.
        if (fcFileId == 0 || std::uncaught_exceptions() > 0) return;
        try {
            fTable.SelectLine(fcFileId, fiLineNo, fiOnScreen);
        } catch (...) {
            // Only the selection is lost.
        }
    }
    // A copy would count fiKeeping down a second time.
    TKeepSelected(const TKeepSelected&) = delete;
    TKeepSelected& operator=(const TKeepSelected&) = delete;

private:
    TLineTable& fTable;
    bool fbOuter;
    UChar fcFileId = 0;
    uint32_t fiLineNo = 0;
    // Negative when the selected row was scrolled out above the top row.
    int fiOnScreen = 0;
};

TLineTable::TLineTable(const TIniFileIo& aIni, ILineGrid* aGrid)
    : fGrid(aGrid), fCollator(&TCollator::User()), fModel(3, u'\t', UString()) {
    // With fields by layouts the line columns are Level, Source and Message.
    const bool autoFields = aIni.LvAutoFields();
    // One column more than configured, at least the three fixed ones: 0 gives 3, 7 gives 8, 5000
    // gives 1000. INT32_MAX is kept from the addition, which would overflow.
    const int32_t count = autoFields ? 6
                                     : std::clamp(aIni.LvColCount() < INT32_MAX ? aIni.LvColCount() + 1 : INT32_MAX, 3,
                                                  kMaxColumnCount);
    static const UString kFieldHeaders[] = {u"#", u"File", u"Line", u"Level", u"Source", u"Message"};
    for (int32_t k = 0; k < count; ++k) {
        // Columns after the fixed three are named by letters: k = 3 gives character 65, "A", and k
        // = 4 gives "B".
        const UString def = autoFields ? kFieldHeaders[k]
                            : k == 0   ? UString(u"#")
                            : k == 1   ? UString(u"File")
                            : k == 2   ? UString(u"Line")
                                       : UString(1, static_cast<UChar>(k + 62));
        fColumns.emplace_back(autoFields && !aIni.LvHeadersSet() ? def : aIni.GetHeader(k, def), k);
    }
    const UString timeHeader = !aIni.LvTimeColumn().empty() ? aIni.LvTimeColumn() : autoFields ? u"Time" : UString();
    if (!timeHeader.empty()) {
        // The time column follows the row numbers; its id is the one after the line columns'.
        fiTimeId = count;
        fColumns.emplace(fColumns.begin() + 1, timeHeader, fiTimeId);
    }
    // Has to be set, like fiTimeId, before ReadsTimes() is asked below, as that looks at both.
    fbRecords = aIni.LvRecords();
    // A pattern that cannot be read leaves the stamps to be recognised.
    if (ReadsTimes() && !aIni.LvTimeFormat().empty()) fTimePattern.Parse(ToUtf8(aIni.LvTimeFormat()));
    giColumnCount = count;
    gcSeparator = aIni.LvSeparator();
    gsSeparatorSubstitute = aIni.LvSeparatorSubstitute();
    gbMergeSeparators = aIni.LvMergeSeparators();
    gbFindInLine = aIni.LvFindInLine();
    // Replaces the model made in the initializer list, so the settings below must come after it.
    fModel = TLineModel(giColumnCount, gcSeparator, gsSeparatorSubstitute);
    fModel.SetMergeSeparators(gbMergeSeparators);
    fModel.SetFindInLine(gbFindInLine);
    fModel.SetAutoFields(autoFields);
    fEncoding = aIni.LvEncoding();
    fArrangedColumns = fColumns;
}

TLineTable::~TLineTable() = default;

// In filter mode only the filter mark counts, even for a line whose rule hides it; otherwise a
// line without a rule is shown.
bool TLineTable::IsShown(const TLine& aLine) const {
    if (fbFilterMode) return aLine.Filtered();
    const THighlighting* h = aLine.Highlighting();
    return h == nullptr || h->State() != esHidden;
}

// The result points into this table's model and time pattern, so it must not outlive the table.
TLogReading TLineTable::Reading() const {
    TLogReading reading;
    reading.Encoding = fEncoding;
    reading.Codec = &fModel.Codec();
    reading.TimePattern = &fTimePattern;
    reading.Times = ReadsTimes();
    reading.Records = fbRecords;
    reading.AutoFields = fModel.AutoFields();
    reading.Levels = fbRulesLookAtLevels;
    return reading;
}

bool TLineTable::FileSource(UChar aFileId, TFileSource& aSource) const {
    const int32_t f = fFileIndex.empty() ? -1 : fFileIndex[aFileId];
    if (f < 0) return false;
    aSource = fFiles[static_cast<size_t>(f)]->Source();
    return true;
}

std::span<const TLine> TLineTable::LinesOf(UChar aFileId) const {
    const int32_t f = fFileIndex.empty() ? -1 : fFileIndex[aFileId];
    if (f < 0) return {};
    const BigVector<TLine>& lines = fFiles[static_cast<size_t>(f)]->lines;
    return {lines.data(), lines.size()};
}

// A read error does not stop here: it travels in read.error, and TakeFile raises it after putting
// in the lines that were read.
void TLineTable::LoadFile(TLogFileInfo& aFile, bool aWholeLinesOnly) {
    TFileRead read;
    read.file = TLogFile::Read(aFile, aWholeLinesOnly, Reading(), read.typeCounts, read.error);
    TakeFile(aFile, std::move(read));
}

void TLineTable::TakeFile(TLogFileInfo& aFile, TFileRead&& aRead, bool aList) {
    std::unique_ptr<TLogFile> file = std::move(aRead.file);
    const std::vector<uint32_t>& typeCounts = aRead.typeCounts;
    const UString& error = aRead.error;
    const bool complete = error.empty();
    size_t listed = 0;
    // Counts the lines held by the files rather than the list entries, since deleted lines keep
    // their references.
    for (const auto& f : fFiles) listed += f->lines.size();
    try {
        if (listed + file->lines.size() >= kRefLimit)
            throw EInOutError(NoMemoryError(aFile.FileName(), u"its lines", 0));
        // Both lists get their room before the file is given its range, so running out of memory
        // here leaves them without a part of the file.
        if (aList) {
            fView.reserve(fView.size() + file->lines.size());
            fArranged.reserve(fArranged.size() + file->lines.size());
        }
        PlaceFile(*file);
    } catch (const std::bad_alloc&) {
        // The memory was there when it was counted, and was gone when it was asked for.
        throw EInOutError(NoMemoryError(aFile.FileName(), u"its lines", 0));
    }
    // The count, like the encoding below, is taken before the file is moved into fFiles.
    const size_t count = file->lines.size();
    for (size_t i = 0; i < count && aList; ++i) {
        fView.push_back(file->base + static_cast<uint32_t>(i));
        fArranged.push_back(file->base + static_cast<uint32_t>(i));
    }
    const bool utf8 = file->encoding != TFileEncoding::Ansi;
    fFiles.push_back(std::move(file));
    fModel.SetUtf8File(aFile.FileId(), utf8);
    if (fModel.AutoFields()) fModel.SetLayout(fFiles.back()->id, fFiles.back()->layout);
    // Lookups by file id go through this index, so it is renewed whenever fFiles changes.
    IndexFiles();
    if (count > 0) {
        fbArranged = false;
        fbNewLines = true;
    }

    // A failed file leaves its record without a count; the shared counters stay at zero.
    if (!complete) throw EInOutError(error);
    TLineTypeList& types = aFile.LineTypes();
    for (int t = 0; t < types.NumberOfLineTypes(); ++t)
        types.GetLineType(t).AddToCounter(typeCounts[static_cast<size_t>(t)]);
    aFile.SetLineCount(static_cast<int32_t>(std::min<size_t>(count, INT32_MAX)));
    aFile.ApplyLineTypes();
}

// Goes with TakeFile called without aList; a second call for the same files would list their lines
// twice.
void TLineTable::ListFiles(size_t aFirst) {
    size_t added = 0;
    for (size_t f = aFirst; f < fFiles.size(); ++f) added += fFiles[f]->lines.size();
    if (added == 0) return;
    fView.reserve(fView.size() + added);
    fArranged.reserve(fArranged.size() + added);
    for (size_t f = aFirst; f < fFiles.size(); ++f) {
        const TLogFile& file = *fFiles[f];
        for (size_t i = 0; i < file.lines.size(); ++i) {
            fView.push_back(file.base + static_cast<uint32_t>(i));
            fArranged.push_back(file.base + static_cast<uint32_t>(i));
        }
    }
}

TTimeValue TLineTable::TimeOf(const TLine& aLine) const {
    if (!ReadsTimes() || fFileIndex.empty()) return 0;
    const int32_t f = fFileIndex[aLine.FileId()];
    if (f < 0) return 0;
    return fFiles[static_cast<size_t>(f)]->TimeOf(aLine);
}

UString TLineTable::ColumnText(const TLine& aLine, int32_t aId, size_t aMaxChars) const {
    // Without a time column fiTimeId is -1, and the second test keeps an aId of -1 from being
    // taken for it.
    if (aId != fiTimeId || aId < 0) return aLine.GetCol(static_cast<uint32_t>(aId), fModel, aMaxChars);
    const TTimeValue time = TimeOf(aLine);
    if (time == 0) return {};
    UString text(kTimeTextLength, u' ');
    FormatTime(time, text.data());
    if (text.size() > aMaxChars) text.resize(aMaxChars);
    return text;
}

void TLineTable::Complete() {
    if (fGrid) fGrid->FitNumberColumn(static_cast<int64_t>(fView.size()));
    RefreshLines();
}

void TLineTable::DeleteFile(UChar aFileId) {
    const TKeepSelected keep(*this);
    // Each round removes one file and renews the index, until the id has no entry left.
    for (int32_t f; (f = fFileIndex.empty() ? -1 : fFileIndex[aFileId]) >= 0;) {
        // The file's lines are the references of its range: no line record is read.
        const TLogFile& file = *fFiles[static_cast<size_t>(f)];
        const uint32_t first = file.base, size = static_cast<uint32_t>(file.lines.size());
        // One unsigned comparison tests both ends: with first 128 and size 10, reference 130 gives
        // 2 and belongs, while 100 wraps round to 4294967268 and does not.
        const auto own = [&](uint32_t ref) { return ref - first < size; };
        // Counted before the erasing, while the shown lines are still the first fiVisibleLines
        // entries.
        size_t shownRemoved = 0;
        for (size_t i = 0; i < fiVisibleLines; ++i) shownRemoved += own(fView[i]);
        std::erase_if(fView, own);
        std::erase_if(fArranged, own);
        fiVisibleLines -= shownRemoved;
        fFiles.erase(fFiles.begin() + f);
        IndexFiles();
    }
    fModel.SetUtf8File(aFileId, false);
    if (fModel.AutoFields()) fModel.SetLayout(aFileId, TLogLayout());
    Complete();
}

UChar TLineTable::DeleteSelectedLine() {
    const int r = fGrid ? fGrid->SelectedRow() : 0;
    if (r < 1 || static_cast<size_t>(r) > fiVisibleLines) return 0;
    const uint32_t ref = fView[static_cast<size_t>(r) - 1];
    TLine& line = LineOf(ref);
    const UChar id = line.FileId();
    // The record itself stays in its file, so the references and line numbers of the lines after
    // it remain valid.
    line.MarkDeleted();
    fView.erase(fView.begin() + (r - 1));
    // Relies on the arrangement holding each reference that the line list holds.
    fArranged.erase(std::find(fArranged.begin(), fArranged.end(), ref));
    --fiVisibleLines;
    // The entry is already gone, so the selected row now names the line that followed, and
    // RefreshLines keeps that one selected.
    Complete();
    return id;
}


// Sets the mode only: fView and fiVisibleLines stay as they are until the list is drawn again.
void TLineTable::SetFilterMode(bool aValue) { fbFilterMode = aValue; }

int TLineTable::IndexOfColumnId(int aId) const {
    for (size_t i = 0; i < fColumns.size(); ++i)
        if (fColumns[i].IdIndex() == aId) return static_cast<int>(i);
    return -1;
}

// The entry ends at position aTo in either direction: in A B C D, moving 1 to 3 gives A C D B. The
// sort goes by the leading columns, so the arrangement no longer holds.
void TLineTable::MoveColumn(int aFrom, int aTo) {
    const int n = GetColCount();
    if (aFrom < 0 || aFrom >= n || aTo < 0 || aTo >= n || aFrom == aTo) return;
    const TColumn moved = fColumns[static_cast<size_t>(aFrom)];
    fColumns.erase(fColumns.begin() + aFrom);
    fColumns.insert(fColumns.begin() + aTo, moved);
    fbArranged = false;
}

void TLineTable::RefreshLines() {
    // Declared before the busy scope and so destroyed after it: the selection is restored once the
    // row count is set and the grid is no longer busy.
    const TKeepSelected keep(*this);
    BusyScope busy(fGrid);
    if (fiSortColCount >= 0) SortLines(fiSortColCount);
    if (!fGrid) return;
    // Row 0 is not a line, so 5 shown lines need 6 rows; the cap keeps the sum within int. With
    // none shown, one empty row remains.
    if (fiVisibleLines > 0)
        fGrid->SetRowCount(static_cast<int>(std::min<size_t>(fiVisibleLines, INT_MAX - 1) + 1));
    else
        fGrid->SetRowCount(2);
    fGrid->Repaint();
}

void TLineTable::SelectLine(UChar aFileId, uint32_t aLineNo, int aOnScreen) {
    const int32_t f = fFileIndex.empty() ? -1 : fFileIndex[aFileId];
    if (!fGrid || f < 0 || aLineNo < 1 || aLineNo > fFiles[static_cast<size_t>(f)]->lines.size()) return;
    uint32_t ref = fFiles[static_cast<size_t>(f)]->base + aLineNo - 1;
    const auto shownEnd = fView.begin() + static_cast<ptrdiff_t>(fiVisibleLines);
    auto at = std::find(fView.begin(), shownEnd, ref);
    if (at == shownEnd) {
        // Hidden now: the nearest shown line before it in the arrangement, else the first shown.
        const auto arranged = std::find(fArranged.begin(), fArranged.end(), ref);
        if (arranged == fArranged.end() || fiVisibleLines == 0) return;
        ref = fView.front();
        for (auto p = arranged; p != fArranged.begin();) {
            --p;
            if (IsShown(LineOf(*p))) {
                ref = *p;
                break;
            }
        }
        at = std::find(fView.begin(), shownEnd, ref);
        // Marks may have changed since the list was drawn, so a line that IsShown accepts can
        // still be outside its shown part.
        if (at == shownEnd) return;
    }
    const int row = static_cast<int>(std::min<ptrdiff_t>(at - fView.begin() + 1, INT_MAX - 1));
    const int rows = static_cast<int>(std::min<size_t>(fiVisibleLines, INT_MAX - 1));
    // The last full page limits the top: with 100 rows, 20 of them visible, row 95 at 5 rows below
    // the top asks for 90 and gets 81.
    const int top = std::clamp(row - aOnScreen, 1, std::max(1, rows - fGrid->VisibleDataRows() + 1));
    // With a negative aOnScreen the top would lie below the row: row 10 and -5 give 15, which is
    // brought back to 10.
    fGrid->SetTopRow(std::min(top, row));
    fGrid->SelectRow(row);
}

void TLineTable::GotoRow(int aRow) {
    if (!fGrid) return;
    const int rowCount = fGrid->RowCount();
    int row = aRow;
    if (row < 1) row = 1;
    if (row >= rowCount) row = rowCount - 1;
    const int v = fGrid->VisibleDataRows();
    const int h = v / 2;
    int top;
    // Centres the row where it can. With 101 rows and 20 visible, row 5 gives top 1, row 95 gives
    // 81 and row 50 gives 40. A grid taller than its rows can make the top negative, hence the
    // lower bound below.
    if (row <= h)
        top = 1;
    else if (row > rowCount - h)
        top = rowCount - v;
    else
        top = row - h;
    fGrid->SetTopRow(std::max(top, 1));
    fGrid->SelectRow(row);
}

// Gives the zero-based entry in the list, or -1 for a line that is hidden, deleted or unknown. It
// searches the shown entries one by one, so its cost grows with their number.
int64_t TLineTable::IndexOfLine(UChar aFileId, int64_t aLineNo) const {
    const int32_t f = fFileIndex.empty() ? -1 : fFileIndex[aFileId];
    if (f < 0 || aLineNo < 1 || static_cast<uint64_t>(aLineNo) > fFiles[static_cast<size_t>(f)]->lines.size()) return -1;
    const uint32_t ref = fFiles[static_cast<size_t>(f)]->base + static_cast<uint32_t>(aLineNo - 1);
    const auto end = fView.begin() + static_cast<ptrdiff_t>(fiVisibleLines);
    const auto at = std::find(fView.begin(), end, ref);
    return at == end ? -1 : at - fView.begin();
}

bool TLineTable::GotoLine(UChar aFileId, int64_t aLineNo) {
    const int64_t index = IndexOfLine(aFileId, aLineNo);
    if (index < 0) return false;
    GotoRow(static_cast<int>(std::min<int64_t>(index + 1, INT_MAX)));
    return true;
}

bool TLineTable::GotoLine(const UString& aLineId) {
    UChar fileId = 0;
    int32_t lineNo = 0;
    if (!TLine::SplitLineId(aLineId, fileId, lineNo)) return false;
    // Passing through uint32_t turns a negative number into the large one with the same bits:
    // -1294967296 becomes 3000000000.
    return GotoLine(fileId, static_cast<int64_t>(static_cast<uint32_t>(lineNo)));
}

} // namespace mirvan
