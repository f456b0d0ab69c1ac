#include "lineview/formLineView.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "gridpaint/DrawGrid.h"
#include "gridpaint/QtText.h"
#include "gridpaint/QuorvelGridUtils.h"
#include "lineview/ColumnLayout.h"
#include "model/Highlighting.h"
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
// What the in-place editor holds at most (a line editor's own limit).
constexpr size_t kEditorChars = 32767;

} // namespace

TfrmLineView::TfrmLineView(const TIniFileIo& aIni, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fGrid = new TDrawGrid(this);
    layout->addWidget(fGrid);

    QFont font = QApplication::font();
    font.setPointSize(8);
    if (!aIni.LvFontName().empty()) font.setFamily(QStr(aIni.LvFontName()));
    if (aIni.LvFontSize() > 0) font.setPointSize(aIni.LvFontSize());
    fGrid->setFont(font);
    fGrid->SetDefaultRowHeight(kRowHeight);
    fGrid->SetDefaultColWidth(aIni.LvDefaultColWidth());
    fTable = std::make_unique<TLineTable>(aIni, static_cast<ILineGrid*>(this));
    fGrid->SetRowCount(2);
    fGrid->SetColCount(fTable->GetColCount());
    fGrid->SetColWidth(0, kNumberColumnWidth);
    fGrid->SetFixedRows(1);
    fGrid->SetFixedCols(1);
    fGrid->SetOptions(goColSizing | goColMoving | goEditing | goThumbTracking);

    fGrid->OnDrawCell = [this](int c, int r, const TRect& rect, TGridDrawState s) { GridDrawCell(c, r, rect, s); };
    fGrid->OnColumnMoved = [this](int from, int to) { GridColumnMoved(from, to); };
    fGrid->OnSelectCell = [this](int c, int r) { return GridSelectCell(c, r); };
    fGrid->OnGetEditText = [this](int c, int r) { return GridGetEditText(c, r); };
    // The editor lets the user select and copy a cell's text; what is typed never reaches the table.
    fGrid->OnSetEditText = [](int, int, const QString&) {};
    fGrid->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) { GridMouseDown(b, x, y); };
    fGrid->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) { GridMouseUp(b, x, y); };
    fGrid->OnMouseWheelDown = [this](Qt::KeyboardModifiers, const QPoint&) { return GridMouseWheelDown(); };
    fGrid->OnMouseWheelUp = [this](Qt::KeyboardModifiers, const QPoint&) { return GridMouseWheelUp(); };

    LoadGridSettings();
}

TfrmLineView::~TfrmLineView() {
    // The grid goes before the table, so that nothing paints a freed table.
    fGrid->OnDrawCell = nullptr;
}

UString TfrmLineView::CellText(int aCol, int aRow, size_t aMaxChars) const {
    if (aRow < 1 || static_cast<size_t>(aRow) > fTable->VisibleLines() || aCol < 0 || aCol >= fTable->GetColCount())
        return UString();
    const TLine& line = fTable->Entry(static_cast<size_t>(aRow) - 1);
    return line.GetCol(static_cast<uint32_t>(fTable->Columns()[static_cast<size_t>(aCol)].IdIndex()), fTable->Model(),
                       aMaxChars);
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
        if (aCol <= fTable->SortColCount()) canvas.SetFontStyle(canvas.FontStyle() | fsBold | fsUnderline);
        DrawCellText(*fGrid, aRect, header);
        return;
    }
    canvas.SetFontStyle(aRow == fGrid->Row() ? TFontStyles(fsBold) : TFontStyles());
    if (aCol == 0) {
        DrawCellTextAligned(*fGrid, aRect, QString::number(aRow), taRightJustify);
        return;
    }
    if (fTable->VisibleLines() == 0 || static_cast<size_t>(aRow) > fTable->VisibleLines()) return;
    const TLine& line = fTable->Entry(static_cast<size_t>(aRow) - 1);
    const size_t visible = static_cast<size_t>(std::max(0, aRect.Right - aRect.Left)) + kZeroWidthMargin;
    const QString text = QStr(CellText(aCol, aRow, visible));
    const THighlighting* rule = line.Highlighting();
    if (rule != nullptr && rule->State() == esMarked) {
        const QColor previous = canvas.BrushColor();
        canvas.SetBrushColor(QColorOf(rule->Color()));
        DrawCellText(*fGrid, aRect, text);
        canvas.SetBrushColor(previous);
    } else {
        DrawCellText(*fGrid, aRect, text);
    }
}

