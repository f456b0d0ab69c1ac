/*
 * Builds the toolbox as a column: toolbar, sort choice, goto fields, highlighting and search
 * panels, and a bookmarks heading. Commands are QActions made from the table kActions and found
 * again by name; their handlers pass the work to the host, the line view or one of the two panels.
 * Enter in a field reaches the same methods through eventFilter. ActionList1Update sets enabled
 * states whenever the event loop is about to wait. LoadSettings and SaveSettings move the user's
 * choices between the controls and the store, matching the rules' texts and options by position.
 */
#include "toolbox/formToolbox.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <tuple>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "qtbase/Application.h"
#include "gridpaint/DrawGrid.h"
#include "qtbase/QtText.h"
#include "lineview/HistogramStrip.h"
#include "lineview/formLineView.h"
#include "model/Highlighting.h"
#include "settings/IniFileIo.h"
#include "settings/HighlightingTexts.h"
#include "settings/RegIo.h"
#include "toolbox/HighlightingPanel.h"
#include "toolbox/SearchPanel.h"
#include "toolbox/ToolboxHost.h"
#include "toolbox/ToolboxImages.h"
#include "util/Format.h"

namespace mirvan {

namespace {

// One row of kActions. The name becomes the object name that Action searches for. The hint becomes
// the status tip as it stands and, with plain line feeds, the tooltip.
struct ActionSpec {
    const char* name;
    const char* caption;
    const char* hint;
    int icon;
};

// The names are keys for Action, which returns the first match, so each has to be unique. Callers
// use the result without a test, so renaming an entry means changing its lookups too.
const ActionSpec kActions[] = {
    {"acFileAdd", "Add File", "Add file(s)\r\nOpen file dialog to add one or more files, or simply drag&drop files", iiFileAdd},
    {"acFolderAdd", "Add Folder...", "Add folder\r\nChoose a folder to add its log files (those of its sub-folders too when asked), or simply drag&drop folders", iiOpen},
    {"acFileReload", "Reload File", "Reload file\r\nReload selected file", iiReload},
    {"acDelete", "acFileDelete", "Delete object\r\nRelease selected file or selected log line", iiDelete},
    {"acViewSave", "acViewSave", "Save log view\r\nWrite log view column order and width to user account", iiViewSave},
    {"acShowTooltip", "acShowToolTip", "Tooltip\r\nActivate/deactivate tooltip hints", iiTooltip},
    {"acViewSaveAs", "Save view as...", "Save view as\r\nWrite the shown lines to a file: as written in their files, or as the view's columns", iiCopy},
    {"acFind", "Find", "Find\r\nPut the cursor into the search text", iiSearch},
    {"acFindNext", "Find next", "Find next\r\nGo to the next hit of the search text", iiSearch},
    {"acFindPrevious", "Find previous", "Find previous\r\nGo to the previous hit of the search text", iiSearch},
    {"acFollow", "Follow", "Follow files\r\nRead lines that are added to the files while they are shown", iiFollow},
    {"acGotoRow", "", "Goto position", iiGoto},
    {"acGotoLine", "", "Goto line\r\nShow line of selected file", iiGoto},
    {"acGotoTime", "", "Goto time\r\nShow the first line at or after a time stamp, or at HH:MM[:SS] on the day of the selected line", iiGoto},
    {"acSearch", "", "Search\r\nFind and list lines containing search text", iiSearch},
    {"acHighlightReset", "Reset", "Reset highlight row to configuration", iiReload},
    {"acMoveUp", "acMoveUp", "Move up current hightlight row or\r\ndrag&drop line number", iiMoveUp},
    {"acMoveDown", "acMoveDown", "Move down current hightlight row or\r\ndrag&drop line number", iiMoveDown},
    {"acHighlightAllNone", "Reset All", "Highlighting off", iiHighlightOff},
    {"acHighlightAllMark", "Mark All", "Highlighting on", iiHighlightOn},
    {"acHighlightAllHide", "Hide All", "Hide highlighted lines", iiHide},
    {"acHighlightModeOriginal", "Original Mode", "Original mode\r\nShow raw lines", iiModeOriginal},
    {"acHighlightModeFilter", "Filter Mode", "Filter mode\r\nShow highlighted lines only", iiModeFilter},
};

QString TooltipText(const QString& aHint) {
    QString t = aHint;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

// The focus can lie on a child, such as the viewport of a grid, so descendants count as well. If
// no widget of the application has the focus, for example while another program is active, the
// answer is no.
bool HasFocus(const QWidget& aWidget) {
    const QWidget* f = QApplication::focusWidget();
    return f != nullptr && (f == &aWidget || aWidget.isAncestorOf(f));
}

QLabel* HeadingWithLine(const QString& aText, QWidget* aParent, QBoxLayout* aLayout) {
    auto* row = new QWidget(aParent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(aText, row);
    l->addWidget(label);
    auto* line = new QFrame(row);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    l->addWidget(line, 1);
    aLayout->addWidget(row);
    return label;
}

} // namespace

TfrmToolbox::TfrmToolbox(IToolboxHost& aHost, TfrmLineView& aLineView, const TIniFileIo& aIni, QWidget* parent)
    : QWidget(parent), fHost(aHost), fLineView(aLineView), fIni(aIni) {
    // The font comes from the main window.
    CreateActions();
    CreateLayout();

    FillSortedColCountItems();
    // Index 3 is the entry for 1-3 sorted columns. Setting it by code does not emit activated, so
    // the handler has to be called by hand.
    cboSortedColCount->setCurrentIndex(3);
    cboSortedColCountChange();
    fHighlighting->InitHighlightingGrid(fIni);
    fSearch->InitSearchGrid();
    fHighlighting->acHighlightModeOriginalExecute();

    // aboutToBlock comes just before the event loop waits for new events, so the enabled states
    // are refreshed after each burst of input. The slot runs very often and has to stay cheap;
    // setting an unchanged state emits nothing and so does not keep the loop busy.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { ActionList1Update(); });
    // Tooltips reach the application before the widget that shows them.
    qApp->installEventFilter(new TooltipSwitch(*this));
    ActionList1Update();
}

TfrmToolbox::~TfrmToolbox() = default;

QAction* TfrmToolbox::Action(const char* aName) const {
    for (QAction* a : fActions)
        if (a->objectName() == QLatin1String(aName)) return a;
    return nullptr;
}

namespace {
// A handler that shows the error it raises itself: passing on, the error would unwind the
// toolkit's event handling, which frees nothing of its own on that way.
template <class F>
auto Reporting(F aHandler) {
    // The lambda takes no arguments, so Qt drops the signal's own, such as the checked flag of
    // triggered; handlers that need the state ask the action. The handler is copied into the
    // connection, so what it captures by reference or pointer has to outlive that connection.
    return [aHandler] { RunReportingErrors(aHandler); };
}
} // namespace

// Runs before CreateLayout makes fHighlighting and fSearch. The handlers capture this and read
// those members only when an action fires, by which time they are set.
void TfrmToolbox::CreateActions() {
    for (const ActionSpec& spec : kActions) {
        auto* a = new QAction(TToolboxImages::Instance().Icon(spec.icon), QString::fromUtf8(spec.caption), this);
        a->setObjectName(QString::fromLatin1(spec.name));
        a->setStatusTip(QString::fromUtf8(spec.hint));
        a->setToolTip(TooltipText(a->statusTip()));
        fActions.push_back(a);
    }
    // A shortcut works only for an action that was added to a widget, hence addAction here and
    // below. ActionList1Update enables Delete only while the file table or the line grid has the
    // focus, so in a text field the key keeps its editing meaning.
    QAction* del = Action("acDelete");
    del->setShortcut(QKeySequence(Qt::Key_Delete));
    del->setShortcutContext(Qt::WindowShortcut);
    addAction(del);
    QAction* tooltips = Action("acShowTooltip");
    tooltips->setCheckable(true);
    tooltips->setChecked(true);
    Action("acFileReload")->setEnabled(false);
    QAction* find = Action("acFind");
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WindowShortcut);
    addAction(find);
    connect(find, &QAction::triggered, this, [this] {
        fSearch->SearchText().setFocus(Qt::ShortcutFocusReason);
        fSearch->SearchText().selectAll();
    });
    // Also while the line grid has the focus: the hits can be walked without leaving it.
    for (const auto& [name, key, forward] : {std::tuple{"acFindNext", QKeySequence(Qt::Key_F3), true},
                                             std::tuple{"acFindPrevious", QKeySequence(Qt::SHIFT | Qt::Key_F3), false}}) {
        QAction* next = Action(name);
        next->setShortcut(key);
        next->setShortcutContext(Qt::WindowShortcut);
        addAction(next);
        // The direction is captured by value, since the list it comes from ends with the loop.
        connect(next, &QAction::triggered, this, Reporting([this, forward] { fSearch->GotoNextHit(forward); }));
    }
    connect(Action("acViewSaveAs"), &QAction::triggered, this, Reporting([this] { fLineView.SaveViewAs(); }));
    QAction* follow = Action("acFollow");
    follow->setCheckable(true);
    follow->setShortcut(QKeySequence(Qt::Key_F5));
    follow->setShortcutContext(Qt::WindowShortcut);
    addAction(follow);
    // Connected to toggled, which setChecked emits too when the state changes: loading the stored
    // setting and StopFollowing both reach the host this way.
    connect(follow, &QAction::toggled, this, Reporting([this] { fHost.SetFollowing(Action("acFollow")->isChecked()); }));

    connect(Action("acFileAdd"), &QAction::triggered, this,
            Reporting([this] { fHost.OpenFileDialog(); }));
    connect(Action("acFolderAdd"), &QAction::triggered, this,
            Reporting([this] { fHost.OpenFolderDialog(); }));
    connect(Action("acFileReload"), &QAction::triggered, this,
            Reporting([this] { fHost.ReloadFile(); }));
    connect(del, &QAction::triggered, this, Reporting([this] { acDeleteExecute(); }));
    connect(Action("acViewSave"), &QAction::triggered, this,
            Reporting([this] { fLineView.SaveGridSettings(); }));
    // Connected to triggered, which setChecked does not emit, so LoadSettings has to call
    // ApplyTooltips itself.
    connect(tooltips, &QAction::triggered, this, Reporting([this] { acShowTooltipExecute(); }));
    connect(Action("acGotoRow"), &QAction::triggered, this,
            Reporting([this] { acGotoRowExecute(); }));
    connect(Action("acGotoLine"), &QAction::triggered, this,
            Reporting([this] { acGotoLineExecute(); }));
    connect(Action("acGotoTime"), &QAction::triggered, this,
            Reporting([this] { acGotoTimeExecute(); }));
    connect(Action("acSearch"), &QAction::triggered, this,
            Reporting([this] { fSearch->acSearchExecute(); }));
    connect(Action("acHighlightReset"), &QAction::triggered, this,
            Reporting([this] { fHighlighting->acHighlightResetExecute(); }));
    connect(Action("acMoveUp"), &QAction::triggered, this,
            Reporting([this] { fHighlighting->acMoveUpDownExecute(true); }));
    connect(Action("acMoveDown"), &QAction::triggered, this,
            Reporting([this] { fHighlighting->acMoveUpDownExecute(false); }));
    connect(Action("acHighlightAllNone"), &QAction::triggered, this,
            Reporting([this] { fHighlighting->acHighlightSetStateExecute(0); }));
    connect(Action("acHighlightAllMark"), &QAction::triggered, this,
            Reporting([this] { fHighlighting->acHighlightSetStateExecute(1); }));
    connect(Action("acHighlightAllHide"), &QAction::triggered, this,
            Reporting([this] { fHighlighting->acHighlightSetStateExecute(2); }));
    connect(Action("acHighlightModeOriginal"), &QAction::triggered, this,
            Reporting([this] { fHighlighting->acHighlightModeOriginalExecute(); }));
    connect(Action("acHighlightModeFilter"), &QAction::triggered, this,
            Reporting([this] { fHighlighting->acHighlightModeFilterExecute(); }));
}

void TfrmToolbox::CreateLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setFixedHeight(23);
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->addAction(Action("acFileAdd"));
    // Only where the configuration adds folders.
    if (fIni.AddFolders()) bar->addAction(Action("acFolderAdd"));
    bar->addAction(Action("acFileReload"));
    bar->addAction(Action("acDelete"));
    bar->addSeparator();
    bar->addAction(Action("acViewSave"));
    bar->addAction(Action("acViewSaveAs"));
    bar->addAction(Action("acFollow"));
    // The time strip's toggle belongs to the line view's strip.
    QAction* strip = fLineView.Strip().CreateToggle(this);
    // kActions has no acTimeStrip; Action finds the toggle only through this entry, and
    // LoadSettings and SaveSettings rely on that.
    fActions.push_back(strip);
    addAction(strip);
    bar->addAction(strip);
    bar->addSeparator();
    bar->addAction(Action("acShowTooltip"));
    layout->addWidget(bar);

