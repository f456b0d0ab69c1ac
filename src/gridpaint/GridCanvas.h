#pragma once
// The drawing surface that a draw grid hands to its cell painter: the painter of the paint in
// progress with the current font, font colour and background (brush) colour. Outside a paint it
// still measures texts, in the grid's font.

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QStringView>
#include <optional>

#include "gridpaint/GridTypes.h"

class QPainter;
class QPixmap;

namespace mirvan {

class TGridCanvas {
public:
    explicit TGridCanvas(const QFont& aFont);

    const QFont& Font() const { return fFont; }
    void SetFont(const QFont& aFont);
    QString FontName() const { return fFont.family(); }
    // Size in points.
    int FontSize() const { return fFont.pointSize(); }
    TFontStyles FontStyle() const;
    void SetFontStyle(TFontStyles aStyle);

    QColor FontColor() const { return fFontColor; }
    void SetFontColor(const QColor& aColor) { fFontColor = aColor; }
    // A fully transparent background colour makes fills and text backgrounds leave the cell as it
    // is.
    QColor BrushColor() const { return fBrushColor; }
    void SetBrushColor(const QColor& aColor) { fBrushColor = aColor; }

    int TextWidth(QStringView aText) const;
    // Height of a line of text in the current font: the height of the text's background.
    int TextHeight() const;

    // Fills the rectangle with the background colour.
    void FillRect(const TRect& aRect);
    // Draws the text with the top left corner of its line at x, y on the background colour.
    void TextOut(int x, int y, QStringView aText);
    // TextOut clipped to aClip.
    void TextRect(const TRect& aClip, int x, int y, QStringView aText);
    // Draws the picture unclipped, its transparent pixels leaving what lies below.
    void Draw(int x, int y, const QPixmap& aPicture);

private:
    friend class TDrawGrid;
    void Begin(QPainter* aPainter) { fPainter = aPainter; }
    void End() { fPainter = nullptr; }
    // Back to the grid's font and the given colours, as before each cell.
    void Reset(const QFont& aFont, const QColor& aFontColor, const QColor& aBrushColor);
    const QFontMetrics& Metrics() const;

    QPainter* fPainter = nullptr;
    QFont fFont;
    QColor fFontColor;
    QColor fBrushColor;
    mutable std::optional<QFontMetrics> fMetrics; // of fFont, made on first use after a change
};

} // namespace mirvan
