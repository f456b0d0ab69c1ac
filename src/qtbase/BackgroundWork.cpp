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
#include <deque>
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

// Holds the user's input back while work runs, in the order it came; Escape asks the work to
// stop. The keys (and text input) typed meanwhile reach their widgets once the work has ended,
// one after the other from the event loop, before any that come later: a fast typist's keys in a
// rule's text arrive in order, however often the rules are applied between them. Clicks and the
// other input during work are dropped.
class TInputQueue : public QObject {
public:
    static TInputQueue& Instance() {
        static TInputQueue* queue = new TInputQueue;
        return *queue;
    }
    // Work begins: input is held until it ends.
    void Hold(TWorkSteps& aSteps) {
        fSteps.push_back(&aSteps);
        Watch(true);
    }
    // The work begun last has ended: the held keys go on.
    void Release() {
        fSteps.pop_back();
        if (fSteps.empty()) Continue();
    }

protected:
    bool eventFilter(QObject* aWatched, QEvent* e) override {
        // A held key on its way to its widget passes (the same event reaches the window and then
        // the focus widget); what comes while its widget handles it waits behind the others.
        if (std::find(fDelivering.begin(), fDelivering.end(), e) != fDelivering.end())
            return QObject::eventFilter(aWatched, e);
        const bool working = !fSteps.empty();
        // A message box that came up meanwhile (an error of a timer's handler) takes its input:
        // the work's end waits for it to close.
        if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && working) {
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
            if (working && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
                if (e->type() == QEvent::KeyPress) fSteps.back()->RequestCancel();
                return true;
            }
            fKeys.emplace_back(aWatched, e->clone());
            return true;
        case QEvent::InputMethod:
            fKeys.emplace_back(aWatched, e->clone());
            return true;
        case QEvent::Close:
            if (!working) break;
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
            if (working) return true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(aWatched, e);
    }
    bool event(QEvent* e) override {
        if (e->type() != kDeliver) return QObject::event(e);
        fbPosted = false;
        if (!fSteps.empty()) return true;
        // The first held key: later input waits behind the rest.
        if (!fKeys.empty()) {
            auto [receiver, key] = std::move(fKeys.front());
            fKeys.pop_front();
            if (receiver) {
                fDelivering.push_back(key.get());
                struct Done {
                    std::vector<QEvent*>& delivering;
                    ~Done() { delivering.pop_back(); }
                } done{fDelivering};
                QCoreApplication::sendEvent(receiver, key.get());
            }
        }
        if (fSteps.empty()) Continue();
        return true;
    }

private:
    static inline const QEvent::Type kDeliver = static_cast<QEvent::Type>(QEvent::registerEventType());
    std::vector<TWorkSteps*> fSteps;
    std::deque<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> fKeys;
    bool fbWatching = false;
    std::vector<QEvent*> fDelivering;
    bool fbPosted = false;

    void Watch(bool aOn) {
        if (aOn == fbWatching) return;
        fbWatching = aOn;
        if (aOn)
            QCoreApplication::instance()->installEventFilter(this);
        else
            QCoreApplication::instance()->removeEventFilter(this);
    }
    // With held keys, the next goes on from the event loop; without, input flows freely again.
    void Continue() {
        if (fKeys.empty()) {
            Watch(false);
            return;
        }
        if (fbPosted) return;
        fbPosted = true;
        QCoreApplication::postEvent(this, new QEvent(kDeliver));
    }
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
    TInputQueue& input = TInputQueue::Instance();
    input.Hold(steps);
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
    ShowProgress(false);
    QApplication::restoreOverrideCursor();
    frozen.reset();
    input.Release();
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
