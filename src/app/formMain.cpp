#include "app/formMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QVBoxLayout>

#include "app/Application.h"
#include "app/FileTable.h"
#include "app/QuorvelDropFileList.h"
#include "gridpaint/QtText.h"
#include "lineview/formLineView.h"
#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "platform/Collation.h"
#include "platform/Paths.h"
#include "settings/IniFileIo.h"
#include "settings/RegIo.h"
#include "toolbox/formToolbox.h"
#include "util/Exception.h"
#include "util/MsgExceptions.h"

namespace mirvan {

const QString TfrmMain::kBanner = QStringLiteral("Mirvan: add log files with \"Add File\" or drop them on the window");

namespace {
// The deferred start-up step, posted to the window at the end of its creation.
const QEvent::Type kStartUpEvent = static_cast<QEvent::Type>(QEvent::User + 10);

std::function<QStringList(const QString&)> gOpenDialog;

struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// The configuration's filter ("Log files|*.log|All|*.*") in the form of the dialog.
QString DialogFilter(const UString& aFilter) {
    if (aFilter.empty()) return QString();
    const QStringList parts = QStr(aFilter).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        const QString desc = parts[i].trimmed();
        filters << (desc.endsWith(QLatin1Char(')')) ? desc : desc + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}
} // namespace

void TfrmMain::SetOpenDialogHandler(std::function<QStringList(const QString&)> aHandler) {
    gOpenDialog = std::move(aHandler);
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
    TRegIo::InstanceRelease();
    TIniFileIo::InstanceRelease();
    // The toolbox goes before the line view: its search result refers to the view's lines.
    delete fToolbox;
    fToolbox = nullptr;
    delete FLineView;
    FLineView = nullptr;
    fFileList.clear();
    fLineTypes.reset();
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

    fFileTable = new TFileTable(fFileList, plFileView);
    fileLayout->addWidget(fFileTable);
    plFileView->installEventFilter(this);
    Splitter2->setSizes({kDesignToolboxWidth, 727 - kDesignToolboxWidth});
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
    TRegIo::Instance();
    gsUserKeyExtension = ini.UserKeyExtension();
    PlaceWindow();
    if (!CatchError([&] { fLineTypes = std::make_unique<TLineTypeList>(ini); }, error)) {
        fStartErrors << error;
        fLineTypes = std::make_unique<TLineTypeList>(std::vector<UString>{});
    }
    InitFileTable();
    AutoSizeFileView();

    FLineView = new TfrmLineView(ini, plLineView);
    plLineView->layout()->addWidget(FLineView);
    FLineView->show();
    fToolbox = new TfrmToolbox(*this, *FLineView, ini, plToolbox);
    plToolbox->layout()->addWidget(fToolbox);
    fToolbox->show();

    StatusBar1Hint(QString());
    setAcceptDrops(true);
    QCoreApplication::postEvent(this, new QEvent(kStartUpEvent));
}

void TfrmMain::PlaceWindow() {
    TRegIo& store = TRegIo::Instance();
    if (TRegIo::WindowSizeLoad(*this) && store.CurrentUserLoad()) {
        Splitter2->setSizes({store.ToolboxWidth(), std::max(0, width() - store.ToolboxWidth())});
        return;
    }
    fbCentre = true;
    Centre();
}

void TfrmMain::Centre() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect full = screen->geometry();
    move(full.x() + (full.width() - Width()) / 2, full.y() + (full.height() - Height()) / 2);
}

void TfrmMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (fbShown) return;
    fbShown = true;
    // Only a shown window knows its frame: the stored placement is the outer one.
    if (fPendingFrame && !isMaximized()) {
        const QRect r = *fPendingFrame;
        resize(std::max(1, r.width() - (frameGeometry().width() - geometry().width())),
               std::max(1, r.height() - (frameGeometry().height() - geometry().height())));
        move(r.x(), r.y());
    } else if (fbCentre) {
        Centre();
    }
    fPendingFrame.reset();
}

