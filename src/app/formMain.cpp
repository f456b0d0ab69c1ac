#include "app/formMain.h"

#include <QTimer>

#include "app/Application.h"
#include "gridpaint/QtText.h"
#include "platform/Paths.h"
#include "settings/IniFileIo.h"

namespace mirvan {

TStartOptions TStartOptions::FromProcess(int argc, char** argv) {
    TStartOptions o;
    o.ProgramPath = mirvan::ProgramPath();
    for (int i = 0; i < argc; ++i) o.Args.push_back(UStr(QString::fromLocal8Bit(argv[i])));
    if (o.ProgramPath.empty() && !o.Args.empty()) o.ProgramPath = o.Args[0];
    return o;
}

TfrmMain::TfrmMain(const TStartOptions& aOptions, QWidget* parent) : QMainWindow(parent) {
    FormCreate(aOptions);
}

TfrmMain::~TfrmMain() { TIniFileIo::InstanceRelease(); }

void TfrmMain::FormCreate(const TStartOptions& aOptions) {
    resize(727, 515);
    fConfig = ChooseConfigPath(aOptions.ProgramPath, aOptions.Args);
    setWindowTitle(QStr(MainTitle(fConfig)));
    fbFileListSplitterMoved = false;
    // An error in the configuration is shown once the window is up; the start goes on with
    // what was read, so the window always works.
    QString loadError;
    CatchError([&] { TIniFileIo::Instance().Load(fConfig.Path); }, loadError);
    fsFileFilter = TIniFileIo::Instance().FileFilter();
    if (!loadError.isEmpty()) QTimer::singleShot(0, this, [loadError] { ShowErrorMessage(loadError); });
}

} // namespace mirvan
