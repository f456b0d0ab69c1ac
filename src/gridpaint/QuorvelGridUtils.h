#pragma once
// The routines with which every grid of the program paints the content of its cells and fits its
// columns, so that all grids share the same margins and alignment. Drawing routines work on the
// grid's canvas while the grid paints (its current font, font colour and background colour);
// rectangles are the cell rectangles the grid hands to its cell painter.

#include <QPixmap>
#include <QStringView>
#include <cstdint>

#include "gridpaint/GridTypes.h"

class QImage;

namespace mirvan {

class TDrawGrid;

enum TAlignment : int {
    taLeftJustify = 0,
    taRightJustify = 1,
    taCenter = 2,
};

// Fills the cell with the background colour, then draws the text at Left + 2, Top + 2, clipped
// to the cell.
void DrawCellText(TDrawGrid& aGrid, const TRect& aRect, QStringView aText);
// As DrawCellText, with the characters [aBegin, aEnd) of the text in inverse colours (the font's
// colour behind them, the background's as theirs).
void DrawCellTextMarked(TDrawGrid& aGrid, const TRect& aRect, QStringView aText, int aBegin, int aEnd);
// Draws the text at the aligned x (Left + 2; Right - width - 3; or centred) and Top + 2, clipped
// to the cell, on the background colour only where its characters stand.
void DrawCellTextAligned(TDrawGrid& aGrid, const TRect& aRect, QStringView aText,
                         TAlignment aAlignment);
// Draws the picture at the aligned x (Left; Right - width; or centred), centred vertically and
// unclipped.
void DrawCellImage(const QPixmap& aPicture, TDrawGrid& aGrid, const TRect& aRect,
                   TAlignment aAlignment);
// Draws the picture with its left edge at Right - width - 2 and its top at Top + 1.
void DrawCellImageTopRight(TDrawGrid& aGrid, const TRect& aRect, const QPixmap& aPicture);

// Sets the column's width to the width of the number in decimal, in the grid's font, plus aMargin.
void FitColWidthToNumber(TDrawGrid& aGrid, int aCol, int64_t aNumber, int aMargin);
// Gives the column what the other columns and one grid line per column leave of the client width
// (zero or less when nothing is left).
void StretchColToClientWidth(TDrawGrid& aGrid, int aCol);

// A picture whose pixels of the colour of its bottom left pixel are transparent: the program's
// pictures are plain bitmaps painted on a background colour that must not show.
QPixmap TransparentPicture(const QImage& aBitmap);

} // namespace mirvan
