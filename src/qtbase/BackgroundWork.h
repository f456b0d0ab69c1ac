#pragma once
// Long work on the data (reading files, sorting, applying rules) runs on a worker thread while
// the window's thread goes on painting. Meanwhile every grid shows the picture it had when the
// work began (nothing on the window's thread reads the data), the user's input is dropped but
// for Escape, which asks the work to stop, and after a moment the status bar shows what is done.
// Keys typed during work that ended before that moment reach their widgets afterwards.
// To its caller the work looks synchronous: Run returns when it has ended, and raises what the
// work raised.

#include <QPointer>
#include <QWidget>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "util/UString.h"

class QStatusBar;

namespace mirvan {

class IFreezable;

// Freezes every grid of the program that is not frozen yet (see IFreezable) for its
// lifetime: for changes after which the grids' data is not fit to be painted until they end.
class TFrozenGrids {
public:
    TFrozenGrids();
    ~TFrozenGrids();
    TFrozenGrids(const TFrozenGrids&) = delete;
    TFrozenGrids& operator=(const TFrozenGrids&) = delete;

private:
    std::vector<std::pair<QPointer<QWidget>, IFreezable*>> fGrids;
};

// What the work sees of its runner; its calls are safe from the worker thread.
class TWorkSteps {
public:
    // Shows what is done now and the share of it done (0 to 1); returns false once the user has
    // asked to cancel (work that can stop there without loss stops then).
    bool Step(const UString& aWhat, double aShare);
    bool Step(const QString& aWhat, double aShare);
    // What Escape does while the work runs.
    void RequestCancel() { fbCancel = true; }

private:
    friend class TBackgroundWork;
    mutable std::mutex fMutex;
    QString fsWhat;
    double fShare = 0;
    std::atomic<bool> fbCancel{false};
};

class TBackgroundWork {
public:
    // Runs aWork, on a worker thread when background work is on and no other work runs (on the
    // calling thread otherwise). Returns false when the work raised ECancelled; raises any other
    // error of the work here. aWhat is shown until the work tells more.
    static bool Run(const QString& aWhat, const std::function<void(TWorkSteps&)>& aWork);
    // Whether work is running (timers that change the data wait while it does).
    static bool Busy();
    // Whether Run uses a worker thread: on by default.
    static void SetEnabled(bool aOn);
    static bool Enabled();
    // Where the progress shows: a bar and a text are added to this status bar, hidden.
    static void SetStatusBar(QStatusBar* aBar);
    // Milliseconds from the start of the work to when its progress shows.
    static void SetProgressDelay(int aMilliseconds);
    // Whether the progress is shown now, and its text (for tests).
    static bool ProgressShown();
    static QString ProgressText();
    // Called on the worker thread at every step the work reports, before it is told whether to
    // cancel; tests hold the work there.
    static void SetStepHook(std::function<void(const QString& aWhat)> aHook);
};

} // namespace mirvan
