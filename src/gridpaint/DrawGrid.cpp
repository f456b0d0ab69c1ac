/*
 * Lays out, scrolls and paints a grid whose cells are drawn by a callback. Positions are whole
 * cells: fiLeftCol and fiTopRow name the first scrolling column and row, and the geometry methods
 * turn them and the column widths into pixels for painting and mouse lookup. Setters that change
 * counts or sizes end in LayoutChanged, which brings the position, the scroll bars and the editor
 * into line; scrolling goes through SetTopLeft. A column of width 0 or less is hidden and takes no
 * room. paintEvent draws the cells, then the grid lines and the drag mark over them, or just a
 * stored picture while the grid is frozen.
 */
#include "gridpaint/DrawGrid.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace mirvan {

TDrawGrid::TDrawGrid(QWidget* parent) : QAbstractScrollArea(parent), fCanvas(font()) {
    // Holds one width for each column; ColWidth indexes it by column number, so it must change
    // size together with fiColCount.
    fColWidths.assign(static_cast<size_t>(fiColCount), fiDefaultColWidth);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    // Qt no longer clears the viewport before a paint, so paintEvent has to fill the whole dirty
    // area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setTracking(false);
    horizontalScrollBar()->setTracking(false);

    fEditor = new QLineEdit(viewport());
    fEditor->setFrame(false);
    // A cell may hold more than a line editor takes by default.
    fEditor->setMaxLength(std::numeric_limits<int>::max());
    fEditor->hide();
    fEditor->installEventFilter(this);
    // textEdited comes from the user's typing and not from setText, so text loaded into the editor
    // by code isn't reported back as an edit.
    connect(fEditor, &QLineEdit::textEdited, this, [this](const QString& aText) {
        if (fbEditorMode && OnSetEditText) OnSetEditText(fiCol, fiRow, aText);
    });
    LayoutChanged();
}

TDrawGrid::~TDrawGrid() = default;

// ---------------------------------------------------------------------------------------------
// Size and layout

void TDrawGrid::SetColCount(int aCount) {
    aCount = std::max(aCount, 1);
    if (aCount == fiColCount) return;
    fiColCount = aCount;
    fColWidths.resize(static_cast<size_t>(aCount), fiDefaultColWidth);
    // At least one column stays unfixed. ClampCurrent needs that, as std::clamp is undefined when
    // its lower bound exceeds the upper one.
    fiFixedCols = std::min(fiFixedCols, fiColCount - 1);
    if (fiCol >= fiColCount) HideEditor();
    ClampCurrent();
    LayoutChanged();
}

void TDrawGrid::SetRowCount(int aCount) {
    aCount = std::max(aCount, 1);
    if (aCount == fiRowCount) return;
    fiRowCount = aCount;
    fiFixedRows = std::min(fiFixedRows, fiRowCount - 1);
    if (fiRow >= fiRowCount) HideEditor();
    ClampCurrent();
    LayoutChanged();
}

void TDrawGrid::SetFixedCols(int aCount) {
    // At most one column can be fixed, and none in a grid of a single column.
    aCount = std::clamp(aCount, 0, std::min(1, fiColCount - 1));
    if (aCount == fiFixedCols) return;
    fiFixedCols = aCount;
    HideEditor();
    ClampCurrent();
    LayoutChanged();
}

void TDrawGrid::SetFixedRows(int aCount) {
    aCount = std::clamp(aCount, 0, std::min(1, fiRowCount - 1));
    if (aCount == fiFixedRows) return;
    fiFixedRows = aCount;
    HideEditor();
    ClampCurrent();
    LayoutChanged();
}

// Overwrites widths set one by one. There is no early return for an unchanged default, since
// single columns may still differ from it.
void TDrawGrid::SetDefaultColWidth(int aWidth) {
    fiDefaultColWidth = aWidth;
    std::fill(fColWidths.begin(), fColWidths.end(), aWidth);
    LayoutChanged();
}

void TDrawGrid::SetDefaultRowHeight(int aHeight) {
    aHeight = std::max(aHeight, 1);
    if (aHeight == fiDefaultRowHeight) return;
    fiDefaultRowHeight = aHeight;
    LayoutChanged();
}

int TDrawGrid::ColWidth(int aCol) const {
    if (aCol < 0 || aCol >= fiColCount) return 0;
    return fColWidths[static_cast<size_t>(aCol)];
}

