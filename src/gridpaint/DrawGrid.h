#pragma once
// TDrawGrid: a grid of owner-painted cells on which every table of the program is built. Rows
// all have one height and are never stored one by one, so a grid may have tens of millions of
// them; only the visible cells are painted. Row 0 and column 0 may be fixed: a header row and a
// column that never scroll, but are otherwise rows and columns of the grid like the others.
//
// Coordinates are pixels of the client area (the viewport), as in the mouse handlers; rectangles
// have exclusive right and bottom edges. Each cell is followed by a grid line of GridLineWidth
// pixels to its right and below it.
//
// The form that owns a grid plugs its behaviour into the On... handlers; all may stay empty.

#include <QAbstractScrollArea>
#include <QPixmap>
#include <functional>
#include <vector>

#include "gridpaint/GridCanvas.h"
#include "gridpaint/GridTypes.h"
#include "qtbase/Freezable.h"

class QLineEdit;

namespace mirvan {

class TDrawGrid : public QAbstractScrollArea, public IFreezable {
    Q_OBJECT
public:
    explicit TDrawGrid(QWidget* parent = nullptr);
    ~TDrawGrid() override;

    // --- Handlers ---

    // Paints the content of a cell after the grid has filled its background and reset the
    // canvas: draw through Canvas() within aRect.
    std::function<void(int aCol, int aRow, const TRect& aRect, TGridDrawState aState)> OnDrawCell;
    // Asked before a cell becomes the current cell; returning false keeps the current cell.
    std::function<bool(int aCol, int aRow)> OnSelectCell;
    // The text the in-place editor starts with for a cell.
    std::function<QString(int aCol, int aRow)> OnGetEditText;
    // Every change of the in-place editor's text by the user, keystroke by keystroke.
    std::function<void(int aCol, int aRow, const QString& aText)> OnSetEditText;
    // After the user dragged a column (its width went along) or a row to another position.
    std::function<void(int aFromIndex, int aToIndex)> OnColumnMoved;
    std::function<void(int aFromIndex, int aToIndex)> OnRowMoved;
    // Every press and release of a mouse button over the cells, after the grid's own handling.
    std::function<void(Qt::MouseButton aButton, Qt::KeyboardModifiers aModifiers, int x, int y)>
        OnMouseDown;
    std::function<void(Qt::MouseButton aButton, Qt::KeyboardModifiers aModifiers, int x, int y)>
        OnMouseUp;
    // One wheel step each; returning true means handled, otherwise the current row moves by one.
    std::function<bool(Qt::KeyboardModifiers aModifiers, const QPoint& aPos)> OnMouseWheelDown;
    std::function<bool(Qt::KeyboardModifiers aModifiers, const QPoint& aPos)> OnMouseWheelUp;
    // A double click on the right border of a column's header.
    std::function<void(int aCol)> OnFitColumn;
    // TopRow or LeftCol changed.
    std::function<void()> OnTopLeftChanged;

    // --- Size and layout ---

    int ColCount() const { return fiColCount; }
    // At least 1; new columns get DefaultColWidth; FixedCols shrinks to leave one column.
    void SetColCount(int aCount);
    int RowCount() const { return fiRowCount; }
    // At least 1; FixedRows shrinks to leave one row. A current cell or TopRow beyond the new
    // end moves to the last row without asking OnSelectCell.
    void SetRowCount(int aCount);
    int FixedCols() const { return fiFixedCols; }
    // 0 or 1, and below ColCount.
    void SetFixedCols(int aCount);
    int FixedRows() const { return fiFixedRows; }
    // 0 or 1, and below RowCount.
    void SetFixedRows(int aCount);

    int DefaultColWidth() const { return fiDefaultColWidth; }
    // Also gives every existing column this width.
    void SetDefaultColWidth(int aWidth);
    // The height of every row.
    int DefaultRowHeight() const { return fiDefaultRowHeight; }
    void SetDefaultRowHeight(int aHeight);
    // A width of 0 or less shows nothing of the column, not even its grid line.
    int ColWidth(int aCol) const;
    void SetColWidth(int aCol, int aWidth);
    int GridLineWidth() const { return fiGridLineWidth; }
    void SetGridLineWidth(int aWidth);

    int ClientWidth() const;
    int ClientHeight() const;

    // The first non-fixed row and column shown; setting them scrolls (clamped to what can be
    // shown).
    int TopRow() const { return fiTopRow; }
    void SetTopRow(int aRow);
    int LeftCol() const { return fiLeftCol; }
    void SetLeftCol(int aCol);
    // Non-fixed rows and columns shown in full from TopRow and LeftCol on.
    int VisibleRowCount() const;
    int VisibleColCount() const;

    // The cell's rectangle in the client area (also when it is only partly visible), or an
    // empty rectangle when it is not shown at all.
    TRect CellRect(int aCol, int aRow) const;
    // The cell under a point of the client area (a grid line counts to the cell before it), or
    // (-1, -1) when no cell is there.
    TGridCoord MouseToCell(int x, int y) const;
    TGridCoord MouseToCell(const QPoint& aPos) const { return MouseToCell(aPos.x(), aPos.y()); }

