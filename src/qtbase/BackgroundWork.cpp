#include "qtbase/BackgroundWork.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QThread>
#include <QWindow>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "qtbase/Freezable.h"
#include "qtbase/QtText.h"
#include "settings/IniFileIo.h"
#include "table/LineSorter.h"
#include "util/Exception.h"

namespace mirvan {

namespace {
bool gEnabled = true;
bool gBusy = false;
int gDelay = TIniFileIo::kDefaultProgressDelay;
QPointer<QLabel> gText;
QPointer<QProgressBar> gBar;
std::mutex gHookMutex;
std::function<void(const QString&)> gHook;

// Holds the user's input back while work runs; Escape asks the work to stop. The keys typed
// during work that ended before its progress showed reach their widgets afterwards (so that
// typing on in a rule's text loses nothing); all other input is dropped.
class TInputBlocker : public QObject {
public:
    explicit TInputBlocker(TWorkSteps& aSteps) : fSteps(aSteps) {}
    // Hands the kept keys to their widgets, after the events that wait now.
    void PostKeys() {
        for (auto& [receiver, event] : fKeys)
            if (receiver) QCoreApplication::postEvent(receiver, event.release());
        fKeys.clear();
    }

protected:
    bool eventFilter(QObject* aWatched, QEvent* e) override {
        // A message box that came up meanwhile (an error of a timer's handler) takes its input:
        // the work's end waits for it to close.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (aWatched->isWindowType()) {
                if (aWatched == modal->windowHandle()) return QObject::eventFilter(aWatched, e);
            } else if (aWatched->isWidgetType()) {
                auto* widget = static_cast<QWidget*>(aWatched);
                if (widget == modal || modal->isAncestorOf(widget)) return QObject::eventFilter(aWatched, e);
            }
        }
        switch (e->type()) {
        case QEvent::ShortcutOverride:
            // Taken as wanted by the focus widget: no shortcut fires, the key press follows.
            e->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
                if (e->type() == QEvent::KeyPress) fSteps.RequestCancel();
            } else {
                fKeys.emplace_back(aWatched, static_cast<QKeyEvent*>(e)->clone());
            }
            return true;
        case QEvent::Close:
            e->ignore();
            return true;
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::ToolTip:
        case QEvent::WhatsThis:
        case QEvent::StatusTip:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::InputMethod:
            return true;
        default:
            return QObject::eventFilter(aWatched, e);
        }
    }

private:
    TWorkSteps& fSteps;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> fKeys;
};

void ShowProgress(bool aOn) {
    if (gText) gText->setVisible(aOn);
    if (gBar) gBar->setVisible(aOn);
}
} // namespace

TFrozenGrids::TFrozenGrids() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* grid = dynamic_cast<IFreezable*>(w); grid != nullptr && !grid->Frozen()) {
            grid->SetFrozen(true);
            fGrids.emplace_back(w, grid);
        }
}

TFrozenGrids::~TFrozenGrids() {
    for (const auto& [widget, grid] : fGrids)
        if (widget) grid->SetFrozen(false);
}

bool TWorkSteps::Step(const QString& aWhat, double aShare) {
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fsWhat = aWhat;
        fShare = aShare;
    }
    std::function<void(const QString&)> hook;
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        hook = gHook;
    }
    if (hook) hook(aWhat);
    return !fbCancel.load();
}

bool TWorkSteps::Step(const UString& aWhat, double aShare) { return Step(QStr(aWhat), aShare); }

bool TBackgroundWork::Busy() { return gBusy; }
void TBackgroundWork::SetEnabled(bool aOn) { gEnabled = aOn; }
bool TBackgroundWork::Enabled() { return gEnabled; }
void TBackgroundWork::SetProgressDelay(int aMilliseconds) { gDelay = std::max(0, aMilliseconds); }
bool TBackgroundWork::ProgressShown() { return gBar && gBar->isVisible(); }
QString TBackgroundWork::ProgressText() { return gText ? gText->text() : QString(); }

void TBackgroundWork::SetStepHook(std::function<void(const QString&)> aHook) {
    std::lock_guard<std::mutex> lock(gHookMutex);
    gHook = std::move(aHook);
}

void TBackgroundWork::SetStatusBar(QStatusBar* aBar) {
    delete gText;
    delete gBar;
    if (!aBar) return;
    gText = new QLabel(aBar);
    gBar = new QProgressBar(aBar);
    gBar->setRange(0, 1000);
    gBar->setTextVisible(false);
    gBar->setMaximumWidth(160);
    gBar->setMaximumHeight(14);
    aBar->addPermanentWidget(gText);
    aBar->addPermanentWidget(gBar);
    ShowProgress(false);
}

bool TBackgroundWork::Run(const QString& aWhat, const std::function<void(TWorkSteps&)>& aWork) {
    TWorkSteps steps;
    steps.fsWhat = aWhat;
    QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    const bool guiThread = app != nullptr && QThread::currentThread() == app->thread();
    // Work started from an event that came while other work runs would meet it in the data.
    if (guiThread && gBusy) throw Exception(u"Wait until the work in progress has ended.");
    if (!gEnabled || !guiThread) {
        try {
            aWork(steps);
        } catch (const ECancelled&) {
            return false;
        }
        return true;
    }

    gBusy = true;
    // Every grid keeps its picture: what they paint comes from the data the work changes.
    std::optional<TFrozenGrids> frozen(std::in_place);
    TInputBlocker blocker(steps);
    app->installEventFilter(&blocker);
    QApplication::setOverrideCursor(Qt::BusyCursor);

    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer progress;
    progress.setInterval(50);
    QObject::connect(&progress, &QTimer::timeout, &loop, [&] {
        if (clock.elapsed() < gDelay) return;
        QString what;
        double share = 0;
        {
            std::lock_guard<std::mutex> lock(steps.fMutex);
            what = steps.fsWhat;
            share = steps.fShare;
        }
        if (gText && gText->text() != what) gText->setText(what);
        if (gBar) gBar->setValue(static_cast<int>(std::clamp(share, 0.0, 1.0) * 1000));
        if (!ProgressShown()) ShowProgress(true);
    });
    progress.start();

    std::exception_ptr error;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            aWork(steps);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // The quit may come to another, inner loop: the outer one looks again.
    while (!done.load()) loop.exec();
    worker.join();
    // The quit posted last may still be waiting: it is for this loop only.
    QCoreApplication::removePostedEvents(&loop);

    progress.stop();
    const bool quick = clock.elapsed() < gDelay;
    ShowProgress(false);
    QApplication::restoreOverrideCursor();
    app->removeEventFilter(&blocker);
    // Work that lasted until its progress showed took long enough for the keys typed meanwhile
    // to be dropped.
    if (quick) blocker.PostKeys();
    frozen.reset();
    gBusy = false;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const ECancelled&) {
            return false;
        }
    }
    return true;
}

} // namespace mirvan
