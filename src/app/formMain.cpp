#include "app/formMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDragMoveEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "qtbase/Application.h"
#include "qtbase/BackgroundWork.h"
#include "app/FileTable.h"
#include "app/QuorvelDropFileList.h"
#include "qtbase/QtText.h"
#include "files/FolderFiles.h"
#include "table/LineTable.h"
#include "lineview/formLineView.h"
#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "platform/Paths.h"
#include "settings/IniFileIo.h"
#include "settings/RegIo.h"
#include "toolbox/HighlightingPanel.h"
#include "toolbox/formToolbox.h"
#include "util/Exception.h"
#include "util/MsgExceptions.h"

namespace mirvan {

const QString TfrmMain::kBanner = QStringLiteral("Mirvan: add log files with \"Add File\" or drop them on the window");

namespace {
// The deferred start-up step, posted to the window at the end of its creation.
const QEvent::Type kStartUpEvent = static_cast<QEvent::Type>(QEvent::User + 10);

std::function<QStringList(const QString&)> gOpenDialog;
std::function<void(QFileDialog&)> gOpenDialogShown;
std::function<bool(QString&, bool&)> gFolderDialog;
std::function<void(QFileDialog&)> gFolderDialogShown;

struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// The configuration's filter ("Log files|*.log|All|*.*") in the form of the dialog. The dialog
// takes the patterns from the last parenthesised group of each entry, so every entry ends with the
// configured patterns, whatever its description holds; the description alone is shown.
QString DialogFilter(const UString& aFilter) {
    if (aFilter.empty()) return QString();
    const QStringList parts = QStr(aFilter).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        filters << parts[i].trimmed() + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

// The open-file dialog lets a typed name through whether or not it exists: reading it reports a
// missing file. A typed folder is entered as usual.
class TOpenDialog : public QFileDialog {
public:
    explicit TOpenDialog(QWidget* aParent) : QFileDialog(aParent) {}
    QStringList fNames;

protected:
    void accept() override {
        const QStringList names = selectedFiles();
        if (names.size() == 1 && QFileInfo(names[0]).isDir()) {
            QFileDialog::accept();
            return;
        }
        fNames = names;
        if (!fNames.isEmpty()) QDialog::accept();
    }
};
} // namespace

void TfrmMain::SetOpenDialogHandler(std::function<QStringList(const QString&)> aHandler) {
    gOpenDialog = std::move(aHandler);
}

void TfrmMain::SetOpenDialogShownHandler(std::function<void(QFileDialog&)> aHandler) {
    gOpenDialogShown = std::move(aHandler);
}

void TfrmMain::SetFolderDialogHandler(std::function<bool(QString&, bool&)> aHandler) {
    gFolderDialog = std::move(aHandler);
}

void TfrmMain::SetFolderDialogShownHandler(std::function<void(QFileDialog&)> aHandler) {
    gFolderDialogShown = std::move(aHandler);
}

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

TfrmMain::~TfrmMain() {
    setAcceptDrops(false);
    TBackgroundWork::SetStatusBar(nullptr);
    TRegIo::InstanceRelease();
    TIniFileIo::InstanceRelease();
    // The toolbox goes before the line view: its search result refers to the view's lines.
    delete fToolbox;
    fToolbox = nullptr;
    delete FLineView;
    FLineView = nullptr;
    fLogs.reset();
}

void TfrmMain::CreateLayout() {
    resize(727, 515);
    QFont font = QApplication::font();
    font.setPointSize(8);
    setFont(font);

    fStatusText = new QLabel(this);
    statusBar()->addWidget(fStatusText, 1);
    statusBar()->setFixedHeight(19);
    statusBar()->setSizeGripEnabled(true);
    TBackgroundWork::SetStatusBar(statusBar());

    Splitter2 = new QSplitter(Qt::Horizontal, this);
    Splitter2->setHandleWidth(3);
    Splitter2->setOpaqueResize(false);
    Splitter2->setChildrenCollapsible(false);
    plToolbox = new QWidget(Splitter2);
    plToolbox->setObjectName(QStringLiteral("plToolbox"));
    plToolbox->setMinimumWidth(30);
    auto* toolLayout = new QVBoxLayout(plToolbox);
    toolLayout->setContentsMargins(3, 0, 0, 0);
    Panel1 = new QWidget(Splitter2);
    auto* rightLayout = new QVBoxLayout(Panel1);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    Splitter2->addWidget(plToolbox);
    Splitter2->addWidget(Panel1);
    // Dragged below its minimum the tool pane snaps closed.
    Splitter2->setCollapsible(0, true);
    Splitter2->setCollapsible(1, false);
    Splitter2->setStretchFactor(1, 1);

    Splitter1 = new QSplitter(Qt::Vertical, Panel1);
    Splitter1->setHandleWidth(3);
    Splitter1->setOpaqueResize(false);
    Splitter1->setChildrenCollapsible(false);
    rightLayout->addWidget(Splitter1);
    plFileView = new QWidget(Splitter1);
    plFileView->setObjectName(QStringLiteral("plFileView"));
    plFileView->setMinimumHeight(40);
    auto* fileLayout = new QVBoxLayout(plFileView);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    plLineView = new QWidget(Splitter1);
    plLineView->setObjectName(QStringLiteral("plLineView"));
    auto* lineLayout = new QVBoxLayout(plLineView);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    Splitter1->addWidget(plFileView);
    Splitter1->addWidget(plLineView);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({80, 400});
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { Splitter1Moved(); });

