/*
 * Keeps exceptions that leave an event handler from travelling through Qt's event loop. Events
 * pass through notify, which hands them to RunReportingErrors; CatchError turns an exception into
 * text and ShowErrorMessage shows it. Message handlers, once set, take the place of the modal
 * boxes program-wide. Tooltips get their display time from an event filter on the application
 * object.
 */
#include "qtbase/Application.h"

#include <QHelpEvent>
#include <QMessageBox>
#include <QToolTip>
#include <exception>
#include <new>

#include "qtbase/QtText.h"
#include "util/Exception.h"

namespace mirvan {

namespace {
std::function<void(const QString&)> gErrorHandler;
std::function<void(const QString&)> gInformationHandler;
} // namespace

namespace {
// Shows the tooltip itself and returns true, or Qt would go on to show it with its own time. A
// widget without tooltip text still gets the event.
class TooltipTime : public QObject {
public:
    int fiMilliseconds = 10000;
    bool eventFilter(QObject* aWatched, QEvent* e) override {
        if (e->type() != QEvent::ToolTip || !aWatched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(aWatched);
        if (widget->toolTip().isEmpty()) return false;
        const auto* help = static_cast<QHelpEvent*>(e);
        QToolTip::showText(help->globalPos(), widget->toolTip(), widget, QRect(), fiMilliseconds);
        return true;
    }
};
} // namespace

void SetTooltipDisplayTime(int aMilliseconds) {
    // One filter serves all calls; later ones only change its time. The application object must
    // exist before the first call.
    static TooltipTime* filter = nullptr;
    if (filter == nullptr) {
        filter = new TooltipTime();
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
    filter->fiMilliseconds = aMilliseconds;
}

void SetMessageHandlers(std::function<void(const QString&)> aError,
                        std::function<void(const QString&)> aInformation) {
    gErrorHandler = std::move(aError);
    gInformationHandler = std::move(aInformation);
}

void ShowErrorMessage(const QString& aText) {
    if (gErrorHandler) {
        gErrorHandler(aText);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Error"), aText);
}

void ShowInformationMessage(const QString& aText) {
    if (gInformationHandler) {
        gInformationHandler(aText);
        return;
    }
    QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Information"), aText);
}

bool CatchError(const std::function<void()>& f, QString& aMessage) {
    // bad_alloc has to be caught before its base std::exception. Anything thrown of another type
    // goes on to the caller.
    try {
        f();
        return true;
    } catch (const Exception& e) {
        aMessage = QStr(e.Message());
    } catch (const std::bad_alloc&) {
        aMessage = QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        aMessage = QString::fromUtf8(e.what());
    }
    return false;
}

bool RunReportingErrors(const std::function<void()>& f) {
    QString message;
    if (CatchError(f, message)) return true;
    ShowErrorMessage(message);
    return false;
}

namespace {
// Qt takes options of its own (-style, -reverse, -platform, ...) from the arguments it is given.
// The program's arguments have no meaning but the configuration file, so Qt gets the program's
// name alone; the platform can still be chosen through the environment (QT_QPA_PLATFORM).
int gQtArgc = 1;
char gNoName[] = "";
char* gQtArgv[] = {gNoName, nullptr};

char** ProgramNameOnly(int argc, char** argv) {
    if (argc > 0 && argv[0] != nullptr) gQtArgv[0] = argv[0];
    return gQtArgv;
}
} // namespace

// QApplication keeps using argc and argv after construction, so both come from variables of static
// lifetime.
TApplication::TApplication(int argc, char** argv)
    : QApplication(gQtArgc, ProgramNameOnly(argc, argv)) {}

// When the handler raises, result stays false and Qt takes the event as not handled.
bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool result = false;
    RunReportingErrors([&] { result = QApplication::notify(receiver, event); });
    return result;
}

} // namespace mirvan