void TDrawGrid::SetColWidth(int aCol, int aWidth) {
    if (aCol < 0 || aCol >= fiColCount || fColWidths[static_cast<size_t>(aCol)] == aWidth) return;
    fColWidths[static_cast<size_t>(aCol)] = aWidth;
    LayoutChanged();
}

void TDrawGrid::SetGridLineWidth(int aWidth) {
    aWidth = std::max(aWidth, 0);
    if (aWidth == fiGridLineWidth) return;
    fiGridLineWidth = aWidth;
    LayoutChanged();
}

int TDrawGrid::ClientWidth() const {
    return viewport()->width();
}
int TDrawGrid::ClientHeight() const {
    return viewport()->height();
}

int TDrawGrid::ColStep(int aCol) const {
    const int w = ColWidth(aCol);
    return w > 0 ? w + fiGridLineWidth : 0;
}

// The width as painted: with goStretchLastCol the last shown column reaches to the right edge. In
// a client area of 300 with lines of 1, a column of width 50 at 200 is shown 99 wide. ColLeft may
// go on adding unstretched widths, because nothing shown lies right of the stretched column.
int TDrawGrid::ShownWidth(int aCol) const {
    const int w = ColWidth(aCol);
    if (!(fOptions & goStretchLastCol) || w <= 0 || aCol != LastShownCol()) return w;
    const int left = ColLeft(aCol);
    return left < 0 ? w : std::max(w, ClientWidth() - left - fiGridLineWidth);
}

int TDrawGrid::ShownStep(int aCol) const {
    const int w = ShownWidth(aCol);
    return w > 0 ? w + fiGridLineWidth : 0;
}

int TDrawGrid::FixedWidth() const {
    int x = 0;
    for (int c = 0; c < fiFixedCols; ++c)
        x += ColStep(c);
    return x;
}

// Counts the rows shown in full. One line width is added because the last row may lose the line
// below it: with a client height of 125, a fixed height of 21, lines of 1 and a row step of 21,
// 105 / 21 gives 5 rows.
int TDrawGrid::PageRows() const {
    const int space = ClientHeight() - FixedHeight() + fiGridLineWidth;
    return space > 0 ? space / RowStep() : 0;
}

// The last page ends with the last row: 100 rows at 5 a page give 95. When all rows fit, the
// result is the first unfixed row.
int TDrawGrid::MaxTopRow() const {
    return std::max(fiFixedRows, fiRowCount - std::max(1, PageRows()));
}

int TDrawGrid::LastShownCol() const {
    for (int c = fiColCount - 1; c >= fiFixedCols; --c)
        if (ColWidth(c) > 0) return c;
    return -1;
}

int TDrawGrid::MaxLeftCol() const {
    const int lastShown = LastShownCol();
    if (lastShown < 0) return fiFixedCols;
    // The smallest left column from which all columns up to the last one are shown in full.
    const int space = ClientWidth() - FixedWidth() + fiGridLineWidth;
    // Adds up columns from the right. With five columns of 100, lines of 1, one fixed column and a
    // client width of 304, the space is 204: columns 4 and 3 take 202, column 2 no longer fits, so
    // the result is 3.
    int best = -1;
    int sum = 0;
    for (int c = fiColCount - 1; c >= fiFixedCols; --c) {
        sum += ColStep(c);
        if (sum > space) break;
        best = c;
    }
    // The last shown column may be too wide to fit, leaving best unset or on a hidden column
    // behind it. It then becomes the left column itself, so that it can still be reached.
    if (best < 0 || best > lastShown) best = lastShown;
    return std::max(best, fiFixedCols);
}

// Gives -1 for a column that is hidden, scrolled out at the left, or would start at or beyond the
// right edge. A column cut off by that edge still has a position.
int TDrawGrid::ColLeft(int aCol) const {
    if (ColWidth(aCol) <= 0) return -1;
    int x = 0;
    if (aCol < fiFixedCols) {
        for (int c = 0; c < aCol; ++c)
            x += ColStep(c);
    } else if (aCol >= fiLeftCol) {
        x = FixedWidth();
        for (int c = fiLeftCol; c < aCol && x < ClientWidth(); ++c)
            x += ColStep(c);
    } else {
        return -1;
    }
    return x < ClientWidth() ? x : -1;
}

