#pragma once
// The main window: start-up of the program, its panes and the set of loaded files.

#include <QMainWindow>
#include <vector>

#include "app/ProgramStart.h"
#include "util/UString.h"

namespace mirvan {

struct TStartOptions {
    UString ProgramPath;         // the program's own path (its folder holds the default configuration)
    std::vector<UString> Args;   // the command line, Args[0] being the program
    static TStartOptions FromProcess(int argc, char** argv);
};

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(const TStartOptions& aOptions, QWidget* parent = nullptr);
    ~TfrmMain() override;

    const ConfigChoice& Configuration() const { return fConfig; }
    const UString& FileFilter() const { return fsFileFilter; }

private:
    void FormCreate(const TStartOptions& aOptions);

    ConfigChoice fConfig;
    UString fsFileFilter;
    bool fbFileListSplitterMoved = false;
};

} // namespace mirvan