    cboSortedColCount = new QComboBox(this);
    cboSortedColCount->setObjectName(QStringLiteral("cboSortedColCount"));
    cboSortedColCount->setFixedHeight(23);
    // activated comes only from a choice by the user, so setting the index by code, as the handler
    // itself does after a cancelled sort, does not call the handler again.
    connect(cboSortedColCount, &QComboBox::activated, this, Reporting([this] { cboSortedColCountChange(); }));
    layout->addWidget(cboSortedColCount);

    auto* plGoto = new QWidget(this);
    // A time column adds the field for a time.
    const bool times = fLineView.Table().TimeColumnId() >= 0;
    // 61 holds the heading and two rows of 21 with a gap of 2 before each; a third row adds 21 + 2
    // = 23.
    plGoto->setFixedHeight(times ? 61 + 23 : 61);
    auto* gotoLayout = new QVBoxLayout(plGoto);
    gotoLayout->setContentsMargins(0, 0, 0, 0);
    gotoLayout->setSpacing(2);
    HeadingWithLine(QStringLiteral("Goto"), plGoto, gotoLayout);
    // Makes one labelled field with its button and stores the field in the member passed by
    // reference. The validator lets digits or nothing through but sets no upper limit, so
    // FieldNumber still has to cope with empty and overlong texts.
    const auto gotoRow = [&](const QString& aLabel, QLineEdit*& aField, const char* aAction, bool aDigits = true) {
        auto* row = new QWidget(plGoto);
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(4, 0, 0, 0);
        l->setSpacing(0);
        auto* label = new QLabel(aLabel, row);
        label->setFixedWidth(46);
        l->addWidget(label);
        aField = new QLineEdit(aDigits ? QStringLiteral("1") : QString(), row);
        aField->setFixedHeight(21);
        if (aDigits)
            aField->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), aField));
        aField->installEventFilter(this);
        l->addWidget(aField, 1);
        auto* go = new QToolButton(row);
        go->setDefaultAction(Action(aAction));
        go->setAutoRaise(true);
        go->setFixedSize(23, 21);
        l->addWidget(go);
        gotoLayout->addWidget(row);
    };
    gotoRow(QStringLiteral("Position: "), tbRowNo, "acGotoRow");
    gotoRow(QStringLiteral("Line: "), tbLineNo, "acGotoLine");
    tbRowNo->setObjectName(QStringLiteral("tbRowNo"));
    tbLineNo->setObjectName(QStringLiteral("tbLineNo"));
    // tbTime is made only here; acGotoTimeExecute tests for null for the case without a time
    // column.
    if (times) {
        gotoRow(QStringLiteral("Time: "), tbTime, "acGotoTime", false);
        tbTime->setObjectName(QStringLiteral("tbTime"));
        tbTime->setPlaceholderText(QStringLiteral("HH:MM:SS or date and time"));
        tbTime->setToolTip(TooltipText(Action("acGotoTime")->statusTip()));
    }
    layout->addWidget(plGoto);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Panel2"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    fHighlighting = new THighlightingPanel(*this, Splitter1);
    fHighlighting->setMinimumHeight(15);
    fSearch = new TSearchPanel(fLineView, Action("acSearch"), Splitter1);
    // The search panel gives way down to the splitter's minimum less its own height.
    fSearch->setMinimumHeight(15 - 3);
    fSearch->SearchText().installEventFilter(this);
    Splitter1->addWidget(fHighlighting);
    Splitter1->addWidget(fSearch);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({152, 200});
    Splitter1->installEventFilter(this);
    layout->addWidget(Splitter1, 1);

    auto* plBookmarks = new QWidget(this);
    plBookmarks->setFixedHeight(25);
    auto* bookmarksLayout = new QVBoxLayout(plBookmarks);
    bookmarksLayout->setContentsMargins(0, 4, 0, 0);
    HeadingWithLine(QStringLiteral("Bookmarks"), plBookmarks, bookmarksLayout)->setEnabled(false);
    plBookmarks->installEventFilter(this);
    layout->addWidget(plBookmarks);
}