    fFileTable = new TFileTable(fLogs->Records(), plFileView);
    fileLayout->addWidget(fFileTable);
    // The name column follows every change of the table's client width (the pane's size, a
    // scroll bar coming or going); the pane's own resize comes before the table has its size.
    fFileTable->viewport()->installEventFilter(this);
    // With a font wider than the design font the tool pane grows with it, so that its tool bars
    // fit and a rule text shows in the highlighting grid.
    const int charWidth = QFontMetrics(font).averageCharWidth();
    const int scaled =
        (kDesignToolboxWidth * charWidth + kDesignAverageCharWidth / 2) / kDesignAverageCharWidth;
    // Beside the rules' texts the grid has the column of their two option toggles.
    fiDesignToolboxWidth = std::max(kDesignToolboxWidth, scaled) + THighlightingPanel::kOptionsColWidth;
    Splitter2->setSizes({fiDesignToolboxWidth, 727 - fiDesignToolboxWidth});
    setCentralWidget(Splitter2);
}

void TfrmMain::FormCreate(const TStartOptions& aOptions) {
    CreateLayout();
    SetTooltipDisplayTime(kTooltipDisplayTime);
    fConfig = ChooseConfigPath(aOptions.ProgramPath, aOptions.Args);
    setWindowTitle(QStr(MainTitle(fConfig)));
    fbFileListSplitterMoved = false;

    // Errors of the configuration are shown once the window is up; the start goes on with what
    // was read, so the window always works.
    QString error;
    if (!CatchError([&] { TIniFileIo::Instance().Load(fConfig.Path); }, error)) fStartErrors << error;
    const TIniFileIo& ini = TIniFileIo::Instance();
    fsFileFilter = ini.FileFilter();
    fbAddFolders = ini.AddFolders();
    TBackgroundWork::SetEnabled(ini.ProgressDelay() >= 0);
    TBackgroundWork::SetProgressDelay(ini.ProgressDelay());
    TRegIo::Instance();
    gsUserKeyExtension = ini.UserKeyExtension();
    PlaceWindow();
    if (!CatchError([&] { fLogs->Configure(ini); }, error)) fStartErrors << error;
    InitFileTable();
    AutoSizeFileView();

    FLineView = new TfrmLineView(ini, plLineView);
    fLogs->Attach(FLineView->Table());
    fLogs->SetRunWork([this](const UString& aWhat, const std::function<void(const TTableProgress&)>& aWork) {
        return FLineView->RunWork(aWhat, aWork);
    });
    plLineView->layout()->addWidget(FLineView);
    FLineView->show();
    fToolbox = new TfrmToolbox(*this, *FLineView, ini, plToolbox);
    plToolbox->layout()->addWidget(fToolbox);
    fToolbox->show();

    StatusBar1Hint(QString());
    setAcceptDrops(true);
    for (size_t i = 1; i < aOptions.Args.size(); ++i) {
        const UString& arg = aOptions.Args[i];
        if (arg.compare(0, std::char_traits<char16_t>::length(kCfgPrefix), kCfgPrefix) == 0) continue;
        fStartFiles << QFileInfo(QStr(arg)).absoluteFilePath();
    }
    QCoreApplication::postEvent(this, new QEvent(kStartUpEvent));
}

void TfrmMain::PlaceWindow() {
    TRegIo& store = TRegIo::Instance();
    if (TRegIo::WindowSizeLoad(*this) && store.CurrentUserLoad()) {
        Splitter2->setSizes({store.ToolboxWidth(), std::max(0, width() - store.ToolboxWidth())});
        return;
    }
    fbCentre = true;
    // Moving would end a restored maximized state: then the window is centred when it is shown
    // in its normal state.
    if (!isMaximized()) Centre();
}

void TfrmMain::Centre() { move(CentredPosition(frameGeometry().size())); }

QPoint TfrmMain::CentredPosition(const QSize& aOuterSize) const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return pos();
    const QRect full = screen->geometry();
    return {full.x() + (full.width() - aOuterSize.width()) / 2,
            full.y() + (full.height() - aOuterSize.height()) / 2};
}

