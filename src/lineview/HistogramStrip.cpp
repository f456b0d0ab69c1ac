/*
 * Counts the shown lines of a table into time buckets, paints them as stacked bars and turns mouse
 * positions into entries of the line list. A change sets fbStale and queues one Settle, which
 * counts anew, decides whether the strip shows and asks for a repaint; a paint that comes earlier
 * does the count itself. Settle and paintEvent leave the table alone while TBackgroundWork is
 * busy, and the last picture is shown meanwhile. The mouse handlers share BarAt's numbering, in
 * which -2 stands for no bar and also for no press under way.
 */
#include "lineview/HistogramStrip.h"

#include <QAction>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "model/Highlighting.h"
#include "model/Line.h"
#include "qtbase/BackgroundWork.h"
#include "qtbase/QtText.h"
#include "table/LineTable.h"

namespace mirvan {

namespace {

constexpr int kHeight = 48;
// Room at each end for the markers of stray times.
constexpr int kEdge = 10;
// A bar is this many pixels wide at least, and there are at most kMostBars.
constexpr int kBarWidth = 3;
constexpr int kMostBars = 300;
// Leaves 48 - 2 = 46 pixels for the tallest bar.
constexpr int kTopMargin = 2;

const char kToggleHint[] = "Time strip\r\nShow the number of lines over time above the lines";

QString Text(TTimeValue aTime) { return QString::fromStdString(TimeText(aTime)); }

QString Count(uint64_t n) { return QString::number(static_cast<qulonglong>(n)); }

} // namespace

THistogramStrip::THistogramStrip(const TLineTable& aTable, QWidget* parent) : QWidget(parent), fTable(aTable) {
    setObjectName(QStringLiteral("TimeStrip"));
    setFixedHeight(kHeight);
    setMouseTracking(false);
    // An explicitly hidden child stays hidden when its parent is shown; UpdateVisibility shows it
    // once there are counts.
    hide();
}

// Only the pointers are copied, so the rules must stay alive for as long as the strip uses them.
void THistogramStrip::SetRules(const std::vector<THighlighting*>& aRules) {
    fRules.assign(aRules.begin(), aRules.end());
    MarkStale();
}

void THistogramStrip::SetOn(bool aOn) {
    // setChecked emits toggled, which calls SetOn again with the same value. That inner call does
    // the work, and the outer one then returns at the next test.
    if (fToggle && fToggle->isChecked() != aOn) fToggle->setChecked(aOn);
    if (aOn == fbOn) return;
    fbOn = aOn;
    MarkStale();
    // Turning off hides the strip at once; turning on waits for Settle, since there is nothing to
    // show before the count.
    if (!aOn) UpdateVisibility();
}

bool THistogramStrip::Wanted() const { return fbOn && fTable.TimeColumnId() >= 0; }

void THistogramStrip::MarkStale() {
    fbStale = true;
    // Several changes in a row share one queued Settle. Being queued, it runs after the caller has
    // finished its changes.
    if (fbSettleQueued) return;
    fbSettleQueued = true;
    QMetaObject::invokeMethod(this, [this] { Settle(); }, Qt::QueuedConnection);
}

// Makes no widget calls, so that a worker thread can run it; this is why the bar limit is passed
// in and not read from MaxBars here.
bool THistogramStrip::Recount(size_t aMaxBars, const std::function<bool(double)>& aProgress) {
    if (!Wanted()) {
        // An unwanted strip counts as up to date with an empty histogram, so nothing keeps asking
        // for a count.
        fHistogram.Clear();
        fbStale = false;
        return true;
    }
    if (!fHistogram.Count(fTable, fRules, aMaxBars, {}, aProgress)) return false;
    fbStale = false;
    return true;
}

bool THistogramStrip::AddEntries(const std::vector<size_t>& aEntries) {
    if (!Wanted() || !fHistogram.AddEntries(fTable, aEntries)) return false;
    // A Settle that is already queued then finds nothing stale and skips the full count.
    fbStale = false;
    update();
    return true;
}

void THistogramStrip::Settle() {
    fbSettleQueued = false;
    if (TBackgroundWork::Busy()) {
        // The table is being changed: once it is done.
        fbSettleQueued = true;
        // Tries again every 50 ms until the work is done. fbSettleQueued stays set during the
        // wait, so MarkStale starts no second timer.
        QTimer::singleShot(50, this, [this] { Settle(); });
        return;
    }
    if (fbStale) Recount(MaxBars());
    UpdateVisibility();
    update();
}

QString THistogramStrip::Absence() const { return fsAbsence; }

void THistogramStrip::UpdateVisibility() {
    QString absence;
    if (fTable.TimeColumnId() < 0)
        absence = QStringLiteral("No time strip: the configuration names no time column (TimeColumn in [LineView])");
    else if (!fbStale && fHistogram.Empty())
        absence = QStringLiteral("No time strip: no shown line has a time stamp");
    // Stale counts keep the strip hidden, so it does not appear with bars of an earlier state of
    // the table.
    const bool show = fbOn && !fbStale && absence.isEmpty();
    // Compared before fsAbsence and the visibility are overwritten below. isVisibleTo ignores
    // whether the window itself is shown, so a strip in a window not yet open is not reported as
    // changed each time.
    const bool changed = absence != fsAbsence || show != isVisibleTo(parentWidget());
    fsAbsence = absence;
    if (fToggle) {
        const QString hint = QString::fromUtf8(kToggleHint).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        fToggle->setToolTip(absence.isEmpty() ? hint : hint + QLatin1Char('\n') + absence);
    }
    setVisible(show);
    if (changed) emit AvailabilityChanged();
}

QAction* THistogramStrip::CreateToggle(QObject* aParent) {
    QPixmap icon(16, 16);
    icon.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is copied into the icon.
        QPainter p(&icon);
        const int heights[] = {5, 9, 14, 7};
        for (int i = 0; i < 4; ++i)
            p.fillRect(QRect(1 + i * 4, 15 - heights[i], 3, heights[i]), i == 2 ? QColor(220, 60, 40) : NeutralColor().darker(130));
    }
    // aParent owns the action while the strip keeps a bare pointer to it, so the action must live
    // as long as the strip uses it.
    fToggle = new QAction(QIcon(icon), QStringLiteral("Time strip"), aParent);
    fToggle->setObjectName(QStringLiteral("acTimeStrip"));
    fToggle->setCheckable(true);
    // Set before the connection below is made, so the initial state does not run SetOn.
    fToggle->setChecked(fbOn);
    fToggle->setShortcut(QKeySequence(Qt::Key_F6));
    fToggle->setShortcutContext(Qt::WindowShortcut);
    fToggle->setStatusTip(QString::fromUtf8(kToggleHint));
    connect(fToggle, &QAction::toggled, this, [this](bool aOn) { SetOn(aOn); });
    UpdateVisibility();
    return fToggle;
}