void TfrmMain::InitFileTable() {
    auto header = std::make_unique<TLogFileInfo>(*fLineTypes);
    header->InitHeaderObject();
    fFileList.push_back(std::move(header));
    fFileTable->InitColumns(fLineTypes->NumberOfLineTypes());
}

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
        return true;
    }
    if (e->type() == QEvent::StatusTip) {
        StatusBar1Hint(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

bool TfrmMain::eventFilter(QObject* aWatched, QEvent* e) {
    if (aWatched == plFileView && e->type() == QEvent::Resize) plFileViewResize();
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
    e->accept();
}

void TfrmMain::OpenFileDialog() {
    const QString filter = DialogFilter(fsFileFilter);
    QStringList names;
    if (gOpenDialog) {
        names = gOpenDialog(filter);
    } else {
        QFileDialog dialog(this);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilter(filter);
        if (dialog.exec() == QDialog::Accepted) names = dialog.selectedFiles();
    }
    if (!names.isEmpty()) AddFiles(names);
}

void TfrmMain::AddFiles(QStringList aNames) {
    BusyCursor busy;
    fToolbox->ClearSearchResult();
    const TCollator& collator = TCollator::User();
    std::stable_sort(aNames.begin(), aNames.end(),
                     [&](const QString& a, const QString& b) { return collator.Compare(UStr(a), UStr(b)) < 0; });
    for (const QString& name : aNames) {
        const UChar id = NextFileId();
        if (id == 0) throw Exception(u"No file id is left for \"" + UStr(name) + u"\": remove files first.");
        auto record = std::make_unique<TLogFileInfo>(*fLineTypes);
        record->SetFileId(id);
        record->SetFileName(UStr(name));
        fFileList.push_back(std::move(record));
        FLineView->LoadFile(*fFileList.back());
    }
    fFileTable->SetRowCount(FileListCount());
    AutoSizeFileView();
    fFileTable->StretchNameColumn();
    FLineView->Complete();
    fToolbox->UpdateHighlighting(true);
}

UChar TfrmMain::NextFileId() const {
    if (fFileList.empty()) throw EMsg(0x010100, static_cast<int32_t>(fFileList.size()));
    return fFileList.back()->GetNextFileId();
}

TLogFileInfo* TfrmMain::FindFileInfo(UChar aFileId) const {
    for (const auto& f : fFileList)
        if (f->FileId() == aFileId) return f.get();
    return nullptr;
}

void TfrmMain::ReloadFile() {
    BusyCursor busy;
    const int r = fFileTable->Row();
    if (r < 1 || r >= FileListCount()) return;
    fToolbox->ClearSearchResult();
    TLogFileInfo& record = *fFileList[static_cast<size_t>(r)];
    FLineView->DeleteFile(record.FileId());
    record.Reset();
    FLineView->LoadFile(record);
    fFileTable->Invalidate();
    FLineView->Complete();
    fToolbox->UpdateHighlighting(true);
}

void TfrmMain::DeleteFile() {
    const int r = fFileTable->Row();
    if (r < 1 || r >= FileListCount()) return;
    FLineView->DeleteFile(fFileList[static_cast<size_t>(r)]->FileId());
    fFileList.erase(fFileList.begin() + r);
    fFileTable->SetRowCount(std::max(2, FileListCount()));
    fFileTable->Invalidate();
    AutoSizeFileView();
    fFileTable->StretchNameColumn();
}

void TfrmMain::DeleteLine() {
    const UChar id = FLineView->DeleteSelectedLine();
    TLogFileInfo* record = FindFileInfo(id);
    if (record != nullptr && !record->Changed()) {
        record->SetChanged(true);
        fFileTable->Invalidate();
    }
}

void TfrmMain::UpdateHighlighting(const std::vector<THighlighting*>& aList, bool aSort) {
    const std::vector<THighlighting*> active = SettleRules(aList, aSort);
    FLineView->UpdateHighlighting(active, aSort);
}

void TfrmMain::GotoLine(int aLineNo) {
    int r = fFileTable->Row();
    if (r < 1) r = 1;
    if (r >= FileListCount()) return;
    const TLogFileInfo& record = *fFileList[static_cast<size_t>(r)];
    const int lineNo = record.LineCount() < aLineNo ? record.LineCount() : aLineNo;
    FLineView->GotoLine(record.FileId(), lineNo);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* e) {
    e->acceptProposedAction();
    const TQuorvelDropFileList drop(*e->mimeData(), e->position().toPoint());
    const QString filter = QStr(fsFileFilter);
    QString ignored;
    QStringList accepted;
    for (int i = 0; i < drop.Count(); ++i) {
        const QString name = drop.GetFile(i);
        if (filter.isEmpty()) {
            accepted << name;
            continue;
        }
        const QString ext = QStr(ExtractFileExt(UStr(name)));
        if (!ext.isEmpty() && filter.contains(QStr(AsciiLowerCase(UStr(ext))), Qt::CaseSensitive))
            accepted << name;
        else
            ignored += QStringLiteral(", *") + ext;
    }
    // The error is shown here: passing on, it would unwind the toolkit's drop handling.
    if (!accepted.isEmpty() && !RunReportingErrors([&] { AddFiles(accepted); })) return;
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
