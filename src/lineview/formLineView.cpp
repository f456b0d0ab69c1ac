#include "lineview/formLineView.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QProgressDialog>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "gridpaint/DrawGrid.h"
#include "qtbase/QtText.h"
#include "gridpaint/QuorvelGridUtils.h"
#include "lineview/HistogramStrip.h"
#include "qtbase/Application.h"
#include "qtbase/BackgroundWork.h"
#include "table/ColumnLayout.h"
#include "files/CompressedText.h"
#include "table/TimeGoto.h"
#include "table/ViewWriter.h"
#include "platform/SafeFile.h"
#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "settings/IniFileIo.h"
#include "settings/RegIo.h"

namespace mirvan {

namespace {
constexpr int kRowHeight = 18;
constexpr int kNumberColumnWidth = 50;
constexpr int kNumberMargin = 8;
// A line of a log file may hold megabytes; the grid shows only what can be seen of it. A
// character the font draws takes a pixel at least; the margin leaves room for marks that take
// none.
constexpr size_t kZeroWidthMargin = 64;
// The hint, which the status bar and the tooltip show on one line, ends with an ellipsis there.
constexpr size_t kHintChars = 2000;
// What the in-place editor holds at most: laying out a line editor's text costs about a
// microsecond a character. Copying all of a longer text copies the whole cell.
constexpr size_t kEditorChars = 100000;

// Room beside a cell's text: the left offset of the text and a little on its right.
constexpr int kCellTextMargins = 2 + 4;

// Dark text on light colours, white text on dark ones.
QColor ReadableTextOn(const QColor& aBack) {
    // The weights follow how bright each primary looks: pure yellow gives 0.299 + 0.587 = 0.886
    // and gets black text, pure blue gives 0.114 and gets white.
    const double luma = 0.299 * aBack.redF() + 0.587 * aBack.greenF() + 0.114 * aBack.blueF();
    return luma >= 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

// Stands in for the grid while the table works on another thread: answers from the grid's state
// when the work began (as the work's own calls changed it) and keeps the calls for the grid.
class TRecordingGrid : public ILineGrid {
public:
    // The four values are copied here, before the work starts, and no reference to the real grid
    // is kept, so nothing the work asks of this object reaches a widget.
    explicit TRecordingGrid(const ILineGrid& aGrid)
        : fiRowCount(aGrid.RowCount()), fiSelected(aGrid.SelectedRow()), fiVisible(aGrid.VisibleDataRows()),
          fiTop(aGrid.TopRow()) {}
    void SetRowCount(int aRowCount) override {
        // The header row always counts, so the selection and top row are pulled back as rows
        // vanish. With row 9 selected, a count of 5 moves the selection to 4; a count of 0 is held
        // as 1 and leaves selection 0 and top row 1.
        fiRowCount = std::max(1, aRowCount);
        fiSelected = std::min(fiSelected, fiRowCount - 1);
        fiTop = std::max(1, std::min(fiTop, fiRowCount - 1));
        // The count is recorded as it was given, not as clamped above, so the real grid applies
        // its own limits to it.
        fCalls.emplace_back([aRowCount](ILineGrid& g) { g.SetRowCount(aRowCount); });
    }
    int RowCount() const override { return fiRowCount; }
    void Repaint() override {
        fCalls.emplace_back([](ILineGrid& g) { g.Repaint(); });
    }
    void FitNumberColumn(int64_t aNumber) override {
        fCalls.emplace_back([aNumber](ILineGrid& g) { g.FitNumberColumn(aNumber); });
    }
    int SelectedRow() const override { return fiSelected; }
    // The runner shows the busy cursor.
    void SetBusy(bool) override {}
    int VisibleDataRows() const override { return fiVisible; }
    int TopRow() const override { return fiTop; }
    void SetTopRow(int aRow) override {
        fiTop = aRow;
        fCalls.emplace_back([aRow](ILineGrid& g) { g.SetTopRow(aRow); });
    }
    void SelectRow(int aRow) override {
        fiSelected = aRow;
        fCalls.emplace_back([aRow](ILineGrid& g) { g.SelectRow(aRow); });
    }
    // Runs the calls in the order they were made, since a selection or top row may depend on a row
    // count set before it. The list is emptied afterwards, so a second replay would do nothing.
    void Replay(ILineGrid& aGrid) {
        for (const auto& call : fCalls) call(aGrid);
        fCalls.clear();
    }

private:
    int fiRowCount, fiSelected, fiVisible, fiTop;
    std::vector<std::function<void(ILineGrid&)>> fCalls;
};

} // namespace

bool TfrmLineView::RunTableWork(const QString& aWhat, const std::function<void(TWorkSteps&)>& aWork) {
    // The grid the table talks to (a test may have put another in).
    ILineGrid* grid = fTable->Grid();
    // Read before the work starts, so that CountStrip, which may run on the other thread, uses a
    // fixed number of bars.
    fiStripBars = fStrip->MaxBars();
    if (!TBackgroundWork::Enabled() || !isVisible() || grid == nullptr) {
        // The table works on this thread with the grid itself (so also while the window is
        // being built, before it shows); nothing is cancelled.
        TWorkSteps steps;
        aWork(steps);
        SettleStrip();
        return true;
    }
    TRecordingGrid stand(*grid);
    const auto back = [&] {
        fTable->SetProgress({});
        fTable->SetGrid(grid);
    };
    fTable->SetGrid(&stand);
    bool done = false;
    try {
        done = TBackgroundWork::Run(aWhat, [&](TWorkSteps& aSteps) {
            fTable->SetProgress([&aSteps](const UString& aText, double aShare) { return aSteps.Step(aText, aShare); });
            aWork(aSteps);
        });
    } catch (...) {
        back();
        // The grid shows what the work did before it failed; the work's error is the one reported.
        try {
            stand.Replay(*grid);
        } catch (...) {
        }
        // The inner handler has ended by now, so this rethrows the exception of the work and not
        // one raised by the replay.
        throw;
    }
    back();
    // The real grid is back in the table before the replay. The strip is settled last because
    // replayed SetRowCount and Repaint calls mark it stale, which would undo counts kept earlier.
    // A cancelled run is replayed too, so the grid follows whatever the table did before it
    // stopped.
    stand.Replay(*grid);
    SettleStrip();
    return done;
}

// Called from inside the work, after the table has its new order. It leaves only a verdict in
// fStripCount; the strip itself is changed by SettleStrip. When the strip is not wanted the
// verdict stays None and settling does nothing.
void TfrmLineView::CountStrip(TWorkSteps& aSteps) {
    if (!fStrip->Wanted()) return;
    const bool counted = fStrip->Recount(
        fiStripBars, [&aSteps](double aShare) { return aSteps.Step(QStringLiteral("Counting lines by time"), aShare); });
    fStripCount = counted ? TStripCount::Counted : TStripCount::Cancelled;
}

// Resetting the verdict to None keeps a later run without a count from applying this one again.
void TfrmLineView::SettleStrip() {
    if (fStripCount == TStripCount::Counted) fStrip->KeepCounts();
    if (fStripCount == TStripCount::Cancelled) fStrip->SetOn(false);
    fStripCount = TStripCount::None;
}

// Adapts the progress callback the table's code expects to the steps of the background run. It
// makes no strip count of its own.
bool TfrmLineView::RunWork(const UString& aWhat, const std::function<void(const TTableProgress&)>& aWork) {
    return RunTableWork(QStr(aWhat), [&](TWorkSteps& aSteps) {
        aWork([&aSteps](const UString& aText, double aShare) { return aSteps.Step(aText, aShare); });
    });
}

void TfrmLineView::Complete() {
    RunTableWork(QStringLiteral("Arranging lines"), [this](TWorkSteps& aSteps) {
        fTable->Complete();
        CountStrip(aSteps);
    });
}

void TfrmLineView::DeleteFile(UChar aFileId) {
    RunTableWork(QStringLiteral("Removing lines"), [&](TWorkSteps& aSteps) {
        fTable->DeleteFile(aFileId);
        CountStrip(aSteps);
    });
}

void TfrmLineView::UpdateHighlighting(const std::vector<THighlighting*>& aList, bool aSortGrid) {
    // The rules are handed over before the work, so the count at its end can use the new list.
    fStrip->SetRules(aList);
    RunTableWork(QStringLiteral("Applying rules"), [&](TWorkSteps& aSteps) {
        fTable->UpdateHighlighting(aList, aSortGrid);
        CountStrip(aSteps);
    });
}

void TfrmLineView::Append(TLogFileInfo& aFile, TAppendedLines&& aLines) {
    // Asked before the append, because the row count and repaint calls the table makes mark the
    // strip stale. Bars can be extended only if they were up to date until now; otherwise the new
    // entries are not added to them.
    const bool counted = fStrip->Wanted() && !fStrip->Stale();
    fTable->Append(aFile, std::move(aLines));
    std::vector<size_t> entries;
    if (counted && fTable->AppendedEntries(entries)) fStrip->AddEntries(entries);
}

bool TfrmLineView::SetSortColCount(int aValue) {
    return RunTableWork(QStringLiteral("Arranging lines"), [&](TWorkSteps& aSteps) {
        fTable->SetSortColCount(aValue);
        CountStrip(aSteps);
    });
}

TfrmLineView::TfrmLineView(const TIniFileIo& aIni, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fGrid = new TDrawGrid(this);
    layout->setSpacing(0);

    // Starts from the application font at 8 points; a family name or a size above 0 in the
    // settings replaces the respective part.
    QFont font = QApplication::font();
    font.setPointSize(8);
    if (!aIni.LvFontName().empty()) font.setFamily(QStr(aIni.LvFontName()));
    if (aIni.LvFontSize() > 0) font.setPointSize(aIni.LvFontSize());
    fGrid->setFont(font);
    fGrid->SetDefaultRowHeight(kRowHeight);
    fGrid->SetDefaultColWidth(aIni.LvDefaultColWidth());
    // The table calls back through the private ILineGrid side of this object, whose methods use
    // fGrid, so the grid is created first.
    fTable = std::make_unique<TLineTable>(aIni, static_cast<ILineGrid*>(this));
    fStrip = new THistogramStrip(*fTable, this);
    layout->addWidget(fStrip);
    layout->addWidget(fGrid);
    fStrip->WheelTarget = fGrid->viewport();
    fStrip->OnGoToEntry = [this](int64_t aEntry) {
        fGrid->HideEditor();
        // Entries count from 0 and data rows from 1, hence the + 1. The limit keeps the 64-bit
        // entry within int before the cast.
        fTable->GotoRow(static_cast<int>(std::min<int64_t>(aEntry + 1, INT_MAX - 1)));
    };
    fStrip->OnEntriesOnScreen = [this]() -> std::pair<int64_t, int64_t> {
        // Converts rows to a half-open range of entries: top row 11 with 20 visible rows gives 10
        // to 30.
        const int64_t first = fGrid->TopRow() - 1;
        return {first, first + fGrid->VisibleRowCount()};
    };
    fGrid->OnTopLeftChanged = [this] { fStrip->update(); };
    // One header row and one data row to begin with. The fixed row and column below hold the
    // headers and the row numbers, so the table's lines start at row 1 and its text columns at
    // column 1.
    fGrid->SetRowCount(2);
    fGrid->SetColCount(fTable->GetColCount());
    fGrid->SetColWidth(0, kNumberColumnWidth);
    fGrid->SetFixedRows(1);
    fGrid->SetFixedCols(1);
    fGrid->SetOptions(goColSizing | goColMoving | goEditing | goThumbTracking | goStretchLastCol);

    fGrid->OnDrawCell = [this](int c, int r, const TRect& rect, TGridDrawState s) { GridDrawCell(c, r, rect, s); };
    fGrid->OnColumnMoved = [this](int from, int to) { GridColumnMoved(from, to); };
    fGrid->OnSelectCell = [this](int c, int r) { return GridSelectCell(c, r); };
    fGrid->OnGetEditText = [this](int c, int r) { return GridGetEditText(c, r); };
    // The editor lets the user select and copy a cell's text; what is typed never reaches the table.
    fGrid->OnSetEditText = [](int, int, const QString&) {};
    // The editor shows a cell's text whole, to select and copy; the lines are never changed.
    fGrid->SetEditorReadOnly(true);
    fGrid->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) { GridMouseDown(b, x, y); };
    fGrid->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) { GridMouseUp(b, x, y); };
    fGrid->OnMouseWheelDown = [this](Qt::KeyboardModifiers, const QPoint&) { return GridMouseWheelDown(); };
    fGrid->OnMouseWheelUp = [this](Qt::KeyboardModifiers, const QPoint&) { return GridMouseWheelUp(); };

