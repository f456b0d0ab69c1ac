/*
 * Draws the toolbox's icons and small pictures with QPainter instead of loading image files. Draw
 * makes a transparent pixmap and hands its painter to a drawing function; shapes that several
 * pictures use are helpers. The constructor runs all the drawing once, when Instance is first
 * called, and the accessors then hand out references to the finished images. As QPixmap needs a
 * QGuiApplication, that first call has to come after the application object is made.
 */
#include "toolbox/ToolboxImages.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace mirvan {

namespace {

// Each picture gets its own painter, so a drawing function starts with Qt's default pen and brush
// and has to set what it needs. The helpers leave their pen and brush behind for the code after
// them.
QPixmap Draw(int w, int h, const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(w, h);
    // A new QPixmap holds undefined pixels; without the fill they would show around the shape.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    paint(p);
    return pixmap;
}

const QColor kInk(40, 48, 64);
const QColor kBlue(48, 112, 200);
const QColor kGreen(40, 150, 70);
const QColor kRed(200, 50, 50);
const QColor kYellow(240, 200, 40);
const QColor kPaper(250, 250, 245);

// A sheet with its top right corner cut, from (10.5, 1.5) to (13.5, 4.5). The half coordinates
// centre a pen of width 1 on whole pixels: around 3.5 it covers 3 to 4, which antialiasing leaves
// sharp.
void Page(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    QPainterPath path;
    path.moveTo(3.5, 1.5);
    path.lineTo(10.5, 1.5);
    path.lineTo(13.5, 4.5);
    path.lineTo(13.5, 14.5);
    path.lineTo(3.5, 14.5);
    path.closeSubpath();
    p.drawPath(path);
    p.setPen(QPen(QColor(150, 150, 150), 1));
    for (int y = 6; y <= 12; y += 2) p.drawLine(QPointF(5.5, y + 0.5), QPointF(11.5, y + 0.5));
}

// The handle starts 3.2 right of and below the centre, about 4.5 along the diagonal. That lies
// within the rim, which is drawn from 3.4 to 5.0, so no gap shows. With the centre at 6.5 the
// handle ends at 13.5, inside a 16 pixel icon.
void Magnifier(QPainter& p, double cx, double cy, const QColor& glass) {
    p.setPen(QPen(kInk, 1.6));
    p.setBrush(glass);
    p.drawEllipse(QPointF(cx, cy), 4.2, 4.2);
    p.setPen(QPen(kInk, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(cx + 3.2, cy + 3.2), QPointF(cx + 7, cy + 7));
}

// The up arrow is the down arrow mirrored at y = 8: 2 becomes 14 and 14 becomes 2.
void Arrow(QPainter& p, bool down) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    QPolygonF shape;
    if (down)
        shape << QPointF(6, 2) << QPointF(10, 2) << QPointF(10, 8) << QPointF(13, 8) << QPointF(8, 14) << QPointF(3, 8)
              << QPointF(6, 8);
    else
        shape << QPointF(6, 14) << QPointF(10, 14) << QPointF(10, 8) << QPointF(13, 8) << QPointF(8, 2) << QPointF(3, 8)
              << QPointF(6, 8);
    p.drawPolygon(shape);
}

// Four bars centred at y 2.5, 6, 9.5 and 13; the second and the fourth take the given colour.
// Passing the grey of the others makes all four alike, as for highlighting off.
void Lines(QPainter& p, const QColor& marked) {
    for (int i = 0; i < 4; ++i) {
        const double y = 2.5 + i * 3.5;
        p.setPen(Qt::NoPen);
        p.setBrush(i == 1 || i == 3 ? marked : QColor(220, 220, 220));
        p.drawRect(QRectF(1.5, y - 1.2, 13, 2.6));
    }
}

// Kind 0 is an empty circle, 1 adds a blue ring and 2 a filled dark disc. The three share size and
// outline, so swapping one for another in place changes only the middle.
QPixmap Radio(int kind) {
    return Draw(13, 16, [kind](QPainter& p) {
        p.setPen(QPen(QColor(90, 100, 120), 1));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(6.5, 8.5), 5, 5);
        if (kind == 1) {
            p.setPen(QPen(kBlue, 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(6.5, 8.5), 2.6, 2.6);
        } else if (kind == 2) {
            p.setPen(Qt::NoPen);
            p.setBrush(kInk);
            p.drawEllipse(QPointF(6.5, 8.5), 2.6, 2.6);
        }
    });
}

} // namespace

