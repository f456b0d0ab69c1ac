#pragma once
// The time strip above the line grid: one bar per time bucket over the shown lines, stacked by
// the rules that mark them (in the rules' colours) and the other lines (in a neutral colour),
// with the times of the rows on screen shaded and markers at the edges for stray times. A click
// on a bar selects the first shown line of its bucket, a drag the first of the buckets it
// crossed; the wheel scrolls the grid.

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "table/TimeHistogram.h"

class QAction;

namespace mirvan {

class THighlighting;
class TLineTable;

class THistogramStrip : public QWidget {
    Q_OBJECT
public:
    explicit THistogramStrip(const TLineTable& aTable, QWidget* parent = nullptr);

    // The rules whose lines are counted apart, in their order.
    void SetRules(const std::vector<THighlighting*>& aRules);
    // Whether the user wants the strip; it shows when the table also has lines with a time.
    void SetOn(bool aOn);
    bool On() const { return fbOn; }
    // Whether the strip is to be counted: it is on and the table has a time column.
    bool Wanted() const;
    // The table changed: the counts are made again before the strip is painted next.
    void MarkStale();
    bool Stale() const { return fbStale; }
    // Counts the table's shown lines now in at most aMaxBars bars (also on a worker thread while
    // the window does not read the table); false when aProgress stopped it, the strip then
    // staying stale. Showing the result is left to Settle.
    bool Recount(size_t aMaxBars, const std::function<bool(double)>& aProgress = {});
    // After a change on the window's thread: counts again when stale, shows or hides the strip
    // and repaints it.
    void Settle();
    // The counts were made by Recount after the last change, though the change was told later.
    void KeepCounts() { fbStale = false; }
    // The only change since the counts were made: the table took in lines that it put among the
    // shown lines at aEntries (see TTimeHistogram::AddEntries). They are added to the bars when
    // that can be done without counting anew (true); else the strip stays stale.
    bool AddEntries(const std::vector<size_t>& aEntries);

    // Why the strip is not shown although it is on, else empty.
    QString Absence() const;
    // The toggle of the tool bar: checkable, F6, its tooltip telling why no strip shows.
    QAction* CreateToggle(QObject* aParent);

    const TTimeHistogram& Histogram() const { return fHistogram; }
    // The most bars the width holds (while hidden, the width it will have: its parent's).
    size_t MaxBars() const;
    // Where a bar is painted; BarAt gives the bar under x: -1 for the marker of earlier stray
    // times, Bars() for that of later ones, -2 for none.
    QRect BarRect(size_t aBar) const;
    int64_t BarAt(int x) const;
    QString ToolTipAt(int x) const;
    static QColor NeutralColor();
    static QColor ShadeColor();

    // Selects the entry of the line list (the first line of a bar or of a range of bars).
    std::function<void(int64_t aEntry)> OnGoToEntry;
    // The first and the last entry of the line list on screen (-1 for none).
    std::function<std::pair<int64_t, int64_t>()> OnEntriesOnScreen;
    // Where the wheel's turns over the strip go.
    QWidget* WheelTarget = nullptr;

signals:
    // Shown or hidden, or the reason it is not shown changed.
    void AvailabilityChanged();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool event(QEvent* e) override;

private:
    void Draw(QImage& aImage) const;
    void UpdateVisibility();
    // The bar for a position, within the bars.
    size_t ClampedBar(int64_t aBar) const;
    int Left() const;
    int Right() const;

    const TLineTable& fTable;
    std::vector<const THighlighting*> fRules;
    TTimeHistogram fHistogram;
    bool fbOn = false;
    bool fbStale = true;
    bool fbSettleQueued = false;
    // The picture of the last paint, shown again while work changes the table.
    QImage fPicture;
    int64_t fiPressBar = -2;
    int64_t fiDragBar = -2;
    QString fsAbsence;
    QAction* fToggle = nullptr;
};

} // namespace mirvan
