/*
 * Turns exceptions into messages for the user. Work given to RunReportingErrors runs inside
 * CatchError, which maps an exception to a text, and that text goes on to ShowErrorMessage.
 * TApplication sends Qt's event delivery down the same path. The handlers in file-wide state, when
 * set, take the place of the message boxes.
 */
#include "app/Application.h"

#include <QMessageBox>
#include <exception>
#include <new>

#include "gridpaint/QtText.h"
#include "util/Exception.h"

namespace mirvan {

namespace {
// Empty until SetMessageHandlers is called, and an empty handler means the modal box is shown.
std::function<void(const QString&)> gErrorHandler;
std::function<void(const QString&)> gInformationHandler;
} // namespace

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
    try {
        f();
        return true;
    } catch (const Exception& e) {
        aMessage = QStr(e.Message());
    } catch (const std::bad_alloc&) {
        // Must stand before std::exception, its base class, which would otherwise catch it and
        // show the library's own text.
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

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// Qt does not support exceptions leaving an event handler. When one throws, result stays false, so
// the event counts as not handled.
bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool result = false;
    RunReportingErrors([&] { result = QApplication::notify(receiver, event); });
    return result;
}

} // namespace mirvan