    fGrid->OnFitColumn = [this](int c) { FitColumn(c); };
    // The scroll area takes its viewport's menu requests itself; a mouse's request comes with a
    // position in the viewport.
    fGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(fGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& aPos) { RunReportingErrors([&] { GridContextMenu(aPos); }); });
    // Ctrl+C in the grid copies the selected line (the cell editor copies its own selection).
    auto* copy = new QAction(QStringLiteral("Copy line"), fGrid);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut also has to work when a child of the grid, such as its viewport, has the focus.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, [this] { CopyLine(); });
    fGrid->addAction(copy);

    // The filter lets eventFilter answer a copy from the editor with the whole cell text when the
    // editor holds only its start.
    fGrid->InplaceEditor()->installEventFilter(this);
    // Done last, since stored widths replace the defaults set above and need the grid's columns to
    // exist.
    LoadGridSettings();
}

const QString TfrmLineView::kSaveLinesFilter = QStringLiteral("Lines as in their files (*.log *.txt)");
const QString TfrmLineView::kSaveColumnsFilter = QStringLiteral("View columns, TAB-separated, with a header row (*.tsv *.txt)");

QString TfrmLineView::SelectedLineText() const {
    const int r = fGrid->Row();
    // The grid may have a data row without a line, so the row is checked against the table and not
    // against the grid. The null string returned here tells CopyLine to leave the clipboard alone.
    if (r < 1 || static_cast<size_t>(r) > fTable->VisibleLines()) return QString();
    return QStr(LineText(*fTable, fTable->Entry(static_cast<size_t>(r) - 1)));
}