// The index of an entry is its number of sorted columns, and the other methods use it as such.
// Five columns give None, 1, 1-2, 1-3 and 1-4, with indices 0 to 4.
void TfrmToolbox::FillSortedColCountItems() {
    const int n = fLineView.GetColCount();
    cboSortedColCount->clear();
    cboSortedColCount->addItem(QStringLiteral("None"));
    cboSortedColCount->addItem(QStringLiteral("1 sorted column"));
    for (int k = 2; k <= n - 1; ++k) cboSortedColCount->addItem(QStr(Format(u"1-%d sorted columns", {k})));
}

void TfrmToolbox::cboSortedColCountChange() {
    // A cancelled sort leaves the depth it had.
    if (!fLineView.SetSortColCount(cboSortedColCount->currentIndex()))
        cboSortedColCount->setCurrentIndex(fLineView.SortColCount());
}

void TfrmToolbox::ActionList1Update() {
    // The count includes the header record, so 1 means that no file is loaded.
    Action("acFileReload")->setEnabled(fHost.FileListCount() > 1);
    Action("acDelete")->setEnabled(HasFocus(fHost.FileTableWidget()) || HasFocus(fLineView.Grid()));
    const TDrawGrid& grid = fHighlighting->Grid();
    // Row 0 is the header. With rules in rows 1 to 4, RowCount is 5: row 1 cannot move up, and row
    // 4 cannot move down, since 4 < 4 fails.
    Action("acMoveUp")->setEnabled(grid.Row() > 1);
    Action("acMoveDown")->setEnabled(grid.Row() < grid.RowCount() - 1);
}