int TDrawGrid::RowTop(int aRow) const {
    if (aRow < 0 || aRow >= fiRowCount) return -1;
    // 64 bits, since a far row's distance may not fit an int: 200 million rows at a step of 21 are
    // 4.2 billion pixels.
    int64_t y;
    if (aRow < fiFixedRows)
        y = int64_t{aRow} * RowStep();
    else if (aRow >= fiTopRow)
        y = FixedHeight() + int64_t{aRow - fiTopRow} * RowStep();
    else
        return -1;
    return y < ClientHeight() ? static_cast<int>(y) : -1;
}

TRect TDrawGrid::CellRect(int aCol, int aRow) const {
    const int x = ColLeft(aCol);
    const int y = RowTop(aRow);
    if (x < 0 || y < 0) return {};
    return {x, y, x + ShownWidth(aCol), y + fiDefaultRowHeight};
}

// A grid line belongs to the column on its left, as the steps include it. Hidden columns add 0 and
// so are never hit.
int TDrawGrid::ColAtX(int x) const {
    if (x < 0 || x >= ClientWidth()) return -1;
    int left = 0;
    for (int c = 0; c < fiFixedCols; ++c) {
        left += ColStep(c);
        if (x < left) return c;
    }
    for (int c = fiLeftCol; c < fiColCount && left < ClientWidth(); ++c) {
        left += ShownStep(c);
        if (x < left) return c;
    }
    return -1;
}

TGridCoord TDrawGrid::MouseToCell(int x, int y) const {
    if (y < 0 || y >= ClientHeight()) return {};
    const int col = ColAtX(x);
    if (col < 0) return {};
    int64_t row;
    if (y < FixedHeight())
        row = y / RowStep();
    else
        row = fiTopRow + int64_t{y - FixedHeight()} / RowStep();
    if (row >= fiRowCount) return {};
    return {col, static_cast<int>(row)};
}

int TDrawGrid::VisibleRowCount() const {
    return std::max(0, std::min(PageRows(), fiRowCount - fiTopRow));
}

// The span from fiLeftCol to the last column that fits in full, hidden ones between them included:
// with 2 and 4 fitting and 3 hidden it is 3. It is 0 when not even the first shown column fits.
int TDrawGrid::VisibleColCount() const {
    int x = FixedWidth();
    int lastFull = fiLeftCol - 1;
    for (int c = fiLeftCol; c < fiColCount; ++c) {
        const int w = ColWidth(c);
        if (w <= 0) continue;
        if (x + w > ClientWidth()) break;
        lastFull = c;
        x += w + fiGridLineWidth;
    }
    return lastFull - fiLeftCol + 1;
}

void TDrawGrid::SetTopRow(int aRow) {
    SetTopLeft(fiLeftCol, aRow);
}
void TDrawGrid::SetLeftCol(int aCol) {
    SetTopLeft(aCol, fiTopRow);
}

// Clamps first, so callers may pass positions out of range. The new position is stored before the
// scroll bars and the editor are updated from it, and the handler is called last, when all of them
// agree.
void TDrawGrid::SetTopLeft(int aLeftCol, int aTopRow) {
    aLeftCol = std::clamp(aLeftCol, fiFixedCols, MaxLeftCol());
    aTopRow = std::clamp(aTopRow, fiFixedRows, MaxTopRow());
    if (aLeftCol == fiLeftCol && aTopRow == fiTopRow) return;
    fiLeftCol = aLeftCol;
    fiTopRow = aTopRow;
    UpdateScrollBars();
    PlaceEditor();
    viewport()->update();
    if (OnTopLeftChanged) OnTopLeftChanged();
}

void TDrawGrid::ClampCurrent() {
    fiCol = std::clamp(fiCol, fiFixedCols, fiColCount - 1);
    fiRow = std::clamp(fiRow, fiFixedRows, fiRowCount - 1);
}

// Moves the view no further than needed: with 5 rows a page and row 10 on top, asking for row 17
// puts 13 on top. With goRowSelect the columns stay put, since the whole row is selected.
void TDrawGrid::ScrollInView(int aCol, int aRow) {
    int top = fiTopRow;
    int left = fiLeftCol;
    const int page = std::max(1, PageRows());
    if (aRow >= fiFixedRows) {
        if (aRow < top)
            top = aRow;
        else if (aRow - top >= page)
            top = aRow - page + 1;
    }
    if (aCol >= fiFixedCols && !(fOptions & goRowSelect)) {
        if (aCol < left) {
            left = aCol;
        } else {
            // Drop columns at the left until the cell's right edge is inside the client area.
            int right = FixedWidth() + ColWidth(aCol);
            for (int c = left; c < aCol; ++c)
                right += ColStep(c);
            // Stops at aCol at the latest, so a cell wider than the client area starts at the left
            // of the scrolling part.
            while (left < aCol && right > ClientWidth())
                right -= ColStep(left++);
        }
    }
    SetTopLeft(left, top);
}

