// The draw grid's keyboard, wheel and mouse handling and its in-place editor.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "gridpaint/DrawGrid.h"

namespace mirvan {

namespace {

// Pixels either side of a column border in which a press starts sizing the column.
constexpr int kSizingZone = 3;
// Angle of one notch of a standard mouse wheel, in eighths of a degree.
constexpr int kWheelStep = 120;

// Where index i ends up when the entry at aFrom moves to aTo and those between shift by one.
int MovedIndex(int i, int aFrom, int aTo) {
    // Moving 2 to 5 turns index 2 into 5, 3 into 2, 4 into 3 and 5 into 4, while 1 and 6 stay.
    // MoveColumn and MoveRow use this to keep the current cell on its content.
    if (i == aFrom) return aTo;
    if (aFrom < aTo && i > aFrom && i <= aTo) return i - 1;
    if (aFrom > aTo && i >= aTo && i < aFrom) return i + 1;
    return i;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Keys and wheel

int TDrawGrid::NextShownCol(int aCol, int aStep) const {
    // The search starts beside aCol, not on it, so callers may pass fiFixedCols - 1 or fiColCount
    // to begin at either end. It stops at the fixed columns and gives -1 when no column with a
    // width is left.
    for (int c = aCol + aStep; c >= fiFixedCols && c < fiColCount; c += aStep)
        if (ColWidth(c) > 0) return c;
    return -1;
}

// Works out a target cell and scroll position in locals and applies them at the end. A navigation
// key counts as used even when nothing moves, as with Up in the first row; other keys return false
// before any state changes.
bool TDrawGrid::NavigationKey(QKeyEvent* e) {
    const bool ctrl = e->modifiers().testFlag(Qt::ControlModifier);
    const bool rowSelect = fOptions.testFlag(goRowSelect);
    // At least 1, so that paging still moves when the viewport is too low for a whole row.
    const int page = std::max(1, PageRows());
    int col = fiCol;
    int row = fiRow;
    int left = fiLeftCol;
    int top = fiTopRow;
    switch (e->key()) {
    case Qt::Key_Up:
        --row;
        break;
    case Qt::Key_Down:
        ++row;
        break;
    case Qt::Key_Left:
        // With whole rows selected, Left and Right scroll the columns and the current column
        // stays.
        if (rowSelect)
            --left;
        else
            col = NextShownCol(fiCol, -1);
        break;
    case Qt::Key_Right:
        if (rowSelect)
            ++left;
        else
            col = NextShownCol(fiCol, 1);
        break;
    case Qt::Key_PageUp:
        // Row and top move by the same amount, which keeps the current row at its place in the
        // viewport: with a page of 10, row 25 under top 20 becomes row 15 under top 10.
        row -= page;
        top -= page;
        break;
    case Qt::Key_PageDown:
        // Computed in 64 bits: a page below the last row of a huge grid must not overflow.
        row = static_cast<int>(std::min<int64_t>(int64_t{row} + page, fiRowCount - 1));
        top = static_cast<int>(std::min<int64_t>(int64_t{top} + page, fiRowCount - 1));
        break;
    case Qt::Key_Home:
        // Plain Home stays in the row and goes to its first shown column; with goRowSelect it goes
        // to the first row instead, and Ctrl does both. End mirrors this.
        if (ctrl || rowSelect) row = fiFixedRows;
        if (ctrl || !rowSelect) col = NextShownCol(fiFixedCols - 1, 1);
        break;
    case Qt::Key_End:
        if (ctrl || rowSelect) row = fiRowCount - 1;
        if (ctrl || !rowSelect) col = NextShownCol(fiColCount, -1);
        break;
    default:
        return false;
    }
    // No shown column lies in that direction, so the current one is kept.
    if (col < 0) col = fiCol;
    row = std::clamp(row, fiFixedRows, fiRowCount - 1);
    // Scroll first: top and left derive from the old position, so applied after FocusCell they
    // would undo the scrolling that brings the new cell into view.
    SetTopLeft(left, top);
    FocusCell(col, row);
    return true;
}

void TDrawGrid::keyPressEvent(QKeyEvent* e) {
    if (NavigationKey(e)) return;
    if (fOptions & goEditing) {
        if (e->key() == Qt::Key_F2 || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            ShowEditor();
            return;
        }
        // Key combinations with these modifiers can carry printable text too, but must not start
        // an edit.
        const bool command =
            e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (!command && !fbEditorReadOnly && !e->text().isEmpty() && e->text().front().isPrint()) {
            // The typed character replaces the cell's text, which the editor opens selected.
            ShowEditor();
            // ShowEditor may decline, for instance when the current cell is in a fixed column;
            // then the character is dropped.
            if (fbEditorMode) QCoreApplication::sendEvent(fEditor, e);
            return;
        }
    }
    e->ignore();
}

void TDrawGrid::wheelEvent(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    if (delta == 0) {
        e->ignore();
        return;
    }
    // A change of direction drops the unused remainder: after 80 left over from turning up, a turn
    // of -40 counts as -40, not as 40.
    if ((delta > 0) != (fiWheelDelta > 0)) fiWheelDelta = 0;
    fiWheelDelta += delta;
    const QPoint pos = e->position().toPoint();
    // Fine-grained wheels add up to whole steps here, three events of 40 making one. A delta of
    // 300 gives two steps and leaves 60 for the next event.
    while (std::abs(fiWheelDelta) >= kWheelStep) {
        const bool up = fiWheelDelta > 0;
        fiWheelDelta -= up ? kWheelStep : -kWheelStep;
        const auto& handler = up ? OnMouseWheelUp : OnMouseWheelDown;
        if (handler && handler(e->modifiers(), pos)) continue;
        const int row = fiRow + (up ? -1 : 1);
        if (row >= fiFixedRows && row < fiRowCount) FocusCell(fiCol, row);
    }
    e->accept();
}

// ---------------------------------------------------------------------------------------------
// Mouse

int TDrawGrid::SizingColAt(int x, int y) const {
    // Borders can be grabbed only within the fixed rows; without a header row FixedHeight() is 0
    // and no y passes.
    if (!(fOptions & goColSizing) || y < 0 || y >= FixedHeight()) return -1;
    // The nearest border wins; on a tie the column to the right, so a narrow one can still grow.
    int best = -1;
    int bestDistance = kSizingZone + 1;
    auto consider = [&](int c) {
        const int left = ColLeft(c);
        if (left < 0) return;
        // The border's grid line counts as distance 0 over its whole width. With the border at 100
        // and a line of 1 pixel, x from 97 to 103 is within the zone.
        const int border = left + ShownWidth(c);
        const int distance =
            x < border ? border - x : std::max(0, x - (border + fiGridLineWidth - 1));
        if (distance <= kSizingZone && distance <= bestDistance) {
            best = c;
            bestDistance = distance;
        }
    };
    for (int c = 0; c < fiFixedCols; ++c)
        consider(c);
    for (int c = fiLeftCol; c < fiColCount; ++c)
        consider(c);
    return best;
}

// Finds a non-fixed column for any x: over the fixed columns the first scrolled one, past the last
// column the one at the right edge or else the last shown. The final fallback, fiDragIndex,
// results in no move.
int TDrawGrid::DropCol(int x) const {
    const int c = ColAtX(x);
    if (c >= fiFixedCols) return c;
    if (x < FixedWidth()) return fiLeftCol;
    const int last = ColAtX(ClientWidth() - 1);
    if (last >= fiFixedCols) return last;
    const int lastShown = LastShownCol();
    return lastShown >= 0 ? lastShown : fiDragIndex;
}

int TDrawGrid::DropRow(int y) const {
    // With a row step and a fixed height of 25 and top row 40, y = 130 gives 40 + 105 / 25 = 44. A
    // y below the viewport counts as its last pixel, and the result never passes the last row.
    if (y < FixedHeight()) return fiTopRow;
    const int64_t row =
        fiTopRow + int64_t{std::min(y, ClientHeight() - 1) - FixedHeight()} / RowStep();
    return static_cast<int>(std::min<int64_t>(row, fiRowCount - 1));
}

void TDrawGrid::HandlePress(QMouseEvent* e, bool aDouble) {
    const QPoint pos = e->position().toPoint();
    if (e->button() == Qt::LeftButton && fDrag == EDrag::None) {
        if (focusPolicy() & Qt::ClickFocus) setFocus(Qt::MouseFocusReason);
        // Tested before the cell, as a border's zone overlaps header cells whose press would start
        // moving the column.
        const int sizingCol = SizingColAt(pos.x(), pos.y());
        if (sizingCol >= 0 && aDouble && OnFitColumn) {
            // A double click on a column's border fits the column to its texts.
            OnFitColumn(sizingCol);
        } else if (sizingCol >= 0) {
            fDrag = EDrag::ColSizing;
            fiDragIndex = sizingCol;
            fiDragStartX = pos.x();
            // A stretched last column is sized from the width it shows.
            fiDragStartWidth = ShownWidth(sizingCol);
        } else {
            PressCell(MouseToCell(pos), aDouble);
        }
    }
    if (OnMouseDown) OnMouseDown(e->button(), e->modifiers(), pos.x(), pos.y());
}

void TDrawGrid::PressCell(TGridCoord aCell, bool aDouble) {
    if (!aCell.IsValid()) return;
    // The corner cell, fixed both ways, starts no drag. An open editor is closed before a drag
    // begins.
    if (aCell.Row < fiFixedRows) {
        if (aCell.Col >= fiFixedCols && (fOptions & goColMoving)) {
            HideEditor();
            fDrag = EDrag::ColMoving;
            fiDragIndex = aCell.Col;
            fiDragTarget = aCell.Col;
        }
    } else if (aCell.Col < fiFixedCols) {
        if (fOptions & goRowMoving) {
            HideEditor();
            fDrag = EDrag::RowMoving;
            fiDragIndex = aCell.Row;
            fiDragTarget = aCell.Row;
        }
    } else if (aCell.Col == fiCol && aCell.Row == fiRow) {
        // A click on the current cell opens its editor.
        if (fOptions & goEditing) ShowEditor();
    } else if (FocusCell(aCell.Col, aCell.Row) && aDouble && (fOptions & goEditing)) {
        ShowEditor();
    }
}

void TDrawGrid::mousePressEvent(QMouseEvent* e) {
    HandlePress(e, false);
}

void TDrawGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    HandlePress(e, true);
}

void TDrawGrid::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    switch (fDrag) {
    case EDrag::ColSizing:
        // Measured from the start of the drag, not from the last move: 64 wide at x = 200 becomes
        // 14 at x = 150. The minimum of 1 keeps the column from vanishing during the drag.
        SetColWidth(fiDragIndex, std::max(1, fiDragStartWidth + pos.x() - fiDragStartX));
        break;
    case EDrag::ColMoving:
        // Dragging beyond an edge scrolls one column per move.
        if (pos.x() < FixedWidth())
            SetLeftCol(fiLeftCol - 1);
        else if (pos.x() >= ClientWidth())
            SetLeftCol(fiLeftCol + 1);
        // Found after the scrolling above, so that it refers to the columns now shown.
        fiDragTarget = DropCol(pos.x());
        viewport()->update();
        break;
    case EDrag::RowMoving:
        if (pos.y() < FixedHeight())
            SetTopRow(fiTopRow - 1);
        else if (pos.y() >= ClientHeight())
            SetTopRow(fiTopRow + 1);
        fiDragTarget = DropRow(pos.y());
        viewport()->update();
        break;
    case EDrag::None:
        if (SizingColAt(pos.x(), pos.y()) >= 0)
            viewport()->setCursor(Qt::SplitHCursor);
        else
            viewport()->unsetCursor();
        break;
    }
}

void TDrawGrid::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (e->button() == Qt::LeftButton && fDrag != EDrag::None) {
        // The drag is ended before the move, so handlers called by MoveColumn or MoveRow find none
        // in progress. Sizing needs nothing more, as each mouse move has already set the width.
        const EDrag drag = fDrag;
        const int from = fiDragIndex;
        fDrag = EDrag::None;
        fiDragIndex = -1;
        fiDragTarget = -1;
        viewport()->update();
        if (drag == EDrag::ColMoving)
            MoveColumn(from, DropCol(pos.x()));
        else if (drag == EDrag::RowMoving)
            MoveRow(from, DropRow(pos.y()));
    }
    if (OnMouseUp) OnMouseUp(e->button(), e->modifiers(), pos.x(), pos.y());
}