void TfrmToolbox::ClearSearchResult() { fSearch->ClearSearchResult(); }

void TfrmToolbox::UpdateHighlighting(bool aSort) { fHighlighting->UpdateHighlighting(aSort); }

void TfrmToolbox::acDeleteExecute() {
    // The enabled state may be older than the last change of focus, so the target is checked here
    // once more and kept for the choice below.
    const bool fileTable = HasFocus(fHost.FileTableWidget());
    if (!fileTable && !HasFocus(fLineView.Grid())) return;
    // The hits are plain pointers to lines, which the deletion may free, so they go first.
    ClearSearchResult();
    if (fileTable)
        fHost.DeleteFile();
    else
        fHost.DeleteLine();
    UpdateHighlighting(false);
}

namespace {
// Returns at least 1 and writes the 1 back where it had to replace the input. 42 stays 42; 0, an
// empty field and 3000000000, which does not fit an int, all become 1.
int FieldNumber(QLineEdit& aField) {
    bool ok = false;
    int n = aField.text().toInt(&ok);
    if (!ok) n = -1;
    if (n <= 0) {
        aField.setText(QStringLiteral("1"));
        n = 1;
    }
    return n;
}
} // namespace

void TfrmToolbox::acGotoRowExecute() { fLineView.GotoRow(FieldNumber(*tbRowNo)); }