// The stored rectangle and the centred position are those of the outer frame, which the window
// gets only once it is shown, and under X11 only when the window manager has framed it, often
// after the window was shown. Until then the outer size stands in for the inner one; the first
// show, move, resize or change of state that finds the frame known, in the normal state, gives
// the window the outer rectangle it was started with.
void TfrmMain::CompletePlacement() {
    if ((!fPendingFrame && !fbCentre) || !isVisible() ||
        (windowState() & ~Qt::WindowActive) != Qt::WindowNoState)
        return;
    const QRect inner = geometry();
    const QRect outer = frameGeometry();
    // No frame yet, or none at all: then what was applied is in place already.
    if (outer == inner) return;
    const QSize size = fPendingFrame ? fPendingFrame->size() : outer.size();
    const QPoint position = fbCentre ? CentredPosition(size) : fPendingFrame->topLeft();
    fPendingFrame.reset();
    fbCentre = false;
    resize(std::max(1, size.width() - (outer.width() - inner.width())),
           std::max(1, size.height() - (outer.height() - inner.height())));
    move(position);
}

void TfrmMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    CompletePlacement();
}

void TfrmMain::moveEvent(QMoveEvent* e) {
    QMainWindow::moveEvent(e);
    CompletePlacement();
}

void TfrmMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    CompletePlacement();
}

void TfrmMain::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // Back in the normal state (say, from maximized at start) the window gets its normal
    // geometry after this event, or got it before: the placement is completed after both.
    if (e->type() == QEvent::WindowStateChange && (fPendingFrame || fbCentre))
        QMetaObject::invokeMethod(this, [this] { CompletePlacement(); }, Qt::QueuedConnection);
}

void TfrmMain::InitFileTable() { fFileTable->InitColumns(fLogs->LineTypes().NumberOfLineTypes()); }

void TfrmMain::AutoSizeFileView() {
    if (fbFileListSplitterMoved) return;
    const int height = (TFileTable::kRowHeight + fFileTable->GridLineWidth()) * fFileTable->RowCount() + 4;
    // Before the window is first shown the right area has no size yet: it will fill the window
    // above the status bar.
    const int area = Panel1->testAttribute(Qt::WA_WState_Created) && Panel1->isVisible()
                         ? Panel1->height()
                         : geometry().height() - statusBar()->height();
    if (height < area / 2) {
        QList<int> sizes = Splitter1->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        Splitter1->setSizes({height, std::max(0, total - height)});
    }
}

