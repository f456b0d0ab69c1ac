#pragma once
// The main window: the tool pane on the left, the file table at the top right, the merged line
// view below it and a status bar. It holds the set of loaded files and runs the program's
// start-up and shutdown.

#include <QMainWindow>
#include <QRect>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "logs/OpenLogs.h"
#include "settings/ProgramStart.h"
#include "settings/WindowPlacement.h"
#include "toolbox/ToolboxHost.h"
#include "util/UString.h"

class QSplitter;
class QLabel;
class QFileDialog;
class QFileSystemWatcher;
class QTimer;

namespace mirvan {

class TFileTable;
class TfrmLineView;
class TfrmToolbox;
class TLogFileInfo;
class TLineTypeList;
class THighlighting;

struct TStartOptions {
    UString ProgramPath;        // the program's own path (its folder holds the default configuration)
    std::vector<UString> Args;  // the command line, Args[0] being the program
    static TStartOptions FromProcess(int argc, char** argv);
};

class TfrmMain : public QMainWindow, public TWindowPlacement, public IToolboxHost {
    Q_OBJECT
public:
    explicit TfrmMain(const TStartOptions& aOptions, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The file set, as the toolbox uses it.
    void OpenFileDialog() override;
    void OpenFolderDialog() override;
    void ReloadFile() override;
    void DeleteFile() override;
    void DeleteLine() override;
    void UpdateHighlighting(const std::vector<THighlighting*>& aList, bool aSort) override;
    void GotoLine(int aLineNo) override;
    // Starts or stops following the loaded files: reading the lines that are added to them (on
    // the file system's notifications, and once a second in any case).
    void SetFollowing(bool aOn) override;
    bool Following() const { return fbFollowing; }
    // Reads what was added to the loaded files since they were read; a file that shrank or was
    // replaced is read again whole. Does nothing while a dialog is open.
    void ReadOnFiles();
    int FileListCount() const override { return static_cast<int>(fLogs->Records().size()); }
    QWidget& FileTableWidget() override;
    TfrmLineView& LineView() { return *FLineView; }

    // Adds the files (the list is sorted first); raises when a file can't be read.
    void AddFiles(QStringList aNames);
    // Adds the files, and in place of a folder the files in it that pass the file filter (with
    // aRecursive those in its sub-folders too), all in one batch. A folder that holds none says
    // so in one message; files and folders that can't be read are reported together in one
    // error, raised once the others are added.
    void AddFilesAndFolders(const QStringList& aNames, bool aRecursive);
    // Whether the configuration lets folders add their files.
    bool AddsFolders() const { return fbAddFolders; }
    UChar NextFileId() const;
    TLogFileInfo* FindFileInfo(UChar aFileId) const;
    void AutoSizeFileView();

    TFileTable& FileTable() { return *fFileTable; }
    TfrmToolbox& Toolbox() { return *fToolbox; }
    const std::vector<std::unique_ptr<TLogFileInfo>>& FileList() const { return fLogs->Records(); }
    // The open logs: the file set, its line types and the line view's table.
    TOpenLogs& Logs() { return *fLogs; }
    const ConfigChoice& Configuration() const { return fConfig; }
    const UString& FileFilter() const { return fsFileFilter; }
    QString StatusText() const;
    QSplitter& ToolSplitter() { return *Splitter2; }
    QSplitter& FileSplitter() { return *Splitter1; }
    QWidget& ToolPane() { return *plToolbox; }
    QWidget& FilePane() { return *plFileView; }
    bool FileListSplitterMoved() const { return fbFileListSplitterMoved; }
    // How many times the deferred start-up step ran.
    int StartUpStepsRun() const { return fiStartUpSteps; }

    // The open-file dialog; tests replace it (with a function that returns the chosen names).
    static void SetOpenDialogHandler(std::function<QStringList(const QString& aFilter)> aHandler);
    // Called with the real dialog before it runs, for tests that work it as a user would.
    static void SetOpenDialogShownHandler(std::function<void(QFileDialog& aDialog)> aHandler);
    // The folder dialog; tests replace it (with a function that sets the chosen folder and the
    // sub-folder choice, and returns false for a cancelled dialog).
    static void SetFolderDialogHandler(std::function<bool(QString& aFolder, bool& aRecursive)> aHandler);
    // Called with the real folder dialog before it runs.
    static void SetFolderDialogShownHandler(std::function<void(QFileDialog& aDialog)> aHandler);
    // Options and name filter of the open-file dialog (aFilter in the dialog's form).
    static void PrepareOpenDialog(QFileDialog& aDialog, const QString& aFilter);

    // The window's placement for the settings store.
    int32_t Left() const override;
    int32_t Top() const override;
    int32_t Width() const override;
    int32_t Height() const override;
    EWindowState WindowState() const override;
    void SetLeft(int32_t aValue) override;
    void SetTop(int32_t aValue) override;
    void SetWidth(int32_t aValue) override;
    void SetHeight(int32_t aValue) override;
    void SetWindowState(EWindowState aState) override;

    static const QString kBanner;
    static constexpr int kDesignToolboxWidth = 157;
    // The average character width, in pixels, that the tool pane's design width is counted in.
    // The design font, an 8-point "Tahoma" at 96 dots per inch, measures about 5 pixels; but the
    // tool buttons, grid lines and frames of today's styles are wider than in the design, while
    // the grid's other columns keep their pixel widths. Counted in 4-pixel characters, the usual
    // 6-pixel fonts give a pane in which both tool bars fit and the rule texts show about 12
    // characters.
    static constexpr int kDesignAverageCharWidth = 4;
    // The tool pane's width when no stored width applies: the design width scaled by the average
    // character width of the window's font over kDesignAverageCharWidth, rounded, and never
    // below the design width.
    int DesignToolboxWidth() const { return fiDesignToolboxWidth; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* aWatched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void FormCreate(const TStartOptions& aOptions);
    void CreateLayout();
    void PlaceWindow();
    void Centre();
    QPoint CentredPosition(const QSize& aOuterSize) const;
    void CompletePlacement();
    QRect& PendingFrame();
    void InitFileTable();
    void StatusBar1Hint(const QString& aHint);
    void Splitter1Moved();
    void plFileViewResize();
    void ShowStartErrors();
    // Adds the dropped files whose extension the file filter names and reports the others.
    void AddDroppedFiles(const QStringList& aNames);
    // Reads the record's file again: its lines go, and come back as they are now.
    void ReloadRecord(TLogFileInfo& aRecord);
    // Adds files, and with aFolders the files of folders (see TOpenLogs::Add); reports what failed.
    void AddNames(const QStringList& aNames, bool aFolders, bool aRecursive);
    // Watches the files of the file set while following.
    void WatchFiles();

    ConfigChoice fConfig;
    UString fsFileFilter;
    bool fbAddFolders = false;
    bool fbFileListSplitterMoved = false;
    std::unique_ptr<TOpenLogs> fLogs = std::make_unique<TOpenLogs>();
    TfrmToolbox* fToolbox = nullptr;
    TfrmLineView* FLineView = nullptr;

    QWidget* plToolbox = nullptr;
    QSplitter* Splitter2 = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* plFileView = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* plLineView = nullptr;
    TFileTable* fFileTable = nullptr;
    QLabel* fStatusText = nullptr;
    QStringList fStartErrors;
    // The log files named on the command line, added once the window is up.
    QStringList fStartFiles;
    int fiStartUpSteps = 0;
    int fiDesignToolboxWidth = kDesignToolboxWidth;
    // The outer rectangle restored before the window was shown, and whether the window is to be
    // centred: both are completed once the window's frame is known (see CompletePlacement).
    std::optional<QRect> fPendingFrame;
    bool fbCentre = false;
    bool fbFollowing = false;
    bool fbInFollow = false;
    // Lines were appended in the read on now under way.
    bool fbAppendedUnshown = false;
    QFileSystemWatcher* fWatcher = nullptr;
    // Once a second while following; the notifications of the watcher come through fFollowSoon.
    QTimer* fFollowTimer = nullptr;
    QTimer* fFollowSoon = nullptr;
};

} // namespace mirvan