size_t THistogramStrip::MaxBars() const {
    const int w = isHidden() && parentWidget() ? parentWidget()->width() : width();
    // A width of 320 gives (320 - 20) / 3 = 100 bars; 1000 gives 326, cut to 300; a width below
    // the two edges still gives 1.
    return static_cast<size_t>(std::clamp((w - 2 * kEdge) / kBarWidth, 1, kMostBars));
}

int THistogramStrip::Left() const { return kEdge; }
// Exclusive, and at least one pixel right of Left(), so BarAt can divide by the difference in a
// very narrow strip.
int THistogramStrip::Right() const { return std::max(kEdge + 1, width() - kEdge); }

QRect THistogramStrip::BarRect(size_t aBar) const {
    const int64_t n = static_cast<int64_t>(std::max<size_t>(fHistogram.Bars(), 1)), w = Right() - Left();
    // Multiplying before dividing spreads the rounding, and neighbours share an edge: 3 bars over
    // 100 pixels start at offsets 0, 33 and 66 and end at 100, so they are 33, 33 and 34 wide.
    const int x0 = Left() + static_cast<int>(static_cast<int64_t>(aBar) * w / n);
    const int x1 = Left() + static_cast<int>((static_cast<int64_t>(aBar) + 1) * w / n);
    return QRect(x0, 0, std::max(1, x1 - x0), height());
}