void TfrmMain::Splitter1Moved() { fbFileListSplitterMoved = true; }

void TfrmMain::plFileViewResize() { fFileTable->StretchNameColumn(); }

QString TfrmMain::StatusText() const { return fStatusText->text(); }

void TfrmMain::StatusBar1Hint(const QString& aHint) {
    if (aHint.isEmpty()) {
        fStatusText->setText(kBanner);
        return;
    }
    QString text = aHint;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(": "));
    fStatusText->setText(text);
}

bool TfrmMain::event(QEvent* e) {
    if (e->type() == kStartUpEvent) {
        ++fiStartUpSteps;
        ShowStartErrors();
        if (fToolbox) fToolbox->LoadSettings();
        // Files named on the command line are added as the open-file dialog adds them.
        if (!fStartFiles.isEmpty()) {
            const QStringList names = std::exchange(fStartFiles, {});
            RunReportingErrors([&] {
                if (fbAddFolders)
                    AddFilesAndFolders(names, false);
                else
                    AddFiles(names);
            });
        }
        return true;
    }
    if (e->type() == QEvent::StatusTip) {
        StatusBar1Hint(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

bool TfrmMain::eventFilter(QObject* aWatched, QEvent* e) {
    if (aWatched == fFileTable->viewport() && e->type() == QEvent::Resize) plFileViewResize();
    return QMainWindow::eventFilter(aWatched, e);
}

void TfrmMain::ShowStartErrors() {
    const QStringList errors = fStartErrors;
    fStartErrors.clear();
    for (const QString& e : errors) ShowErrorMessage(e);
}

void TfrmMain::closeEvent(QCloseEvent* e) {
    TRegIo& store = TRegIo::Instance();
    if (fToolbox) fToolbox->SaveSettings();
    store.SetToolboxWidth(plToolbox->width());
    store.SetFileViewHeight(plFileView->height());
    store.CurrentUserSave();
    TRegIo::WindowSizeSave(*this);
    if (fToolbox) TRegIo::FollowSave(fToolbox->Following());
    e->accept();
}

void TfrmMain::OpenFileDialog() {
    const QString filter = DialogFilter(fsFileFilter);
    QStringList names;
    if (gOpenDialog) {
        names = gOpenDialog(filter);
    } else {
        TOpenDialog dialog(this);
        PrepareOpenDialog(dialog, filter);
        if (gOpenDialogShown) gOpenDialogShown(dialog);
        if (dialog.exec() == QDialog::Accepted) names = dialog.fNames;
    }
    if (!names.isEmpty()) AddFiles(names);
}

void TfrmMain::OpenFolderDialog() {
    QString folder;
    bool recursive = false;
    if (gFolderDialog) {
        if (!gFolderDialog(folder, recursive)) return;
    } else {
        QFileDialog dialog(this);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setWindowTitle(QStringLiteral("Add Folder"));
        auto* subFolders = new QCheckBox(QStringLiteral("Include sub-folders"), &dialog);
        subFolders->setObjectName(QStringLiteral("cbSubFolders"));
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(subFolders, grid->rowCount(), 0, 1, -1);
        if (gFolderDialogShown) gFolderDialogShown(dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        folder = dialog.selectedFiles().front();
        recursive = subFolders->isChecked();
    }
    if (!folder.isEmpty()) AddFilesAndFolders({folder}, recursive);
}

void TfrmMain::AddFilesAndFolders(const QStringList& aNames, bool aRecursive) { AddNames(aNames, true, aRecursive); }

void TfrmMain::AddFiles(QStringList aNames) { AddNames(aNames, false, false); }

void TfrmMain::AddNames(const QStringList& aNames, bool aFolders, bool aRecursive) {
    BusyCursor busy;
    fToolbox->ClearSearchResult();
    std::vector<UString> names;
    for (const QString& name : aNames) names.push_back(UStr(name));
    TAddOutcome outcome;
    {
        // The file table shows the records listed, also when the work fails.
        struct ShowRecords {
            TfrmMain& w;
            size_t before;
            ~ShowRecords() {
                if (w.fLogs->Records().size() == before) return;
                w.fFileTable->SetRowCount(w.FileListCount());
                w.fFileTable->Refresh();
                w.AutoSizeFileView();
                w.fFileTable->StretchNameColumn();
            }
        } show{*this, fLogs->Records().size()};
        outcome = fLogs->Add(names, aFolders, aRecursive);
    }
    if (outcome.added > 0) {
        FLineView->Complete();
        fToolbox->UpdateHighlighting(true);
        WatchFiles();
    }
    QStringList notes, errors;
    for (const TAddOutcome::TEmptyFolder& folder : outcome.emptyFolders)
        notes << (folder.filteredOut > 0
                      ? QStringLiteral("No file in the folder \"%1\" passes the file filter.").arg(QStr(folder.name))
                      : QStringLiteral("The folder \"%1\" holds no file.").arg(QStr(folder.name)));
    for (const UString& error : outcome.errors) errors << QStr(error);
    if (!notes.isEmpty()) ShowInformationMessage(notes.join(QLatin1Char('\n')));
    // One message for the whole batch, once the files that could be read are shown.
    if (!errors.isEmpty()) throw Exception(UStr(errors.join(QLatin1Char('\n'))));
}

void TfrmMain::PrepareOpenDialog(QFileDialog& aDialog, const QString& aFilter) {
    // Qt's own dialog on every platform: the native ones insist that a typed name exists.
    aDialog.setOption(QFileDialog::DontUseNativeDialog);
    aDialog.setOption(QFileDialog::HideNameFilterDetails);
    aDialog.setFileMode(QFileDialog::ExistingFiles);
    aDialog.setNameFilter(aFilter);
}

QWidget& TfrmMain::FileTableWidget() { return *fFileTable; }

UChar TfrmMain::NextFileId() const {
    if (FileList().empty()) throw EMsg(0x010100, 0);
    return FileList().back()->GetNextFileId();
}

TLogFileInfo* TfrmMain::FindFileInfo(UChar aFileId) const { return fLogs->Find(aFileId); }

void TfrmMain::ReloadFile() {
    const int r = fFileTable->Row();
    if (r < 1 || r >= FileListCount()) return;
    ReloadRecord(*FileList()[static_cast<size_t>(r)]);
}

void TfrmMain::ReloadRecord(TLogFileInfo& record) {
    BusyCursor busy;
    fToolbox->ClearSearchResult();
    {
        // The row shows the record's new counts, also when reading fails.
        struct ShowRecord {
            TFileTable& table;
            ~ShowRecord() { table.Refresh(); }
        } show{*fFileTable};
        try {
            fLogs->Reload(record);
        } catch (...) {
            // The file's old lines are gone: the view and the counters follow before the error shows.
            FLineView->Complete();
            fToolbox->UpdateHighlighting(true);
            throw;
        }
    }
    FLineView->Complete();
    fToolbox->UpdateHighlighting(true);
}

void TfrmMain::DeleteFile() {
    const int r = fFileTable->Row();
    if (r < 1 || r >= FileListCount()) return;
    fLogs->Remove(FileList()[static_cast<size_t>(r)]->FileId());
    WatchFiles();
    fFileTable->SetRowCount(std::max(2, FileListCount()));
    fFileTable->Refresh();
    AutoSizeFileView();
    fFileTable->StretchNameColumn();
}

void TfrmMain::DeleteLine() {
    const UChar id = FLineView->DeleteSelectedLine();
    TLogFileInfo* record = FindFileInfo(id);
    if (record != nullptr && !record->Changed()) {
        record->SetChanged(true);
        fFileTable->Refresh();
    }
}

void TfrmMain::SetFollowing(bool aOn) {
    if (aOn == fbFollowing) return;
    fbFollowing = aOn;
    if (!fFollowTimer) {
        fFollowTimer = new QTimer(this);
        fFollowTimer->setInterval(1000);
        connect(fFollowTimer, &QTimer::timeout, this, [this] { RunReportingErrors([this] { ReadOnFiles(); }); });
        fFollowSoon = new QTimer(this);
        fFollowSoon->setSingleShot(true);
        // Writers often append in several steps: one read after the burst.
        fFollowSoon->setInterval(50);
        connect(fFollowSoon, &QTimer::timeout, this, [this] { RunReportingErrors([this] { ReadOnFiles(); }); });
    }
    if (aOn) {
        fFollowTimer->start();
        WatchFiles();
        RunReportingErrors([this] { ReadOnFiles(); });
    } else {
        fFollowTimer->stop();
        fFollowSoon->stop();
        delete fWatcher;
        fWatcher = nullptr;
    }
}

void TfrmMain::WatchFiles() {
    if (!fbFollowing) return;
    // Anew each time: a watcher lets go of a file that was replaced.
    delete fWatcher;
    fWatcher = new QFileSystemWatcher(this);
    QStringList names;
    for (size_t i = 1; i < FileList().size(); ++i) names << QStr(FileList()[i]->FileName());
    if (!names.isEmpty()) fWatcher->addPaths(names);
    connect(fWatcher, &QFileSystemWatcher::fileChanged, this, [this] {
        if (!fFollowSoon->isActive()) fFollowSoon->start();
    });
}

void TfrmMain::ReadOnFiles() {
    // Not inside another change of the table, nor behind a dialog (a message, the progress of a
    // save, which reads the table meanwhile).
    // Nor while work runs in the background.
    if (!fbFollowing || fbInFollow || QApplication::activeModalWidget() != nullptr || TBackgroundWork::Busy())
        return;
    fbInFollow = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{fbInFollow};
    TReadOnOutcome outcome;
    try {
        outcome = fLogs->ReadOn([this](TLogFileInfo& aRecord, TAppendedLines&& aLines) {
            if (fLogs->Table().AppendMovesLines(aLines)) fToolbox->ClearSearchResult();
            FLineView->Append(aRecord, std::move(aLines));
            // What came before a failure shows with it.
            fbAppendedUnshown = true;
        });
    } catch (...) {
        // Reading on would fail again each second: following stops with the error.
        if (fbAppendedUnshown) fFileTable->Refresh();
        fbAppendedUnshown = false;
        fToolbox->StopFollowing();
        throw;
    }
    fbAppendedUnshown = false;
    if (outcome.appended) {
        fFileTable->Refresh();
        fToolbox->RefreshRuleCounts();
    }
    for (const TReadOnOutcome::TChanged& changed : outcome.changed) ReloadRecord(*changed.record);
    if (!outcome.changed.empty()) WatchFiles();
    // More is waiting: read on at once, without changing the wait after a burst of writes.
    if (outcome.more)
        QMetaObject::invokeMethod(this, [this] { RunReportingErrors([this] { ReadOnFiles(); }); }, Qt::QueuedConnection);
}

void TfrmMain::UpdateHighlighting(const std::vector<THighlighting*>& aList, bool aSort) {
    const std::vector<THighlighting*> active = SettleRules(aList, aSort);
    FLineView->UpdateHighlighting(active, aSort);
}

void TfrmMain::GotoLine(int aLineNo) {
    int r = fFileTable->Row();
    if (r < 1) r = 1;
    if (r >= FileListCount()) return;
    const TLogFileInfo& record = *FileList()[static_cast<size_t>(r)];
    const int lineNo = record.LineCount() < aLineNo ? record.LineCount() : aLineNo;
    FLineView->GotoLine(record.FileId(), lineNo);
}

namespace {
// Files are only ever copied from where they are dropped from: accepting a move would let the
// source delete them.
bool AcceptAsCopy(QDropEvent* e) {
    if (!e->mimeData()->hasUrls() || !(e->possibleActions() & Qt::CopyAction)) return false;
    e->setDropAction(Qt::CopyAction);
    e->accept();
    return true;
}
} // namespace

void TfrmMain::dragEnterEvent(QDragEnterEvent* e) { AcceptAsCopy(e); }

void TfrmMain::dragMoveEvent(QDragMoveEvent* e) { AcceptAsCopy(e); }

void TfrmMain::dropEvent(QDropEvent* e) {
    if (!AcceptAsCopy(e)) return;
    const TQuorvelDropFileList drop(*e->mimeData(), e->position().toPoint());
    QStringList names;
    for (int i = 0; i < drop.Count(); ++i) names << drop.GetFile(i);
    // The files are read once the drop has ended, so the drag source is not held meanwhile.
    QMetaObject::invokeMethod(this, [this, names] { AddDroppedFiles(names); }, Qt::QueuedConnection);
}

void TfrmMain::AddDroppedFiles(const QStringList& aNames) {
    // A drop that ended just before work began is added once the work is over.
    if (TBackgroundWork::Busy()) {
        QTimer::singleShot(100, this, [this, aNames] { AddDroppedFiles(aNames); });
        return;
    }
    const QString filter = QStr(fsFileFilter);
    QString ignored;
    QStringList accepted;
    for (const QString& name : aNames) {
        // A folder gives the files in it that pass the filter (see AddFilesAndFolders).
        if (filter.isEmpty() || (fbAddFolders && IsFolder(UStr(name)))) {
            accepted << name;
            continue;
        }
        // A compressed file counts by its name without the compression suffix.
        const QString ext = QStr(FilterExtension(UStr(name)));
        if (!ext.isEmpty() && filter.contains(QStr(AsciiLowerCase(UStr(ext))), Qt::CaseSensitive))
            accepted << name;
        else
            ignored += QStringLiteral(", *") + ext;
    }
    if (!accepted.isEmpty() && !RunReportingErrors([&] {
            if (fbAddFolders)
                AddFilesAndFolders(accepted, false);
            else
                AddFiles(accepted);
        }))
        return;
    if (!ignored.isEmpty()) ShowInformationMessage(QStringLiteral("File(s) ignored with extension: ") + ignored.mid(2));
}

int32_t TfrmMain::Left() const { return frameGeometry().x(); }
int32_t TfrmMain::Top() const { return frameGeometry().y(); }
int32_t TfrmMain::Width() const { return frameGeometry().width(); }
int32_t TfrmMain::Height() const { return frameGeometry().height(); }
EWindowState TfrmMain::WindowState() const {
    if (isMinimized()) return wsMinimized;
    if (isMaximized()) return wsMaximized;
    return wsNormal;
}
QRect& TfrmMain::PendingFrame() {
    if (!fPendingFrame) fPendingFrame = frameGeometry();
    return *fPendingFrame;
}
void TfrmMain::SetLeft(int32_t aValue) {
    PendingFrame().moveLeft(aValue);
    move(aValue, Top());
}
void TfrmMain::SetTop(int32_t aValue) {
    PendingFrame().moveTop(aValue);
    move(Left(), aValue);
}
void TfrmMain::SetWidth(int32_t aValue) {
    PendingFrame().setWidth(aValue);
    resize(std::max(1, aValue - (frameGeometry().width() - geometry().width())), geometry().height());
}
void TfrmMain::SetHeight(int32_t aValue) {
    PendingFrame().setHeight(aValue);
    resize(geometry().width(), std::max(1, aValue - (frameGeometry().height() - geometry().height())));
}
void TfrmMain::SetWindowState(EWindowState aState) {
    setWindowState(aState == wsMaximized ? Qt::WindowMaximized : Qt::WindowNoState);
}

} // namespace mirvan
