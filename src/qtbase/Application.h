#pragma once
// The application object: the top-level error handling that shows the message of an error that
// leaves an event handler in an error box, after which the program goes on.

#include <QApplication>
#include <functional>

namespace mirvan {

class TApplication : public QApplication {
    Q_OBJECT
public:
    // Hands Qt only the program's name: argc and argv stay as they are, for the program alone.
    TApplication(int argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows an error message box (or hands the text to the handler set for tests).
void ShowErrorMessage(const QString& aText);
// Shows an information message box (or hands the text to the handler set for tests).
void ShowInformationMessage(const QString& aText);

// Tests replace the modal boxes with these; nullptr restores the boxes.
void SetMessageHandlers(std::function<void(const QString&)> aError,
                        std::function<void(const QString&)> aInformation);

// How long a tooltip stays up, in milliseconds, for every widget of the program.
void SetTooltipDisplayTime(int aMilliseconds);

// Runs f; an error it raises is shown in an error box. Returns false when it raised.
bool RunReportingErrors(const std::function<void()>& f);
// Runs f; the message of an error it raises goes to aMessage. Returns false when it raised.
bool CatchError(const std::function<void()>& f, QString& aMessage);

} // namespace mirvan