void TDrawGrid::UpdateScrollBars() {
    // Setting a range or value can call scrollContentsBy, which reads both bars. Without this flag
    // the horizontal bar's old value would be taken as the new left column while only the vertical
    // one is up to date.
    fbSyncingScrollBars = true;
    QScrollBar* v = verticalScrollBar();
    v->setRange(fiFixedRows, MaxTopRow());
    v->setPageStep(std::max(1, PageRows()));
    v->setValue(fiTopRow);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(fiFixedCols, MaxLeftCol());
    h->setPageStep(std::max(1, VisibleColCount()));
    h->setValue(fiLeftCol);
    fbSyncingScrollBars = false;
}

void TDrawGrid::LayoutChanged() {
    if (fbSyncingScrollBars) return; // a scroll bar appearing resizes the viewport; done below
    // Showing or hiding a scroll bar changes the client area, which may change the ranges again.
    for (int pass = 0; pass < 3; ++pass) {
        const QSize client = viewport()->size();
        const int left = std::clamp(fiLeftCol, fiFixedCols, MaxLeftCol());
        const int top = std::clamp(fiTopRow, fiFixedRows, MaxTopRow());
        const bool moved = left != fiLeftCol || top != fiTopRow;
        fiLeftCol = left;
        fiTopRow = top;
        UpdateScrollBars();
        if (moved && OnTopLeftChanged) OnTopLeftChanged();
        // The layout is settled once the bars leave the viewport's size alone. The limit on passes
        // ends the case where a bar's appearing and vanishing keep causing each other.
        if (viewport()->size() == client) break;
    }
    PlaceEditor();
    viewport()->update();
}

void TDrawGrid::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    LayoutChanged();
}