// The static is built on the first call and lives to the end of the program, so references from
// the accessors can be kept.
const TToolboxImages& TToolboxImages::Instance() {
    static const TToolboxImages images;
    return images;
}

TToolboxImages::TToolboxImages() {
    // The position in this array is the TIconIndex value, so both have to keep the same order: the
    // ninth entry, previous bookmark, is iiBookmarkPrev, 8. An entry missing at the end would
    // leave an empty function, and calling that throws std::bad_function_call.
    const std::function<void(QPainter&)> icons[kIconCount] = {
        [](QPainter& p) {  // add file
            Page(p);
            p.setPen(QPen(kGreen, 2.4));
            p.drawLine(QPointF(11, 8), QPointF(11, 15));
            p.drawLine(QPointF(7.5, 11.5), QPointF(14.5, 11.5));
        },
        [](QPainter& p) {  // delete
            p.setPen(QPen(kRed, 2.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
            p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        },
        [](QPainter& p) {  // open
            p.setPen(QPen(kInk, 1));
            p.setBrush(kYellow);
            p.drawRect(QRectF(1.5, 4.5, 13, 9));
            p.drawRect(QRectF(1.5, 3.5, 5, 2));
        },
        [](QPainter& p) {  // save view: columns with a down arrow
            p.setPen(QPen(kInk, 1));
            p.setBrush(kPaper);
            p.drawRect(QRectF(1.5, 1.5, 13, 9));
            p.drawLine(QPointF(6.5, 1.5), QPointF(6.5, 10.5));
            p.drawLine(QPointF(10.5, 1.5), QPointF(10.5, 10.5));
            p.setBrush(kBlue);
            p.setPen(Qt::NoPen);
            p.drawPolygon(QPolygonF() << QPointF(5, 11) << QPointF(11, 11) << QPointF(8, 15));
        },
        [](QPainter& p) {  // copy
            p.setPen(QPen(kInk, 1));
            p.setBrush(kPaper);
            p.drawRect(QRectF(1.5, 1.5, 8, 10));
            p.drawRect(QRectF(5.5, 4.5, 8, 10));
        },
        [](QPainter& p) { Magnifier(p, 6.5, 6.5, QColor(200, 225, 250)); },
        [](QPainter& p) {  // bookmark
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawPolygon(QPolygonF() << QPointF(4, 1) << QPointF(12, 1) << QPointF(12, 15) << QPointF(8, 11)
                                      << QPointF(4, 15));
        },
        [](QPainter& p) {  // next bookmark
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawPolygon(QPolygonF() << QPointF(2, 1) << QPointF(8, 1) << QPointF(8, 13) << QPointF(5, 10)
                                      << QPointF(2, 13));
            Arrow(p, true);
        },
        [](QPainter& p) {  // previous bookmark
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawPolygon(QPolygonF() << QPointF(2, 1) << QPointF(8, 1) << QPointF(8, 13) << QPointF(5, 10)
                                      << QPointF(2, 13));
            Arrow(p, false);
        },
        [](QPainter& p) {  // reload / reset: a circular arrow
            p.setPen(QPen(kGreen, 2.2, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
            // o'clock. The arc runs from 60 over 270 degrees to 330 and leaves the right side
            // open; the arrow head below sits over its start near (10.8, 3.2).
            p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 270 * 16);
            p.setPen(Qt::NoPen);
            p.setBrush(kGreen);
            p.drawPolygon(QPolygonF() << QPointF(9, 0.5) << QPointF(14, 3.5) << QPointF(9, 6.5));
        },
        [](QPainter& p) { Lines(p, QColor(220, 220, 220)); },  // highlighting off
        [](QPainter& p) { Lines(p, kYellow); },               // highlighting on
        [](QPainter& p) {                                      // hide
            Lines(p, QColor(220, 220, 220));
            p.setPen(QPen(kRed, 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(2, 14), QPointF(14, 2));
        },
        [](QPainter& p) {  // tooltip: a speech bubble
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(255, 255, 210));
            QPainterPath path;
            path.addRoundedRect(QRectF(1.5, 1.5, 13, 9), 2, 2);
            p.drawPath(path);
            p.drawPolygon(QPolygonF() << QPointF(4, 10.5) << QPointF(4, 14.5) << QPointF(8, 10.5));
        },
        [](QPainter& p) {  // go to: an arrow to the right
            p.setPen(Qt::NoPen);
            p.setBrush(kGreen);
            p.drawPolygon(QPolygonF() << QPointF(2, 6) << QPointF(8, 6) << QPointF(8, 2) << QPointF(14, 8)
                                      << QPointF(8, 14) << QPointF(8, 10) << QPointF(2, 10));
        },
        [](QPainter& p) { Arrow(p, true); },
        [](QPainter& p) { Arrow(p, false); },
        [](QPainter& p) {  // original mode: all lines
            for (int i = 0; i < 5; ++i) {
                p.setPen(QPen(kInk, 1.4));
                p.drawLine(QPointF(2, 2.5 + i * 2.8), QPointF(14, 2.5 + i * 2.8));
            }
        },
        [](QPainter& p) {  // filter mode: a funnel
            p.setPen(QPen(kInk, 1));
            p.setBrush(kBlue);
            p.drawPolygon(QPolygonF() << QPointF(1.5, 2.5) << QPointF(14.5, 2.5) << QPointF(9.5, 8.5)
                                      << QPointF(9.5, 14.5) << QPointF(6.5, 12.5) << QPointF(6.5, 8.5));
        },
        [](QPainter& p) {  // follow: lines with an arrow down to the last one
            for (int i = 0; i < 4; ++i) {
                p.setPen(QPen(kInk, 1.2));
                p.drawLine(QPointF(1.5, 2.5 + i * 3), QPointF(8.5, 2.5 + i * 3));
            }
            p.setPen(QPen(kGreen, 2.2));
            p.drawLine(QPointF(12, 1.5), QPointF(12, 9));
            p.setPen(Qt::NoPen);
            p.setBrush(kGreen);
            p.drawPolygon(QPolygonF() << QPointF(8.5, 8.5) << QPointF(15.5, 8.5) << QPointF(12, 13));
            p.setPen(QPen(kGreen, 1.6));
            p.drawLine(QPointF(8.5, 14.5), QPointF(15.5, 14.5));
        },
    };
    for (int i = 0; i < kIconCount; ++i) {
        fIcons[i] = QIcon(Draw(16, 16, icons[i]));
    }
    fRbUnchecked = Radio(0);
    fRbClicked = Radio(1);
    fRbChecked = Radio(2);
    // Above the three buttons: none (an empty line), mark (a coloured line), hide (a crossed line).
    fState = Draw(39, 16, [](QPainter& p) {
        // Three fields of 13 pixels, the width of a Radio picture: the lines start at 2, 15 and 28
        // and end at 11, 24 and 37.
        p.setPen(QPen(QColor(150, 150, 150), 2));
        p.drawLine(QPointF(2, 8), QPointF(11, 8));
        p.setPen(QPen(kYellow.darker(110), 3));
        p.drawLine(QPointF(15, 8), QPointF(24, 8));
        p.setPen(QPen(QColor(150, 150, 150), 2));
        p.drawLine(QPointF(28, 8), QPointF(37, 8));
        p.setPen(QPen(kRed, 1.6));
        p.drawLine(QPointF(29, 12), QPointF(36, 4));
    });
    fSearch = Draw(16, 16, [](QPainter& p) { Magnifier(p, 6.5, 6.5, QColor(200, 225, 250)); });
    fSearching = Draw(16, 16, [](QPainter& p) {
        // Compared with fSearch the glass moves one pixel right and one up, which leaves the left
        // 2.5 pixels free for the three strokes.
        Magnifier(p, 7.5, 5.5, QColor(255, 230, 120));
        p.setPen(QPen(kInk, 1));
        p.drawLine(QPointF(0.5, 3), QPointF(2.5, 3));
        p.drawLine(QPointF(0.5, 6), QPointF(2, 6));
        p.drawLine(QPointF(0.5, 9), QPointF(2.5, 9));
    });
}

} // namespace mirvan
