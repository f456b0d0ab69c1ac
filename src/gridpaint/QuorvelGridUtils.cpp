/*
 * Paints text and pictures into grid cells and works out column widths, keeping no state of its
 * own. The drawing routines use the font and colours already set on the grid's canvas, so a caller
 * sets those first. DrawCellTextMarked lets DrawCellText paint the whole cell, then repaints a
 * part of it in swapped colours.
 */
#include "gridpaint/QuorvelGridUtils.h"

#include <algorithm>

#include <QBitmap>
#include <QFontMetrics>
#include <QImage>

#include "gridpaint/DrawGrid.h"

namespace mirvan {

namespace {
// Space between the cell's edges and its text.
constexpr int kTextLeft = 2;
constexpr int kTextTop = 2;
constexpr int kTextRight = 3;
} // namespace

void DrawCellText(TDrawGrid& aGrid, const TRect& aRect, QStringView aText) {
    TGridCanvas& canvas = aGrid.Canvas();
    canvas.FillRect(aRect);
    canvas.TextRect(aRect, aRect.Left + kTextLeft, aRect.Top + kTextTop, aText);
}

void DrawCellTextMarked(TDrawGrid& aGrid, const TRect& aRect, QStringView aText, int aBegin, int aEnd) {
    DrawCellText(aGrid, aRect, aText);
    // Clamping aEnd from the already clamped aBegin turns a reversed range into an empty one. In a
    // text of 5 characters, 7 to 9 becomes 5 to 5 and shows as a bar right after the text.
    aBegin = std::clamp(aBegin, 0, static_cast<int>(aText.size()));
    aEnd = std::clamp(aEnd, aBegin, static_cast<int>(aText.size()));
    TGridCanvas& canvas = aGrid.Canvas();
    const int x = aRect.Left + kTextLeft + canvas.TextWidth(aText.left(aBegin));
    // An empty match shows as a thin bar where it is.
    const int width = std::max(1, canvas.TextWidth(aText.mid(aBegin, aEnd - aBegin)));
    TRect marked = aRect;
    marked.Left = std::max(aRect.Left, x);
    marked.Right = std::min(aRect.Right, x + width);
    if (marked.Left >= marked.Right) return;
    // Both colours are copied before the swap and put back at the end, else the next cell would be
    // drawn inverted.
    const QColor font = canvas.FontColor(), brush = canvas.BrushColor();
    canvas.SetBrushColor(font);
    canvas.SetFontColor(brush);
    canvas.FillRect(marked);
    canvas.TextRect(marked, x, aRect.Top + kTextTop, aText.mid(aBegin, aEnd - aBegin));
    canvas.SetBrushColor(brush);
    canvas.SetFontColor(font);
}

void DrawCellTextAligned(TDrawGrid& aGrid, const TRect& aRect, QStringView aText,
                         TAlignment aAlignment) {
    if (aText.isEmpty()) return;
    TGridCanvas& canvas = aGrid.Canvas();
    int x = aRect.Left + kTextLeft;
    // In a cell from 10 to 110 with a text 40 wide, right alignment gives 110 - 40 - 3 = 67 and
    // centring 10 + 60 / 2 = 40.
    if (aAlignment == taRightJustify)
        x = aRect.Right - canvas.TextWidth(aText) - kTextRight;
    else if (aAlignment == taCenter)
        x = aRect.Left + (aRect.Right - aRect.Left - canvas.TextWidth(aText)) / 2;
    canvas.TextRect(aRect, x, aRect.Top + kTextTop, aText);
}

void DrawCellImage(const QPixmap& aPicture, TDrawGrid& aGrid, const TRect& aRect,
                   TAlignment aAlignment) {
    const int pw = aPicture.width();
    const int ph = aPicture.height();
    int x = aRect.Left;
    if (aAlignment == taRightJustify)
        x = aRect.Right - pw;
    else if (aAlignment == taCenter)
        x = aRect.Left + (aRect.Right - aRect.Left - pw) / 2;
    const int y = aRect.Top + (aRect.Bottom - aRect.Top - ph) / 2;
    aGrid.Canvas().Draw(x, y, aPicture);
}

void DrawCellImageTopRight(TDrawGrid& aGrid, const TRect& aRect, const QPixmap& aPicture) {
    aGrid.Canvas().Draw(aRect.Right - aPicture.width() - 2, aRect.Top + 1, aPicture);
}

void FitColWidthToNumber(TDrawGrid& aGrid, int aCol, int64_t aNumber, int aMargin) {
    const QFontMetrics metrics(aGrid.font());
    aGrid.SetColWidth(aCol, metrics.horizontalAdvance(QString::number(aNumber)) + aMargin);
}

void StretchColToClientWidth(TDrawGrid& aGrid, int aCol) {
    int others = 0;
    for (int c = 0; c < aGrid.ColCount(); ++c)
        if (c != aCol) others += aGrid.ColWidth(c);
    // With a client width of 400, three columns, the others 100 and 120 wide, and lines of 1, this
    // gives 400 - 220 - 3 = 177.
    aGrid.SetColWidth(aCol,
                      aGrid.ClientWidth() - others - aGrid.ColCount() * aGrid.GridLineWidth());
}

QPixmap TransparentPicture(const QImage& aBitmap) {
    QPixmap picture = QPixmap::fromImage(aBitmap);
    // A null image has no bottom left pixel: its height of 0 would ask for row -1.
    if (aBitmap.isNull()) return picture;
    const QColor transparent = aBitmap.pixelColor(0, aBitmap.height() - 1);
    picture.setMask(picture.createMaskFromColor(transparent, Qt::MaskInColor));
    return picture;
}

} // namespace mirvan