void TfrmToolbox::acGotoLineExecute() { fHost.GotoLine(FieldNumber(*tbLineNo)); }

void TfrmToolbox::acGotoTimeExecute() {
    if (tbTime == nullptr) return;
    const QString note = fLineView.GotoTime(tbTime->text());
    // An empty note leaves the status bar as it is; any other is sent to the window as a status
    // tip.
    if (note.isEmpty()) return;
    QStatusTipEvent tip(note);
    QCoreApplication::sendEvent(window(), &tip);
}

void TfrmToolbox::acShowTooltipExecute() {
    // The action has already toggled its check mark.
    ApplyTooltips(Action("acShowTooltip")->isChecked());
}

void TfrmToolbox::ApplyTooltips(bool aOn) {
    fbShowTooltips = aOn;
    // TooltipSwitch stops only new tooltips, so one that is open is closed here.
    if (!aOn) QToolTip::hideText();
}

// As a filter on the application this sees the events of all its objects, so the cheap type test
// comes first, and isWidgetType has to precede the cast. Returning true swallows the event.
bool TfrmToolbox::TooltipSwitch::eventFilter(QObject* aWatched, QEvent* e) {
    // With tooltips switched off the toolbox's controls show none; the status bar still shows hints.
    return e->type() == QEvent::ToolTip && !fToolbox.fbShowTooltips && aWatched->isWidgetType() &&
           (aWatched == &fToolbox || fToolbox.isAncestorOf(static_cast<QWidget*>(aWatched)));
}

