#pragma once
// Grids with a known client area and colours, and mouse input sent straight to their viewport.

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPalette>
#include <QWheelEvent>
#include <memory>

#include "gridpaint/DrawGrid.h"

namespace mirvan {
// Failure messages of QCOMPARE on rectangles.
inline char* toString(const TRect& r) {
    return qstrdup(QStringLiteral("{%1, %2, %3, %4}")
                       .arg(r.Left)
                       .arg(r.Top)
                       .arg(r.Right)
                       .arg(r.Bottom)
                       .toUtf8()
                       .constData());
}
} // namespace mirvan

namespace mirvan::test {

// Cell backgrounds and lines in colours that no text or picture of the tests uses.
inline const QColor kBase(255, 255, 255);
inline const QColor kButton(192, 192, 192);
inline const QColor kHighlight(0, 0, 160);
inline const QColor kLine(255, 0, 0);

// A grid without frame and scroll bars, so that its client area is exactly aClient. Not shown.
inline std::unique_ptr<TDrawGrid> MakeGrid(QSize aClient, int aCols, int aRows) {
    auto g = std::make_unique<TDrawGrid>();
    g->setFrameShape(QFrame::NoFrame);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = g->palette();
    pal.setColor(QPalette::Base, kBase);
    pal.setColor(QPalette::Button, kButton);
    pal.setColor(QPalette::Highlight, kHighlight);
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::ButtonText, Qt::black);
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Mid, kLine);
    g->setPalette(pal);
    g->setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    g->SetColCount(aCols);
    g->SetRowCount(aRows);
    g->SetDefaultRowHeight(18);
    g->resize(aClient);
    return g;
}

inline QImage Grab(TDrawGrid& g) {
    return g.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline void SendMouse(TDrawGrid& g, QEvent::Type aType, QPoint aPos, Qt::MouseButton aButton,
                      Qt::MouseButtons aButtons, Qt::KeyboardModifiers aModifiers = {}) {
    QMouseEvent e(aType, aPos, g.viewport()->mapToGlobal(aPos), aButton, aButtons, aModifiers);
    QApplication::sendEvent(g.viewport(), &e);
}

inline void Press(TDrawGrid& g, QPoint aPos, Qt::MouseButton aButton = Qt::LeftButton) {
    SendMouse(g, QEvent::MouseButtonPress, aPos, aButton, aButton);
}
inline void Move(TDrawGrid& g, QPoint aPos) {
    SendMouse(g, QEvent::MouseMove, aPos, Qt::NoButton, Qt::LeftButton);
}
inline void Release(TDrawGrid& g, QPoint aPos, Qt::MouseButton aButton = Qt::LeftButton) {
    SendMouse(g, QEvent::MouseButtonRelease, aPos, aButton, Qt::NoButton);
}
inline void Drag(TDrawGrid& g, QPoint aFrom, QPoint aTo) {
    Press(g, aFrom);
    Move(g, (aFrom + aTo) / 2);
    Move(g, aTo);
    Release(g, aTo);
}

// aDelta in eighths of a degree: 120 is one notch, positive away from the user (up).
inline void Wheel(TDrawGrid& g, QPoint aPos, int aDelta) {
    QWheelEvent e(aPos, g.viewport()->mapToGlobal(aPos), QPoint(), QPoint(0, aDelta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(g.viewport(), &e);
}

} // namespace mirvan::test