QString TfrmLineView::LineTextOf(const TLine& aLine, size_t aMaxChars) const {
    UString text = LineText(*fTable, aLine);
    // The ellipsis takes the place of the last allowed character: with a limit of 5, a text of 8
    // characters keeps 4 and gains the ellipsis. A limit of 0 leaves the text uncut.
    if (text.size() > aMaxChars && aMaxChars > 0) text.replace(aMaxChars - 1, UString::npos, u"\u2026");
    return QStr(text);
}

QString TfrmLineView::SelectedCellText() const {
    const int r = fGrid->Row();
    if (r < 1 || static_cast<size_t>(r) > fTable->VisibleLines()) return QString();
    // The npos limit asks for the text uncut, unlike painting and hints, which ask for a bounded
    // part.
    return QStr(CellText(fGrid->Col(), r, UString::npos));
}

void TfrmLineView::CopyLine() {
    const QString text = SelectedLineText();
    if (!text.isNull()) QGuiApplication::clipboard()->setText(text);
}

void TfrmLineView::CopyCell() {
    const QString text = SelectedCellText();
    if (!text.isNull()) QGuiApplication::clipboard()->setText(text);
}

void TfrmLineView::GridContextMenu(const QPoint& aPos) {
    // The menu works on the row under the mouse.
    const TGridCoord cell = fGrid->MouseToCell(aPos);
    // A click on the header or the number column does not move the selection, so the menu then
    // works on the row selected before.
    if (cell.Row >= 1 && cell.Col >= 1) fGrid->FocusCell(cell.Col, cell.Row);
    QMenu menu;
    QAction* line = menu.addAction(QStringLiteral("Copy line"), this, [this] { CopyLine(); });
    line->setShortcut(QKeySequence::Copy);
    QAction* cellCopy = menu.addAction(QStringLiteral("Copy cell"), this, [this] { CopyCell(); });
    // An empty table can still have a selected data row, so both copy entries are enabled only if
    // a line stands behind it.
    const bool any = fGrid->Row() >= 1 && static_cast<size_t>(fGrid->Row()) <= fTable->VisibleLines();
    line->setEnabled(any);
    cellCopy->setEnabled(any);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Save view as..."), this, [this] { RunReportingErrors([this] { SaveViewAs(); }); });
    menu.exec(fGrid->viewport()->mapToGlobal(aPos));
}

