/*
 * Draws the fills, texts and pictures of grid cells through a painter that TDrawGrid lends between
 * Begin and End. Without a painter the drawing calls do nothing, while measuring still works. Font
 * and colours are kept here and passed on with each drawing call. Font metrics are built on first
 * use and dropped by each font change, so they must be reset wherever fFont is altered.
 */
#include "gridpaint/GridCanvas.h"

#include <QPainter>
#include <QPixmap>

namespace mirvan {

TGridCanvas::TGridCanvas(const QFont& aFont) : fFont(aFont) {}

void TGridCanvas::SetFont(const QFont& aFont) {
    fFont = aFont;
    fMetrics.reset();
}

TFontStyles TGridCanvas::FontStyle() const {
    TFontStyles s;
    if (fFont.bold()) s |= fsBold;
    if (fFont.italic()) s |= fsItalic;
    if (fFont.underline()) s |= fsUnderline;
    if (fFont.strikeOut()) s |= fsStrikeOut;
    return s;
}

void TGridCanvas::SetFontStyle(TFontStyles aStyle) {
    fFont.setBold(aStyle.testFlag(fsBold));
    fFont.setItalic(aStyle.testFlag(fsItalic));
    fFont.setUnderline(aStyle.testFlag(fsUnderline));
    fFont.setStrikeOut(aStyle.testFlag(fsStrikeOut));
    fMetrics.reset();
}

void TGridCanvas::Reset(const QFont& aFont, const QColor& aFontColor, const QColor& aBrushColor) {
    SetFont(aFont);
    fFontColor = aFontColor;
    fBrushColor = aBrushColor;
}

const QFontMetrics& TGridCanvas::Metrics() const {
    if (!fMetrics) fMetrics.emplace(fFont);
    return *fMetrics;
}

int TGridCanvas::TextWidth(QStringView aText) const {
    return Metrics().horizontalAdvance(aText.toString());
}

int TGridCanvas::TextHeight() const {
    return Metrics().height();
}

void TGridCanvas::FillRect(const TRect& aRect) {
    if (!fPainter || aRect.IsEmpty() || fBrushColor.alpha() == 0) return;
    fPainter->fillRect(aRect.ToQRect(), fBrushColor);
}

void TGridCanvas::TextOut(int x, int y, QStringView aText) {
    if (!fPainter || aText.isEmpty()) return;
    const QFontMetrics& fm = Metrics();
    const QString text = aText.toString();
    FillRect({x, y, x + fm.horizontalAdvance(text), y + fm.height()});
    fPainter->setFont(fFont);
    fPainter->setPen(fFontColor);
    // drawText expects the baseline, not the top: with y = 10 and an ascent of 12 the text is
    // drawn at 22.
    fPainter->drawText(QPoint(x, y + fm.ascent()), text);
}

void TGridCanvas::TextRect(const TRect& aClip, int x, int y, QStringView aText) {
    if (!fPainter || aText.isEmpty() || aClip.IsEmpty()) return;
    fPainter->save();
    // Intersecting keeps any clip already set; restore() then brings it back, along with the pen
    // and font that TextOut changes.
    fPainter->setClipRect(aClip.ToQRect(), Qt::IntersectClip);
    TextOut(x, y, aText);
    fPainter->restore();
}

void TGridCanvas::Draw(int x, int y, const QPixmap& aPicture) {
    if (!fPainter || aPicture.isNull()) return;
    fPainter->drawPixmap(x, y, aPicture);
}

} // namespace mirvan