void TDrawGrid::MoveColumn(int aFromIndex, int aToIndex) {
    if (aFromIndex == aToIndex || aFromIndex < 0 || aToIndex < 0 || aFromIndex >= fiColCount ||
        aToIndex >= fiColCount)
        return;
    // Rotating shifts the widths between: 64, 50, 30, 20 with 0 moved to 2 becomes 50, 30, 64, 20.
    const auto from = fColWidths.begin() + aFromIndex;
    const auto to = fColWidths.begin() + aToIndex;
    if (aFromIndex < aToIndex)
        std::rotate(from, from + 1, to + 1);
    else
        std::rotate(to, from, from + 1);
    fiCol = MovedIndex(fiCol, aFromIndex, aToIndex);
    ClampCurrent();
    LayoutChanged();
    if (OnColumnMoved) OnColumnMoved(aFromIndex, aToIndex);
}

void TDrawGrid::MoveRow(int aFromIndex, int aToIndex) {
    if (aFromIndex == aToIndex || aFromIndex < 0 || aToIndex < 0 || aFromIndex >= fiRowCount ||
        aToIndex >= fiRowCount)
        return;
    // Rows have no stored heights to move; only the current row and an open editor follow. The
    // owner reorders its data in OnRowMoved.
    fiRow = MovedIndex(fiRow, aFromIndex, aToIndex);
    ClampCurrent();
    PlaceEditor();
    viewport()->update();
    if (OnRowMoved) OnRowMoved(aFromIndex, aToIndex);
}