void TfrmLineView::SaveViewAs() {
    QFileDialog dialog(this, QStringLiteral("Save view as"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({kSaveLinesFilter, kSaveColumnsFilter});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // The chosen name filter, not the file's extension, decides between plain lines and columns.
    SaveView(dialog.selectedFiles().constFirst(), dialog.selectedNameFilter() == kSaveColumnsFilter);
}

bool TfrmLineView::SaveView(const QString& aFileName, bool aColumns) {
    QProgressDialog progress(QStringLiteral("Saving %1 lines").arg(QLocale().toString(static_cast<qulonglong>(fTable->VisibleLines()))),
                             QStringLiteral("Cancel"), 0, 1000, this);
    // A window-modal progress dialog processes events inside setValue, which is how a click on
    // Cancel gets noticed while the loop of WriteView keeps this thread busy.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    progress.setValue(0);
    TSafeFile file(UStr(aFileName));
    TViewFormat format;
    format.Columns = aColumns;
    format.Progress = [&progress](size_t aDone, size_t aTotal) {
        // Progress is shown in thousandths: 1500 of 6000 lines gives 250. An empty view counts as
        // finished, which also avoids a division by zero. Returning false asks WriteView to stop.
        progress.setValue(aTotal == 0 ? 1000 : static_cast<int>(aDone * 1000 / aTotal));
        return !progress.wasCanceled();
    };
    TUtf8Output out([&file](std::string_view aBytes) { file.Write(aBytes); });
    // A stopped save leaves before Commit, so the file is never committed with part of the view.
    if (!WriteView(*fTable, format, out)) return false;
    // The output is flushed before the commit so that text it still holds gets into the file.
    out.Flush();
    file.Commit();
    return true;
}

// Measures with the fonts GridDrawCell paints with: bold and underlined for the headers of sort
// columns, bold for the selected row. Measuring those in the plain font would make the column too
// narrow.
void TfrmLineView::FitColumn(int aCol) {
    if (aCol < 0 || aCol >= fTable->GetColCount()) return;
    TGridCanvas& canvas = fGrid->Canvas();
    const QFont plain = fGrid->font();
    QFont bold = plain;
    bold.setBold(true);
    const auto widthIn = [&](const QFont& aFont, const QString& aText) {
        canvas.SetFont(aFont);
        return canvas.TextWidth(aText);
    };
    QFont header = bold;
    header.setUnderline(aCol >= 1 && aCol <= fTable->SortColCount());
    int widest = widthIn(aCol >= 1 && aCol <= fTable->SortColCount() ? header : plain,
                         QStr(fTable->Columns()[static_cast<size_t>(aCol)].Header()));
    // The loop includes this row, so top row 11 with 20 visible rows measures rows 11 to 31, as
    // far as the table has lines.
    const int last = std::min<int64_t>(fGrid->TopRow() + fGrid->VisibleRowCount(), static_cast<int64_t>(fTable->VisibleLines()));
    // What the grid can show is its width: no text is measured beyond it.
    const size_t maxChars = static_cast<size_t>(std::max(0, fGrid->ClientWidth())) + kZeroWidthMargin;
    for (int r = fGrid->TopRow(); r <= last; ++r) {
        const QString text = aCol == 0 ? QString::number(r) : QStr(CellText(aCol, r, maxChars));
        widest = std::max(widest, widthIn(r == fGrid->Row() ? bold : plain, text));
    }
    // The canvas is shared with painting, so the plain font is put back after measuring.
    canvas.SetFont(plain);
    // The width stays between 1 pixel and the client width, so one very long line cannot push the
    // other columns out of reach. The inner max keeps the upper bound valid when the grid has no
    // width.
    fGrid->SetColWidth(aCol, std::clamp(widest + kCellTextMargins, 1, std::max(1, fGrid->ClientWidth())));
}

TfrmLineView::~TfrmLineView() {
    // The grid goes before the table, so that nothing paints a freed table.
    fGrid->OnDrawCell = nullptr;
}

// Turns a grid position into text. Out-of-range positions give an empty text, so callers may pass
// what the grid reports. aCol is a position in the current view order; the column's IdIndex says
// which content stands there, which keeps the text right after columns are moved.
UString TfrmLineView::CellText(int aCol, int aRow, size_t aMaxChars) const {
    if (aRow < 1 || static_cast<size_t>(aRow) > fTable->VisibleLines() || aCol < 0 || aCol >= fTable->GetColCount())
        return UString();
    const TLine& line = fTable->Entry(static_cast<size_t>(aRow) - 1);
    return fTable->ColumnText(line, fTable->Columns()[static_cast<size_t>(aCol)].IdIndex(), aMaxChars);
}

void TfrmLineView::GridDrawCell(int aCol, int aRow, const TRect& aRect, TGridDrawState) {
    TGridCanvas& canvas = fGrid->Canvas();
    const auto& columns = fTable->Columns();
    if (aRow == 0) {
        if (aCol >= static_cast<int>(columns.size())) return;
        const QString header = QStr(columns[static_cast<size_t>(aCol)].Header());
        if (aCol == 0) {
            DrawCellTextAligned(*fGrid, aRect, header, taRightJustify);
            return;
        }
        // Column 0 holds the row numbers, so with a sort depth of 2 the headers of columns 1 and 2
        // are emphasised.
        if (aCol <= fTable->SortColCount()) canvas.SetFontStyle(canvas.FontStyle() | fsBold | fsUnderline);
        DrawCellText(*fGrid, aRect, header);
        return;
    }
    canvas.SetFontStyle(aRow == fGrid->Row() ? TFontStyles(fsBold) : TFontStyles());
    // Row numbers are drawn before the check for a line, so a data row of an empty table still
    // shows its number.
    if (aCol == 0) {
        DrawCellTextAligned(*fGrid, aRect, QString::number(aRow), taRightJustify);
        return;
    }
    if (fTable->VisibleLines() == 0 || static_cast<size_t>(aRow) > fTable->VisibleLines()) return;
    const TLine& line = fTable->Entry(static_cast<size_t>(aRow) - 1);
    // The cell's width in pixels serves as a bound on characters: a cell 200 pixels wide asks for
    // at most 264, however long the line is.
    const size_t visible = static_cast<size_t>(std::max(0, aRect.Right - aRect.Left)) + kZeroWidthMargin;
    const UString cell = CellText(aCol, aRow, visible);
    const QString text = QStr(cell);
    const THighlighting* rule = line.Highlighting();
    if (rule != nullptr && rule->State() == esMarked) {
        // The rule's colour fills the selected cell too, so the text takes a colour that reads on it.
        const QColor back = QColorOf(rule->Color());
        canvas.SetBrushColor(back);
        canvas.SetFontColor(ReadableTextOn(back));
    }
    size_t begin = 0, end = 0;
    // The hit is found by comparing addresses, so the stored pointer is not followed. The match is
    // searched in the shortened text, so its positions always fit the text being drawn.
    if (&line == fSearchHitLine && fSearchMatcher && fSearchMatcher->FindInCell(cell, begin, end))
        DrawCellTextMarked(*fGrid, aRect, text, static_cast<int>(begin), static_cast<int>(end));
    else
        DrawCellText(*fGrid, aRect, text);
}

void TfrmLineView::SetSearchHit(const TLine* aLine, std::shared_ptr<const TLineMatcher> aMatcher) {
    fSearchHitLine = aLine;
    fSearchMatcher = std::move(aMatcher);
    fGrid->Invalidate();
}

// Moves the table's column to match the grid and sorts again. The selected line's id is taken
// before the move, because its row number means nothing once the order has changed, and is used to
// find the line afterwards.
void TfrmLineView::GridColumnMoved(int aFromIndex, int aToIndex) {
    if (fbUndoingColumnMove) return;
    UString lineId;
    const int r = fGrid->Row();
    if (r >= 1 && static_cast<size_t>(r - 1) < fTable->VisibleLines())
        lineId = fTable->Entry(static_cast<size_t>(r) - 1).GetCol(0, fTable->Model());
    fTable->MoveColumn(aFromIndex, aToIndex);
    if (!RunTableWork(QStringLiteral("Arranging lines"), [this](TWorkSteps& aSteps) {
            fTable->RefreshLines();
            CountStrip(aSteps);
        })) {
        // The table has its previous columns again: so has the grid.
        fbUndoingColumnMove = true;
        // Moving the column back triggers this handler again; the flag makes that inner call
        // return at once. A move from 2 to 5 is undone as 5 to 2.
        fGrid->MoveColumn(aToIndex, aFromIndex);
        fbUndoingColumnMove = false;
        return;
    }
    if (!lineId.empty()) fTable->GotoLine(lineId);
}

bool TfrmLineView::GridSelectCell(int aCol, int aRow) {
    ShowHintOf(aCol, aRow);
    // The whole grid is repainted, because bold type marks the full selected row and the row left
    // behind must lose it.
    fGrid->Invalidate();
    return true;
}

void TfrmLineView::ShowHintOf(int aCol, int aRow) {
    if (fTable->VisibleLines() == 0 || aRow < 1 || static_cast<size_t>(aRow) > fTable->VisibleLines() || aCol < 0 ||
        aCol >= fTable->GetColCount()) {
        fGrid->SetHint(QString());
    } else {
        // One character more than the limit is requested, so a size of 2001 reveals that the text
        // is longer without fetching all of it.
        UString text = CellText(aCol, aRow, kHintChars + 1);
        if (text.size() > kHintChars) text.replace(kHintChars - 1, UString::npos, u"\u2026");
        fGrid->SetHint(QStr(fTable->Columns()[static_cast<size_t>(aCol)].Header() + u": " + text));
    }
}

QString TfrmLineView::GridGetEditText(int aCol, int aRow) {
    // Cleared first, so the full text of a previously edited cell can never be copied for this
    // one.
    fsEditorFullText.clear();
    if (fTable->VisibleLines() == 0) return QString();
    if (aCol <= 0 || aRow <= 0) return QStringLiteral("?");
    // A text of up to 100000 characters goes to the editor whole. A longer one is fetched again
    // without a limit and kept in fsEditorFullText, while the editor gets its first 100000
    // characters.
    UString text = CellText(aCol, aRow, kEditorChars + 1);
    if (text.size() <= kEditorChars) return QStr(text);
    fsEditorFullText = QStr(CellText(aCol, aRow, UString::npos));
    return fsEditorFullText.left(static_cast<qsizetype>(kEditorChars));
}

bool TfrmLineView::eventFilter(QObject* aWatched, QEvent* e) {
    // Copying all of an editor text that holds only the start of its cell copies the whole cell.
    QLineEdit* editor = fGrid->InplaceEditor();
    // Steps in only when the editor holds the start of a longer text and all of it is selected;
    // equal lengths of selection and text show that. A partial selection is copied by the editor
    // as usual.
    if (aWatched != editor || fsEditorFullText.isEmpty() || editor->selectedText().size() != editor->text().size())
        return QWidget::eventFilter(aWatched, e);
    // Accepting the ShortcutOverride makes Qt deliver the keys as a KeyPress instead of firing the
    // grid's "Copy line" shortcut. The clipboard is set on the KeyPress alone, so one keystroke
    // copies once.
    if ((e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(e)->matches(QKeySequence::Copy)) {
        if (e->type() == QEvent::KeyPress) QGuiApplication::clipboard()->setText(fsEditorFullText);
        e->accept();
        return true;
    }
    // This menu replaces the editor's own, whose copy would take just the part the editor holds.
    if (e->type() == QEvent::ContextMenu) {
        QMenu menu;
        menu.addAction(QStringLiteral("&Copy"), QKeySequence::Copy, this,
                       [this] { QGuiApplication::clipboard()->setText(fsEditorFullText); });
        menu.addAction(QStringLiteral("Select All"), QKeySequence::SelectAll, editor, &QLineEdit::selectAll);
        menu.exec(static_cast<QContextMenuEvent*>(e)->globalPos());
        return true;
    }
    return QWidget::eventFilter(aWatched, e);
}

void TfrmLineView::GridMouseDown(Qt::MouseButton, int x, int y) { fiMouseDownRow = fGrid->MouseToCell(x, y).Row; }

// Selects a row from the number column. Press and release must fall on the same row, so a drag
// across rows selects nothing. The selected column is kept, and a click on the header's number
// cell only closes the editor.
void TfrmLineView::GridMouseUp(Qt::MouseButton aButton, int x, int y) {
    if (aButton != Qt::LeftButton) return;
    const TGridCoord cell = fGrid->MouseToCell(x, y);
    if (cell.Row != fiMouseDownRow || cell.Col != 0) return;
    fGrid->HideEditor();
    if (cell.Row > 0) fGrid->FocusCell(fGrid->Col(), cell.Row);
}

bool TfrmLineView::GridMouseWheelDown() {
    // Scrolls one row per call and stops when the last row is in view: with 101 rows and 20
    // visible, the top row goes no further than 81, which shows rows 81 to 100.
    if (fGrid->TopRow() < fGrid->RowCount() - fGrid->VisibleRowCount()) fGrid->SetTopRow(fGrid->TopRow() + 1);
    return true;
}

bool TfrmLineView::GridMouseWheelUp() {
    // Row 1 is the lowest top row, since row 0 is the fixed header.
    if (fGrid->TopRow() > 1) fGrid->SetTopRow(fGrid->TopRow() - 1);
    return true;
}

// Reads the text relative to the selected line's time, so a bare time of day gets its date from
// there; -1 stands for no selection. The three steps can fail separately: the text is unreadable,
// no date can be supplied (time 0), or no entry is found. The last two share one message, and an
// empty result means the jump was made.
QString TfrmLineView::GotoTime(const QString& aText) {
    const int row = fGrid->Row();
    const int64_t selected = row >= 1 && static_cast<size_t>(row) <= fTable->VisibleLines() ? row - 1 : -1;
    const TTimeValue near = TimeNearEntry(*fTable, selected);
    const QByteArray text = aText.toUtf8();
    const TTypedTime typed = ReadTypedTime(std::string_view(text.constData(), static_cast<size_t>(text.size())),
                                           fTable->TimePattern(), near);
    if (!typed.Readable())
        return QStringLiteral("Unreadable time \"%1\": give a date and time as the time column shows them, or HH:MM[:SS]")
            .arg(aText.trimmed());
    const TTimeValue time = typed.On(near);
    const int64_t entry = time == 0 ? -1 : EntryAtTime(*fTable, time);
    if (entry < 0) return QStringLiteral("No shown line has a time");
    fGrid->HideEditor();
    fTable->GotoRow(static_cast<int>(std::min<int64_t>(entry + 1, INT_MAX - 1)));
    return QString();
}

void TfrmLineView::SaveGridSettings() {
    // The table knows the column order and the grid the widths, so the widths are supplied through
    // a callback.
    TRegIo::WriteMemoryStream(u"LVCW", ColumnLayoutBytes(*fTable, [this](int c) { return fGrid->ColWidth(c); }));
}

void TfrmLineView::LoadGridSettings() {
    std::vector<uint8_t> buffer(kColumnLayoutReadLimit);
    // With nothing stored, the table's column order and the default widths stay as they are.
    if (!TRegIo::ReadMemoryStream(u"LVCW", buffer)) return;
    ApplyColumnLayout(buffer, *fTable, [this](int c, int w) { fGrid->SetColWidth(c, w); });
}

void TfrmLineView::SetRowCount(int aRowCount) {
    fGrid->SetRowCount(aRowCount);
    // Any change of the row count may mean other lines are shown, so the strip's bars no longer
    // count as current.
    fStrip->MarkStale();
}
int TfrmLineView::RowCount() const { return fGrid->RowCount(); }
void TfrmLineView::Repaint() {
    fStrip->MarkStale();
    // The selected cell may show another line now.
    ShowHintOf(fGrid->Col(), fGrid->Row());
    fGrid->Invalidate();
}
void TfrmLineView::FitNumberColumn(int64_t aNumber) { FitColWidthToNumber(*fGrid, 0, aNumber, kNumberMargin); }
int TfrmLineView::SelectedRow() const { return fGrid->Row(); }
// Qt keeps override cursors on a stack, so each call with true needs its own call with false, or
// the wait cursor stays.
void TfrmLineView::SetBusy(bool aBusy) {
    if (aBusy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}
int TfrmLineView::VisibleDataRows() const { return fGrid->VisibleRowCount(); }
int TfrmLineView::TopRow() const { return fGrid->TopRow(); }
void TfrmLineView::SetTopRow(int aRow) { fGrid->SetTopRow(aRow); }
// Keeps the current column, so a jump to another line does not shift the view sideways to a
// different cell.
void TfrmLineView::SelectRow(int aRow) { fGrid->FocusCell(fGrid->Col(), aRow); }

} // namespace mirvan