    // --- Current cell ---

    int Col() const { return fiCol; }
    int Row() const { return fiRow; }
    // Moving to a non-fixed cell asks OnSelectCell, then makes the cell current, scrolls it into
    // view and repaints. Fixed or missing cells are ignored; the current cell is not asked again.
    void SetCol(int aCol) { FocusCell(aCol, fiRow); }
    void SetRow(int aRow) { FocusCell(fiCol, aRow); }
    // Returns whether the cell is current afterwards.
    bool FocusCell(int aCol, int aRow);

    TGridOptions Options() const { return fOptions; }
    void SetOptions(TGridOptions aOptions);

    // --- In-place editor ---

    bool EditorMode() const { return fbEditorMode; }
    // Opens the editor on the current cell with the text of OnGetEditText (needs goEditing); an
    // open editor keeps its text and is scrolled into view.
    void ShowEditor();
    void HideEditor();
    QLineEdit* InplaceEditor() const { return fEditor; }
    // An editor that shows the cell's text to select and copy, not to change: typed characters
    // neither open it nor change its text (F2, Enter and a double click open it).
    void SetEditorReadOnly(bool aReadOnly);

    // --- Moving rows and columns as the user's drags do: the width and the current cell go
    // along, then OnColumnMoved or OnRowMoved is called ---

    void MoveColumn(int aFromIndex, int aToIndex);
    void MoveRow(int aFromIndex, int aToIndex);

    // --- Painting ---

    // The canvas of the paint in progress: cells are drawn only from OnDrawCell (to change a
    // cell at once, change what OnDrawCell draws and call Repaint). Outside painting the canvas
    // measures texts in the grid's font, which is the widget's font (setFont).
    TGridCanvas& Canvas() { return fCanvas; }
    // Repaints later (Invalidate...) or at once (Repaint).
    void Invalidate();
    void InvalidateCell(int aCol, int aRow);
    void Repaint();
    // While frozen the grid paints the picture it showed when it was frozen, and asks
    // OnDrawCell for nothing (the data behind the cells is being changed elsewhere).
    void SetFrozen(bool aOn) override;
    bool Frozen() const override { return !fFrozen.isNull(); }

    // --- Hint ---

    // The text shown as tool tip and in the status bar while the mouse is over the grid.
    const QString& Hint() const { return fsHint; }
    void SetHint(const QString& aHint);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void changeEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool eventFilter(QObject* aWatched, QEvent* e) override;

private:
    enum class EDrag { None, ColSizing, ColMoving, RowMoving };

    // Layout
    int RowStep() const { return fiDefaultRowHeight + fiGridLineWidth; }
    int ColStep(int aCol) const;
    // A column's width as it is shown (the last one may be stretched, see goStretchLastCol).
    int ShownWidth(int aCol) const;
    int ShownStep(int aCol) const;
    int FixedWidth() const;
    int FixedHeight() const { return fiFixedRows * RowStep(); }
    int PageRows() const;
    int MaxTopRow() const;
    int MaxLeftCol() const;
    int ColLeft(int aCol) const; // x of a shown column, or -1
    int RowTop(int aRow) const;  // y of a shown row, or -1
    int LastShownCol() const;
    int ColAtX(int x) const;
    void SetTopLeft(int aLeftCol, int aTopRow);
    void ClampCurrent();
    void ScrollInView(int aCol, int aRow);
    void UpdateScrollBars();
    void LayoutChanged();

    // Painting
    void PaintCell(QPainter& p, int aCol, int aRow, const TRect& aRect);
    void PaintLines(QPainter& p, int aBottom, int aRight);
    void PaintDragMark(QPainter& p);

    // Keys and wheel
    bool NavigationKey(QKeyEvent* e);
    int NextShownCol(int aCol, int aStep) const;

    // Editor
    void PlaceEditor();
    void LoadEditor();
    bool EditorKey(QKeyEvent* e);

    // Mouse
    int SizingColAt(int x, int y) const;
    int DropCol(int x) const;
    int DropRow(int y) const;
    void HandlePress(QMouseEvent* e, bool aDouble);
    void PressCell(TGridCoord aCell, bool aDouble);

    int fiColCount = 5;
    int fiRowCount = 5;
    int fiFixedCols = 1;
    int fiFixedRows = 1;
    int fiDefaultColWidth = 64;
    int fiDefaultRowHeight = 24;
    int fiGridLineWidth = 1;
    std::vector<int> fColWidths;
    int fiTopRow = 1;
    int fiLeftCol = 1;
    int fiCol = 1;
    int fiRow = 1;
    TGridOptions fOptions;
    TGridCanvas fCanvas;
    QString fsHint;
    bool fbSyncingScrollBars = false;
    int fiWheelDelta = 0;

    QLineEdit* fEditor = nullptr;
    bool fbEditorMode = false;
    bool fbEditorReadOnly = false;

    EDrag fDrag = EDrag::None;
    int fiDragIndex = -1;  // the column sized or moved, the row moved
    int fiDragTarget = -1; // where a moved column or row would land
    int fiDragStartX = 0;
    int fiDragStartWidth = 0;
    QPixmap fFrozen;
};

} // namespace mirvan
