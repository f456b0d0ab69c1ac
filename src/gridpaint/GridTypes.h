#pragma once
// Small value types shared by the draw grid, its canvas and the cell painting helpers.

#include <QFlags>
#include <QRect>

namespace mirvan {

// A rectangle in pixels of a grid's client area; Right and Bottom are exclusive.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    QRect ToQRect() const { return QRect(Left, Top, Width(), Height()); }
    static TRect FromQRect(const QRect& r) {
        return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
    }

    friend bool operator==(const TRect&, const TRect&) = default;
};

// A cell of a grid by column and row; both -1 when no cell is meant.
struct TGridCoord {
    int Col = -1;
    int Row = -1;

    bool IsValid() const { return Col >= 0 && Row >= 0; }
    friend bool operator==(const TGridCoord&, const TGridCoord&) = default;
};

// How a cell is shown; handed to the cell painter with each cell.
struct TGridDrawState {
    bool Selected = false; // the current cell, or any cell of the current row with goRowSelect
    bool Focused = false;  // the current cell while the grid (or its editor) has the keyboard focus
    bool Fixed = false;    // a cell of the fixed header row or of the fixed column
};

enum TGridOption : unsigned {
    goColSizing = 0x01,        // drag the column borders inside the fixed row to resize columns
    goColMoving = 0x02,        // drag a header cell of a non-fixed column to another position
    goRowMoving = 0x04,        // drag a row by its cell of the fixed column to another position
    goEditing = 0x08,          // the current cell can be edited in place
    goAlwaysShowEditor = 0x10, // an open editor follows the current cell instead of closing
    goRowSelect = 0x20,        // the whole row of the current cell is shown selected
    goThumbTracking =
        0x40, // the grid scrolls while the scroll box is dragged, not only at its release
    goStretchLastCol = 0x80, // the last column is shown at least as wide as the space left of
                             // the client area; ColWidth stays the width it was given
};
Q_DECLARE_FLAGS(TGridOptions, TGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridOptions)

enum TFontStyle : unsigned {
    fsBold = 0x1,
    fsItalic = 0x2,
    fsUnderline = 0x4,
    fsStrikeOut = 0x8,
};
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontStyles)

} // namespace mirvan