// ---------------------------------------------------------------------------------------------
// In-place editor

void TDrawGrid::ShowEditor() {
    if (!(fOptions & goEditing) || fiCol < fiFixedCols || fiRow < fiFixedRows) return;
    ScrollInView(fiCol, fiRow);
    if (!fbEditorMode) {
        fbEditorMode = true;
        LoadEditor();
    }
    PlaceEditor();
    if (fEditor->isVisible()) fEditor->setFocus(Qt::OtherFocusReason);
}

void TDrawGrid::SetEditorReadOnly(bool aReadOnly) {
    fbEditorReadOnly = aReadOnly;
    fEditor->setReadOnly(aReadOnly);
}

void TDrawGrid::HideEditor() {
    if (!fbEditorMode) return;
    fbEditorMode = false;
    // Focus goes to the grid before hiding, since Qt would otherwise pass it to another widget.
    if (fEditor->hasFocus()) setFocus(Qt::OtherFocusReason);
    fEditor->hide();
    InvalidateCell(fiCol, fiRow);
}

void TDrawGrid::LoadEditor() {
    fEditor->setText(OnGetEditText ? OnGetEditText(fiCol, fiRow) : QString());
    fEditor->selectAll();
}

void TDrawGrid::PlaceEditor() {
    if (!fbEditorMode) return;
    const TRect r = CellRect(fiCol, fiRow);
    if (r.IsEmpty()) {
        // Scrolled out of view: the editor stays open and comes back with its cell.
        if (fEditor->hasFocus()) setFocus(Qt::OtherFocusReason);
        fEditor->hide();
        return;
    }
    fEditor->setGeometry(r.ToQRect());
    if (fEditor->isHidden()) {
        // Focus returns to the editor only if the grid holds it, so an editor scrolling back into
        // view takes it from no other widget.
        const bool focus = hasFocus();
        fEditor->show();
        if (focus) fEditor->setFocus(Qt::OtherFocusReason);
    }
}