// Handles Enter in the fields and resizes of the watched parts. Handled keys return true and stop
// here; resizes pass on, so the widgets still process them. Errors are reported inside, as they
// must not unwind through Qt's event delivery.
bool TfrmToolbox::eventFilter(QObject* aWatched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (aWatched == tbRowNo) {
                RunReportingErrors([this] { acGotoRowExecute(); });
                return true;
            }
            if (aWatched == tbLineNo) {
                RunReportingErrors([this] { acGotoLineExecute(); });
                return true;
            }
            if (aWatched == tbTime && tbTime != nullptr) {
                RunReportingErrors([this] { acGotoTimeExecute(); });
                return true;
            }
            if (aWatched == &fSearch->SearchText()) {
                RunReportingErrors([this] { fSearch->acSearchExecute(); });
                return true;
            }
        }
    }
    if (e->type() == QEvent::Resize) {
        if (aWatched == Splitter1) Panel2Resize();
        // The goto fields are watched too, but their parent is a row widget, so their resizes do
        // not count. The splitter and the bookmarks panel are direct children and do.
        if (aWatched == Splitter1 || aWatched->parent() == this) fHighlighting->plHightlightingResize();
    }
    return QWidget::eventFilter(aWatched, e);
}

// Keeps room for the search panel when the toolbox shrinks; m is the least height of a part and s
// the handle's. With the highlighting panel at 152 and the splitter at 160, 160 is less than 152 +
// 15, so the sizes become 145 and 12, which with the handle's 3 make 160 again. At 170 nothing
// changes, and at 27 or less no sizes are set.
void TfrmToolbox::Panel2Resize() {
    constexpr int m = 15, s = 3;
    const int h = Splitter1->height();
    const int p = fHighlighting->height();
    if (h >= p + m) return;
    if (h > 2 * m - s) Splitter1->setSizes({h - m, m - s});
}