int64_t THistogramStrip::BarAt(int x) const {
    if (fHistogram.Empty()) return -2;
    if (x < Left()) return fHistogram.Before().Lines > 0 ? -1 : -2;
    if (x >= Right()) return fHistogram.After().Lines > 0 ? static_cast<int64_t>(fHistogram.Bars()) : -2;
    // x is below Right() here, so the result stays below Bars(). With 3 bars over 100 pixels, x =
    // 60 gives 50 * 3 / 100 = 1.
    return static_cast<int64_t>(x - Left()) * static_cast<int64_t>(fHistogram.Bars()) / (Right() - Left());
}

size_t THistogramStrip::ClampedBar(int64_t aBar) const {
    // Needs at least one bar: with none the upper limit would be -1, below the lower one, which
    // std::clamp does not allow.
    return static_cast<size_t>(std::clamp<int64_t>(aBar, 0, static_cast<int64_t>(fHistogram.Bars()) - 1));
}

QColor THistogramStrip::NeutralColor() { return QColor(150, 150, 150); }
QColor THistogramStrip::ShadeColor() { return QColor(205, 222, 250); }

QString THistogramStrip::ToolTipAt(int x) const {
    const int64_t bar = BarAt(x);
    if (bar == -2) return QString();
    const TTimeHistogram& h = fHistogram;
    QStringList lines;
    // aCountOf takes a rule's index, or Rules() for the lines of no rule.
    const auto counts = [&](uint64_t aTotal, const auto& aCountOf) {
        lines << (aTotal == 1 ? QStringLiteral("1 line") : Count(aTotal) + QStringLiteral(" lines"));
        for (size_t r = 0; r < h.Rules(); ++r)
            if (aCountOf(r) > 0) lines << QStr(h.RuleList()[r]->Text()) + QStringLiteral(": ") + Count(aCountOf(r));
        // Left out when it equals the total, as it would only repeat the first line. With 10
        // lines, 3 of them under a rule, it reads 7.
        if (h.Rules() > 0 && aCountOf(h.Rules()) > 0 && aCountOf(h.Rules()) != aTotal)
            lines << QStringLiteral("Other lines: ") + Count(aCountOf(h.Rules()));
    };
    if (bar == -1 || bar == static_cast<int64_t>(h.Bars())) {
        const TTimeHistogram::Apart& a = bar == -1 ? h.Before() : h.After();
        lines << (bar == -1 ? QStringLiteral("Stray times before ") + Text(h.BarStart(0))
                            : QStringLiteral("Stray times after ") + Text(h.BarEnd(h.Bars() - 1)));
        lines << QStringLiteral("From ") + Text(a.First) + QStringLiteral(" to ") + Text(a.Last);
        counts(a.Lines, [&](size_t c) { return a.Counts[c]; });
    } else {
        const size_t b = static_cast<size_t>(bar);
        lines << QStringLiteral("From ") + Text(h.BarStart(b)) + QStringLiteral(" to ") + Text(h.BarEnd(b));
        counts(h.Total(b), [&](size_t c) { return h.Count(b, c); });
    }
    if (h.Untimed().Lines > 0)
        lines << QStringLiteral("Lines without a time (not in the bars): ") + Count(h.Untimed().Lines);
    return lines.join(QLatin1Char('\n'));
}