// The pixel distances Qt passes are ignored, because the bars count in columns and rows.
void TDrawGrid::scrollContentsBy(int, int) {
    if (fbSyncingScrollBars) return;
    SetTopLeft(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// ---------------------------------------------------------------------------------------------
// Current cell and options

bool TDrawGrid::FocusCell(int aCol, int aRow) {
    if (aCol < fiFixedCols || aCol >= fiColCount || aRow < fiFixedRows || aRow >= fiRowCount)
        return false;
    // The current cell is accepted without asking OnSelectCell and without scrolling to it.
    if (aCol == fiCol && aRow == fiRow) return true;
    if (OnSelectCell && !OnSelectCell(aCol, aRow)) return false;
    // The handler may have changed the grid.
    if (aCol >= fiColCount || aRow >= fiRowCount) return false;
    // Read after the handler has run, as that may have closed the editor. An editor that isn't
    // kept is closed while fiCol and fiRow still name its own cell.
    const bool keepEditor = fbEditorMode && (fOptions & goAlwaysShowEditor);
    if (!keepEditor) HideEditor();
    fiCol = aCol;
    fiRow = aRow;
    ScrollInView(aCol, aRow);
    if (keepEditor) {
        // Loaded only now that fiCol and fiRow name the new cell. ScrollInView places the editor
        // only if the view moved, so it is placed here in any case.
        LoadEditor();
        PlaceEditor();
    }
    viewport()->update();
    return true;
}

void TDrawGrid::SetOptions(TGridOptions aOptions) {
    fOptions = aOptions;
    if (!(fOptions & goEditing)) HideEditor();
    verticalScrollBar()->setTracking(fOptions.testFlag(goThumbTracking));
    horizontalScrollBar()->setTracking(fOptions.testFlag(goThumbTracking));
    if (!(fOptions & goColSizing)) viewport()->unsetCursor();
    // goStretchLastCol changes the shown width of a column, so the layout is done anew.
    LayoutChanged();
}

// ---------------------------------------------------------------------------------------------
// Painting

void TDrawGrid::Invalidate() {
    viewport()->update();
}

void TDrawGrid::InvalidateCell(int aCol, int aRow) {
    // A cell out of view has an empty rectangle and needs no repaint. The update below takes in
    // the grid lines at the cell's right and bottom.
    const TRect r = CellRect(aCol, aRow);
    if (!r.IsEmpty())
        viewport()->update(r.Left, r.Top, r.Width() + fiGridLineWidth,
                           r.Height() + fiGridLineWidth);
}

void TDrawGrid::Repaint() {
    viewport()->repaint();
}

void TDrawGrid::SetFrozen(bool aOn) {
    if (aOn == Frozen()) return;
    if (aOn) {
        // A picture of at least a pixel, so that a grid not shown yet is frozen too.
        const qreal ratio = devicePixelRatioF();
        // Sized in device pixels to stay sharp on scaled screens: 400 x 300 at a ratio of 1.5
        // makes a picture of 600 x 450.
        QPixmap picture(QSize(std::max(1, viewport()->width()), std::max(1, viewport()->height())) * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(palette().color(QPalette::Base));
        // render runs paintEvent, so fFrozen must still be unset here for the live grid to be
        // drawn; it is assigned afterwards.
        if (viewport()->width() > 0 && viewport()->height() > 0) viewport()->render(&picture);
        fFrozen = picture;
    } else {
        fFrozen = QPixmap();
    }
    viewport()->update();
}

void TDrawGrid::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    const QRect dirty = e->rect();
    // Also covers what lies outside the frozen picture when the viewport has grown since it was
    // taken.
    p.fillRect(dirty, palette().color(QPalette::Base));
    if (Frozen()) {
        p.drawPixmap(0, 0, fFrozen);
        return;
    }

    // The shown columns with their left edges, fixed first.
    std::vector<std::pair<int, int>> cols;
    int right = 0;
    auto addCol = [&](int c) {
        if (ColWidth(c) <= 0) return;
        cols.emplace_back(c, right);
        right += ShownStep(c);
    };
    for (int c = 0; c < fiFixedCols; ++c)
        addCol(c);
    for (int c = fiLeftCol; c < fiColCount && right < ClientWidth(); ++c)
        addCol(c);

    // Declared after the painter and so destroyed before it: the canvas lets go of the painter
    // while that still exists, even if a draw handler throws.
    struct CanvasGuard {
        TDrawGrid& g;
        ~CanvasGuard() {
            g.fCanvas.End();
            g.fCanvas.SetFont(g.font());
        }
    } guard{*this};
    fCanvas.Begin(&p);

    auto paintRow = [&](int r, int y) {
        // QRect's bottom and right are the last pixels inside, while a cell's lower and right
        // edges lie one past it, hence the mix of strict and non-strict comparisons.
        if (y + fiDefaultRowHeight <= dirty.top() || y > dirty.bottom()) return;
        for (const auto& [c, x] : cols) {
            const TRect rect{x, y, x + ShownWidth(c), y + fiDefaultRowHeight};
            if (rect.Right > dirty.left() && rect.Left <= dirty.right()) PaintCell(p, c, r, rect);
        }
    };
    int bottom = 0;
    for (int r = 0; r < fiFixedRows; ++r, bottom += RowStep())
        paintRow(r, bottom);
    // Rows above the dirty area are skipped by arithmetic, not one by one.
    int r = fiTopRow;
    if (dirty.top() > bottom) {
        // With a dirty top of 500, a bottom of 21 and a step of 21, 22 rows are skipped and
        // painting starts at 483, with the row that contains 500.
        const int skip = (dirty.top() - bottom) / RowStep();
        r += skip;
        bottom += skip * RowStep();
    }
    for (; r < fiRowCount && bottom < ClientHeight() && bottom <= dirty.bottom();
         ++r, bottom += RowStep())
        paintRow(r, bottom);

    // The height of all remaining rows may exceed an int, so it is cut to the client height before
    // the cast.
    const int64_t gridBottom = FixedHeight() + int64_t{fiRowCount - fiTopRow} * RowStep();
    PaintLines(p, static_cast<int>(std::min<int64_t>(gridBottom, ClientHeight())), right);
    PaintDragMark(p);
}

void TDrawGrid::PaintCell(QPainter& p, int aCol, int aRow, const TRect& aRect) {
    TGridDrawState state;
    // Fixed cells are never selected or focused. With goRowSelect the whole row is selected, but
    // only the current cell has the focus, which it keeps while the editor has it.
    state.Fixed = aCol < fiFixedCols || aRow < fiFixedRows;
    if (!state.Fixed && aRow == fiRow) {
        const bool current = aCol == fiCol;
        state.Selected = current || (fOptions & goRowSelect);
        state.Focused = current && (hasFocus() || fEditor->hasFocus());
    }
    const QPalette& pal = palette();
    QColor back = pal.color(QPalette::Base);
    QColor text = pal.color(QPalette::Text);
    if (state.Fixed) {
        back = pal.color(QPalette::Button);
        text = pal.color(QPalette::ButtonText);
    } else if (state.Selected) {
        back = pal.color(QPalette::Highlight);
        text = pal.color(QPalette::HighlightedText);
    }
    p.fillRect(aRect.ToQRect(), back);
    // Each cell starts from the grid's own font and colours, so nothing a handler set for one cell
    // carries over to the next; save and restore do the same for the painter.
    fCanvas.Reset(font(), text, back);
    if (!OnDrawCell) return;
    p.save();
    OnDrawCell(aCol, aRow, aRect, state);
    p.restore();
}

// Must step through the columns just as paintEvent does, or the lines would miss the cell edges.
// aBottom and aRight end the lines where the cells end, leaving the empty area bare.
void TDrawGrid::PaintLines(QPainter& p, int aBottom, int aRight) {
    if (fiGridLineWidth <= 0) return;
    const QColor line = palette().color(QPalette::Mid);
    // Vertical lines right of each shown column.
    int x = 0;
    auto vertical = [&](int c) {
        if (ColWidth(c) <= 0) return;
        x += ShownWidth(c);
        p.fillRect(x, 0, fiGridLineWidth, aBottom, line);
        x += fiGridLineWidth;
    };
    for (int c = 0; c < fiFixedCols; ++c)
        vertical(c);
    for (int c = fiLeftCol; c < fiColCount && x < ClientWidth(); ++c)
        vertical(c);
    // Horizontal lines below each shown row.
    for (int y = fiDefaultRowHeight; y < aBottom; y += RowStep())
        p.fillRect(0, y, aRight, fiGridLineWidth, line);
}

void TDrawGrid::PaintDragMark(QPainter& p) {
    // Nothing is marked without a target or when the target is the dragged column or row itself.
    // The mark is on the target's far side as seen from the start: dragging column 5 onto 2 marks
    // the left edge of 2, onto 7 the right edge of 7.
    if (fiDragTarget < 0 || fiDragTarget == fiDragIndex) return;
    const QColor mark = palette().color(QPalette::Highlight);
    if (fDrag == EDrag::ColMoving) {
        const int left = ColLeft(fiDragTarget);
        if (left < 0) return;
        const int x = fiDragTarget < fiDragIndex ? left : left + ShownWidth(fiDragTarget);
        p.fillRect(x - 1, 0, 3, ClientHeight(), mark);
    } else if (fDrag == EDrag::RowMoving) {
        const int top = RowTop(fiDragTarget);
        if (top < 0) return;
        const int y = fiDragTarget < fiDragIndex ? top : top + fiDefaultRowHeight;
        p.fillRect(0, y - 1, ClientWidth(), 3, mark);
    }
}

void TDrawGrid::changeEvent(QEvent* e) {
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        fCanvas.SetFont(font());
        fEditor->setFont(font());
    }
    if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange) viewport()->update();
}

void TDrawGrid::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    // PaintCell shows the focus in the current cell alone, so only that one is redrawn.
    InvalidateCell(fiCol, fiRow);
}

void TDrawGrid::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    InvalidateCell(fiCol, fiRow);
}

// ---------------------------------------------------------------------------------------------
// Hint

void TDrawGrid::SetHint(const QString& aHint) {
    if (aHint == fsHint) return;
    fsHint = aHint;
    setToolTip(aHint);
    setStatusTip(aHint);
    // The viewport covers the grid's cells and is the widget under the mouse there, so it needs
    // the tips too.
    viewport()->setToolTip(aHint);
    viewport()->setStatusTip(aHint);
    // The status bar shows the tip of the widget under the mouse: tell it about the new text.
    if (underMouse()) {
        QStatusTipEvent tip(aHint);
        // Qt passes a status tip event on to the parent widgets until one handles it, as a main
        // window does for its status bar.
        QCoreApplication::sendEvent(this, &tip);
    }
}

} // namespace mirvan