bool TDrawGrid::EditorKey(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        HideEditor();
        return true;
    // These leave the editor for the grid's navigation; Left, Right, Home and End stay with the
    // text cursor.
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return NavigationKey(e);
    default:
        // The direct event() call below bypasses event filters; sendEvent would lead back into
        // this method without end.
        if (!fbEditorReadOnly) return false;
        // What a read-only editor leaves (typing, Delete) goes no further: the grid's own keys
        // would act on the cell's line.
        fEditor->event(e);
        return true;
    }
}

// A key that edits text: a read-only editor keeps it from the shortcuts (Delete would delete
// the line) and leaves it unused.
static bool EditingKey(const QKeyEvent* e) {
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    // Tested by key, because the text these two carry is not printable.
    if (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) return true;
    return !e->text().isEmpty() && e->text().front().isPrint();
}

bool TDrawGrid::eventFilter(QObject* aWatched, QEvent* e) {
    if (aWatched == fEditor && e->type() == QEvent::KeyPress)
        return EditorKey(static_cast<QKeyEvent*>(e));
    // Qt asks with ShortcutOverride before trying shortcuts; accepting it makes the key arrive as
    // an ordinary key press.
    if (aWatched == fEditor && e->type() == QEvent::ShortcutOverride && fbEditorReadOnly &&
        EditingKey(static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
    }
    return QAbstractScrollArea::eventFilter(aWatched, e);
}

} // namespace mirvan