void TfrmToolbox::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    fHighlighting->plHightlightingResize();
}

void TfrmToolbox::LoadSettings() {
    TRegIo& store = TRegIo::Instance();
    Action("acShowTooltip")->setChecked(store.ShowHint());
    ApplyTooltips(store.ShowHint());
    Action("acFollow")->setChecked(TRegIo::FollowLoad());
    Action("acTimeStrip")->setChecked(TRegIo::TimeStripLoad());
    const int depth = store.NumberOfSortedCols();
    // The stored depth may come from a view with more columns. A depth of 6 with entries 0 to 4
    // selects none of them, index -1.
    cboSortedColCount->setCurrentIndex(depth >= 0 && depth < cboSortedColCount->count() ? depth : -1);
    cboSortedColCountChange();
    // A height of 0 or less keeps the sizes from CreateLayout. With a splitter of 400 and a handle
    // of 3, a stored 150 leaves 247 for the search panel.
    if (store.HighlightingHeight() > 0) {
        const int total = Splitter1->height() - Splitter1->handleWidth();
        Splitter1->setSizes({store.HighlightingHeight(), std::max(0, total - store.HighlightingHeight())});
    }
    const std::vector<UString> texts = ParseHighlightingTexts(store.HighlightingTexts());
    auto& rules = fHighlighting->Rules();
    // Texts go to the rules by position, up to the end of the shorter list; rules beyond the
    // stored texts keep the text they have.
    for (size_t i = 0; i < rules.size() && i < texts.size(); ++i) rules[i]->SetText(texts[i]);
    // Stored options replace those of the configuration; without any the configuration's stay.
    const UString storedOptions = TRegIo::RuleOptionsLoad();
    if (!storedOptions.empty()) {
        const std::vector<TMatchOptions> options = MatchOptionsListFromText(storedOptions);
        for (size_t i = 0; i < rules.size() && i < options.size(); ++i) rules[i]->SetOptions(options[i]);
    }
    fSearch->SetOptions(MatchOptionsFromText(TRegIo::SearchOptionsLoad()));
    // The texts and options were set on the rules directly, so the grid has to be told to repaint.
    fHighlighting->Grid().Invalidate();
}

void TfrmToolbox::SaveSettings() {
    TRegIo& store = TRegIo::Instance();
    store.SetShowHint(Action("acShowTooltip")->isChecked());
    store.SetNumberOfSortedCols(cboSortedColCount->currentIndex());
    store.SetHighlightingHeight(fHighlighting->height());
    std::vector<UString> texts;
    for (const auto& r : fHighlighting->Rules()) texts.push_back(r->Text());
    store.SetHighlightingTexts(HighlightingTextsValue(texts));
    // The rules' options are stored once the user switched one away from the configuration's.
    std::vector<TMatchOptions> options;
    bool switched = false;
    // One switched rule stores the options of all, because LoadSettings gives them back by
    // position. If none differs, an empty text is stored, which LoadSettings takes as a sign to
    // keep the configuration's, so later changes there still count.
    for (const auto& r : fHighlighting->Rules()) {
        options.push_back(r->Options());
        switched = switched || !(r->Options() == r->ConfiguredOptions());
    }
    TRegIo::RuleOptionsSave(switched ? MatchOptionsListText(options) : UString());
    TRegIo::SearchOptionsSave(MatchOptionsText(fSearch->Options()));
    TRegIo::TimeStripSave(Action("acTimeStrip")->isChecked());
}

bool TfrmToolbox::Following() const { return Action("acFollow")->isChecked(); }

// Unchecking emits toggled if following was on, so the host's SetFollowing runs from within this
// call. If it was off already, nothing happens.
void TfrmToolbox::StopFollowing() { Action("acFollow")->setChecked(false); }

// Counts nothing itself; it only has the grid of the rules painted again.
void TfrmToolbox::RefreshRuleCounts() { fHighlighting->Grid().Invalidate(); }

} // namespace mirvan