// Uses the widget's width and height for its coordinates, so aImage must have the widget's size.
void THistogramStrip::Draw(QImage& aImage) const {
    QPainter p(&aImage);
    p.fillRect(aImage.rect(), palette().color(QPalette::Base));
    const TTimeHistogram& h = fHistogram;
    if (h.Empty()) return;
    const int bottom = height();

    // The times of the rows on screen.
    if (OnEntriesOnScreen) {
        const auto [first, last] = OnEntriesOnScreen();
        // A time of 0 means none. The rows need not be in time order, so the earliest and the
        // latest are searched for.
        TTimeValue from = 0, to = 0;
        for (int64_t i = std::max<int64_t>(first, 0); i <= last && static_cast<size_t>(i) < fTable.VisibleLines(); ++i) {
            const TTimeValue t = fTable.TimeOf(fTable.Entry(static_cast<size_t>(i)));
            if (t == 0) continue;
            if (from == 0 || t < from) from = t;
            to = std::max(to, t);
        }
        // Without any timed row b1 is -1 and nothing is shaded. A span that only partly lies
        // within the bars is cut to them.
        const int64_t b0 = from == 0 ? 0 : h.BarOf(from), b1 = from == 0 ? -1 : h.BarOf(to);
        if (b1 >= 0 && b0 < static_cast<int64_t>(h.Bars())) {
            const QRect a = BarRect(ClampedBar(b0)), b = BarRect(ClampedBar(b1));
            p.fillRect(QRect(QPoint(a.left(), 0), QPoint(b.right(), bottom - 1)), ShadeColor());
        }
    }

    // The bars: from the bottom the lines of each marking rule in its colour, then the others.
    const uint64_t most = std::max<uint64_t>(h.MaxTotal(), 1);
    const int room = bottom - kTopMargin;
    // Rules in another state get no colour of their own; their lines end up in the neutral
    // segment, though the tooltip still lists them.
    std::vector<std::pair<size_t, QColor>> marked;
    for (size_t r = 0; r < h.Rules(); ++r)
        if (h.RuleList()[r]->State() == esMarked) marked.emplace_back(r, QColorOf(h.RuleList()[r]->Color()));
    for (size_t b = 0; b < h.Bars(); ++b) {
        const uint64_t total = h.Total(b);
        if (total == 0) continue;
        const QRect rect = BarRect(b);
        // Bars wider than 2 pixels give up one as a gap to the next.
        const int x0 = rect.left(), w = rect.width() > 2 ? rect.width() - 1 : rect.width();
        // The whole bar's height is rounded first, to at least 1 pixel, and the segments share it.
        // With room 46, most 200 and total 50 it is 11.5, rounded to 12, so the scale is 0.24
        // pixels a line.
        const double scale = static_cast<double>(std::max(1, static_cast<int>(std::lround(static_cast<double>(total) * room / static_cast<double>(most))))) /
                             static_cast<double>(total);
        uint64_t below = 0;
        int y = bottom;
        const auto segment = [&](uint64_t aCount, const QColor& aColour) {
            if (aCount == 0) return;
            below += aCount;
            // Taken from the running sum, so rounding errors do not add up: at 0.24, 20 lines
            // reach 5 pixels and 30 more reach 12. The limit y - 1 gives even a tiny segment one
            // pixel, which can make a bar slightly taller.
            const int top = std::min(y - 1, bottom - static_cast<int>(std::lround(static_cast<double>(below) * scale)));
            p.fillRect(QRect(x0, top, w, y - top), aColour);
            y = top;
        };
        uint64_t others = total;
        for (const auto& [r, colour] : marked) {
            segment(h.Count(b, r), colour);
            // The marked rules' counts must not exceed the total together, or this unsigned value
            // would wrap around.
            others -= h.Count(b, r);
        }
        segment(others, NeutralColor());
    }

    // Markers of stray times: a wedge pointing out of the strip.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(NeutralColor().darker(150));
    const int mid = bottom / 2;
    if (h.Before().Lines > 0)
        p.drawPolygon(QPolygon({QPoint(1, mid), QPoint(kEdge - 2, mid - 6), QPoint(kEdge - 2, mid + 6)}));
    if (h.After().Lines > 0) {
        const int r = width() - 1;
        p.drawPolygon(QPolygon({QPoint(r - 1, mid), QPoint(r - kEdge + 2, mid - 6), QPoint(r - kEdge + 2, mid + 6)}));
    }

    // A drag across bars.
    if (fiPressBar >= 0 && fiPressBar < static_cast<int64_t>(h.Bars()) && fiDragBar != -2 && fiDragBar != fiPressBar) {
        // A drag may run to the left, so the two ends are put in order first.
        const QRect a = BarRect(ClampedBar(std::min(fiPressBar, fiDragBar))), b = BarRect(ClampedBar(std::max(fiPressBar, fiDragBar)));
        p.fillRect(QRect(QPoint(a.left(), 0), QPoint(b.right(), bottom - 1)), QColor(60, 110, 200, 70));
    }
}

void THistogramStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // While work changes the table the strip shows the picture it had.
    if (!TBackgroundWork::Busy()) {
        if (fbStale) {
            // A paint can arrive before the queued Settle. The new counts may hide the strip, and
            // then there is nothing to paint.
            Recount(MaxBars());
            UpdateVisibility();
            if (!isVisible()) return;
        }
        if (fPicture.size() != size()) fPicture = QImage(size(), QImage::Format_RGB32);
        Draw(fPicture);
    }
    if (!fPicture.isNull()) p.drawImage(0, 0, fPicture);
}

void THistogramStrip::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The buckets are chosen for the width anew.
    if (TBackgroundWork::Busy() || fHistogram.Empty() || !Wanted()) return;
    const TTimeRange r = fHistogram.Range();
    // A resize that leads to the same bucket needs no new count; the repaint fits the bars to the
    // new width.
    if (!(ChooseTimeBucket(r.First, r.Last, MaxBars()) == fHistogram.Bucket())) MarkStale();
}

void THistogramStrip::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || TBackgroundWork::Busy()) return;
    fiPressBar = fiDragBar = BarAt(e->position().toPoint().x());
    update();
}

void THistogramStrip::mouseMoveEvent(QMouseEvent* e) {
    if (fiPressBar == -2 || !(e->buttons() & Qt::LeftButton)) return;
    const int x = std::clamp(e->position().toPoint().x(), Left(), Right() - 1);
    // A drag begun on a bar is held within the bars, so that running past an edge means the first
    // or last bar. One begun on a marker uses the real position, so that release on the same
    // marker can be told.
    fiDragBar = fiPressBar < 0 || fiPressBar >= static_cast<int64_t>(fHistogram.Bars()) ? BarAt(e->position().toPoint().x())
                                                                                      : BarAt(x);
    update();
}

void THistogramStrip::mouseReleaseEvent(QMouseEvent* e) {
    // Releasing another button also ends a press under way, without a jump.
    if (e->button() != Qt::LeftButton || fiPressBar == -2 || TBackgroundWork::Busy()) {
        fiPressBar = fiDragBar = -2;
        return;
    }
    const int64_t press = fiPressBar, bars = static_cast<int64_t>(fHistogram.Bars());
    const int64_t release = press < 0 || press >= bars ? BarAt(e->position().toPoint().x())
                                                       : BarAt(std::clamp(e->position().toPoint().x(), Left(), Right() - 1));
    fiPressBar = fiDragBar = -2;
    update();
    int64_t entry = -1;
    // A click on a marker goes to its first stray line. A drag from a marker onto a bar is
    // clamped, so -1 counts as bar 0. The entry stays -1 when the release hit nothing, and no jump
    // follows.
    if (press == release && press == -1)
        entry = fHistogram.Before().FirstRow;
    else if (press == release && press == bars)
        entry = fHistogram.After().FirstRow;
    else if (release != -2)
        entry = fHistogram.FirstRow(ClampedBar(press), ClampedBar(release));
    if (entry >= 0 && OnGoToEntry) OnGoToEntry(entry);
}

void THistogramStrip::wheelEvent(QWheelEvent* e) {
    if (!WheelTarget) return;
    // The turn is sent as a new event at the target's centre, because the real position lies over
    // the strip and not over the target.
    const QPointF at(WheelTarget->width() / 2.0, WheelTarget->height() / 2.0);
    QWheelEvent turn(at, WheelTarget->mapToGlobal(at), e->pixelDelta(), e->angleDelta(), e->buttons(), e->modifiers(),
                     e->phase(), e->inverted());
    QCoreApplication::sendEvent(WheelTarget, &turn);
    e->accept();
}

bool THistogramStrip::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(e);
        // While work runs no tooltip is made, so the histogram is not read during a count. An
        // empty text also removes a tip still showing from another bar.
        const QString text = TBackgroundWork::Busy() ? QString() : ToolTipAt(help->pos().x());
        if (text.isEmpty()) {
            QToolTip::hideText();
            e->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QWidget::event(e);
}

} // namespace mirvan