void TfrmLineView::GridColumnMoved(int aFromIndex, int aToIndex) {
    UString lineId;
    const int r = fGrid->Row();
    if (r >= 1 && static_cast<size_t>(r - 1) < fTable->VisibleLines())
        lineId = fTable->Entry(static_cast<size_t>(r) - 1).GetCol(0, fTable->Model());
    fTable->MoveColumn(aFromIndex, aToIndex);
    fTable->RefreshLines();
    if (!lineId.empty()) fTable->GotoLine(lineId);
}

bool TfrmLineView::GridSelectCell(int aCol, int aRow) {
    if (fTable->VisibleLines() == 0 || aRow < 1 || static_cast<size_t>(aRow) > fTable->VisibleLines()) {
        fGrid->SetHint(QString());
    } else {
        UString text = CellText(aCol, aRow, kHintChars + 1);
        if (text.size() > kHintChars) text.replace(kHintChars - 1, UString::npos, u"\u2026");
        fGrid->SetHint(QStr(fTable->Columns()[static_cast<size_t>(aCol)].Header() + u": " + text));
    }
    fGrid->Invalidate();
    return true;
}

QString TfrmLineView::GridGetEditText(int aCol, int aRow) {
    if (fTable->VisibleLines() == 0) return QString();
    if (aCol <= 0 || aRow <= 0) return QStringLiteral("?");
    return QStr(CellText(aCol, aRow, kEditorChars));
}

void TfrmLineView::GridMouseDown(Qt::MouseButton, int x, int y) { fiMouseDownRow = fGrid->MouseToCell(x, y).Row; }

void TfrmLineView::GridMouseUp(Qt::MouseButton aButton, int x, int y) {
    if (aButton != Qt::LeftButton) return;
    const TGridCoord cell = fGrid->MouseToCell(x, y);
    if (cell.Row != fiMouseDownRow || cell.Col != 0) return;
    fGrid->HideEditor();
    if (cell.Row > 0) fGrid->FocusCell(fGrid->Col(), cell.Row);
}

bool TfrmLineView::GridMouseWheelDown() {
    if (fGrid->TopRow() < fGrid->RowCount() - fGrid->VisibleRowCount()) fGrid->SetTopRow(fGrid->TopRow() + 1);
    return true;
}

bool TfrmLineView::GridMouseWheelUp() {
    if (fGrid->TopRow() > 1) fGrid->SetTopRow(fGrid->TopRow() - 1);
    return true;
}

void TfrmLineView::SaveGridSettings() {
    TRegIo::WriteMemoryStream(u"LVCW", ColumnLayoutBytes(*fTable, [this](int c) { return fGrid->ColWidth(c); }));
}

void TfrmLineView::LoadGridSettings() {
    std::vector<uint8_t> buffer(kColumnLayoutReadLimit);
    if (!TRegIo::ReadMemoryStream(u"LVCW", buffer)) return;
    ApplyColumnLayout(buffer, *fTable, [this](int c, int w) { fGrid->SetColWidth(c, w); });
}

void TfrmLineView::SetRowCount(int aRowCount) { fGrid->SetRowCount(aRowCount); }
int TfrmLineView::RowCount() const { return fGrid->RowCount(); }
void TfrmLineView::Repaint() { fGrid->Invalidate(); }
void TfrmLineView::FitNumberColumn(int64_t aNumber) { FitColWidthToNumber(*fGrid, 0, aNumber, kNumberMargin); }
int TfrmLineView::SelectedRow() const { return fGrid->Row(); }
void TfrmLineView::SetBusy(bool aBusy) {
    if (aBusy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}
int TfrmLineView::VisibleDataRows() const { return fGrid->VisibleRowCount(); }
void TfrmLineView::SetTopRow(int aRow) { fGrid->SetTopRow(aRow); }
void TfrmLineView::SelectRow(int aRow) { fGrid->FocusCell(fGrid->Col(), aRow); }

} // namespace mirvan
