/*
 * Shows a list of highlighting rules as grid rows and turns mouse, keyboard and tool bar input
 * into changes of those rules. Rule i of the list belongs to grid row i + 1, because row 0 holds
 * the headings, and the grid's callbacks convert between the two with a range check. A handler
 * changes the rules first and then calls UpdateHighlighting, which passes the whole list to the
 * toolbox's host and redraws the grid. Errors of regular expressions are computed on demand by
 * RuleError and shared by the cell drawing, the tooltip and the status bar message.
 */
#include "toolbox/HighlightingPanel.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QHelpEvent>
#include <QMenu>
#include <QStatusTipEvent>
#include <QToolTip>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "qtbase/Application.h"
#include "qtbase/BackgroundWork.h"
#include "gridpaint/DrawGrid.h"
#include "qtbase/QtText.h"
#include "gridpaint/QuorvelGridUtils.h"
#include "lineview/formLineView.h"
#include "model/Highlighting.h"
#include "platform/CodePage.h"
#include "settings/IniFileIo.h"
#include "toolbox/SearchPanel.h"
#include "toolbox/ToolboxHost.h"
#include "toolbox/ToolboxImages.h"
#include "toolbox/formToolbox.h"

namespace mirvan {

namespace {

// Radio pictures of the none, mark and hide buttons by state: 0 unchecked, 1 clicked, 2 checked.
void RadioKinds(EStateValue aState, int aKinds[3]) {
    // At most one of the three entries ends up non-zero: esMarked, for example, gives 0, 2, 0, and
    // esUnknown leaves all three buttons unchecked.
    aKinds[0] = aKinds[1] = aKinds[2] = 0;
    switch (aState) {
    case esNone: aKinds[0] = 1; break;
    case esNoneDone: aKinds[0] = 2; break;
    case esMark: aKinds[1] = 1; break;
    case esMarked: aKinds[1] = 2; break;
    case esHide: aKinds[2] = 1; break;
    case esHidden: aKinds[2] = 2; break;
    case esUnknown: break;
    }
}
// Behind the text of a rule whose pattern is invalid.
const QColor kBadPatternColor(255, 200, 200);
} // namespace

// Builds the widgets and connects the grid's callbacks, but loads no rules; InitHighlightingGrid
// fills the list and sets up the columns. The toolbox is kept by reference, so it has to outlive
// the panel.
THighlightingPanel::THighlightingPanel(TfrmToolbox& aToolbox, QWidget* parent) : QWidget(parent), fToolbox(aToolbox) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* heading = new QWidget(this);
    heading->setFixedHeight(19);
    auto* headingLayout = new QHBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    headingLayout->addWidget(new QLabel(QStringLiteral("Highlighting"), heading));
    auto* line = new QFrame(heading);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    headingLayout->addWidget(line, 1);
    layout->addWidget(heading);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar2"));
    bar->setFixedHeight(23);
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->addAction(fToolbox.Action("acHighlightReset"));
    bar->addSeparator();
    bar->addAction(fToolbox.Action("acMoveDown"));
    bar->addAction(fToolbox.Action("acMoveUp"));
    bar->addSeparator();
    bar->addAction(fToolbox.Action("acHighlightAllNone"));
    bar->addAction(fToolbox.Action("acHighlightAllMark"));
    bar->addAction(fToolbox.Action("acHighlightAllHide"));
    bar->addSeparator();
    // The mode button is the button of an action that carries the mode menu: a tool bar too
    // narrow for its buttons puts it into its extension menu like the others.
    pmMode = new QMenu(this);
    pmMode->addAction(fToolbox.Action("acHighlightModeOriginal"));
    pmMode->addAction(fToolbox.Action("acHighlightModeFilter"));
    acMode = new QAction(this);
    acMode->setObjectName(QStringLiteral("acMode"));
    acMode->setText(QStringLiteral("Mode"));
    acMode->setMenu(pmMode);
    connect(acMode, &QAction::triggered, this,
            [this] { RunReportingErrors([this] { tbbModeClick(); }); });
    bar->addAction(acMode);
    // The tool bar creates the button when the action is added, so this lookup has to follow
    // addAction.
    tbbMode = qobject_cast<QToolButton*>(bar->widgetForAction(acMode));
    tbbMode->setObjectName(QStringLiteral("tbbMode"));
    // A click on the button itself triggers acMode, and with it tbbModeClick; the arrow beside it
    // opens the menu.
    tbbMode->setPopupMode(QToolButton::MenuButtonPopup);
    layout->addWidget(bar);

    HighlightingGrid = new TDrawGrid(this);
    HighlightingGrid->setObjectName(QStringLiteral("HighlightingGrid"));
    HighlightingGrid->SetDefaultRowHeight(18);
    HighlightingGrid->SetOptions(goEditing | goRowMoving);
    layout->addWidget(HighlightingGrid, 1);

    TDrawGrid& g = *HighlightingGrid;
    g.OnDrawCell = [this](int c, int r, const TRect& rect, TGridDrawState) { HighlightingGridDrawCell(c, r, rect); };
    // Only the texts can be edited: column 1 is the only one that can become current.
    g.OnSelectCell = [](int c, int) { return c == 1; };
    g.OnGetEditText = [this](int, int r) {
        // Testing r >= 1 first keeps a zero or negative row from reaching the unsigned cast and
        // the index r - 1. Row 1 reads rule 0.
        return r >= 1 && static_cast<size_t>(r) <= fHighlightingList.size()
                   ? QStr(fHighlightingList[static_cast<size_t>(r) - 1]->Text())
                   : QString();
    };
    g.OnSetEditText = [this](int, int r, const QString& text) {
        if (r < 1 || static_cast<size_t>(r) > fHighlightingList.size()) return;
        THighlighting& rule = *fHighlightingList[static_cast<size_t>(r) - 1];
        rule.SetText(UStr(text));
        // The editor's signal hands the text over: errors are reported here, not sent through it.
        RunReportingErrors([this, &rule] { UpdateHighlighting(rule.State() == esHidden); });
    };
    // Only the row of the press is remembered. HighlightingGridMouseUp compares it with the row of
    // the release and takes the column from the release alone.
    g.OnMouseDown = [this](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
        fiMouseDownRow = HighlightingGrid->MouseToCell(x, y).Row;
    };
    g.OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) { HighlightingGridMouseUp(b, x, y); };
    // Tooltip events of a cell arrive at the viewport, not at the grid widget, so eventFilter has
    // to watch the viewport.
    g.viewport()->installEventFilter(this);
    const auto optionKey = [this](const QKeySequence& aKey, bool aRegex) {
        auto* action = new QAction(HighlightingGrid);
        action->setShortcut(aKey);
        // The shortcut works while the grid or one of its child widgets has the focus, and the row
        // is read when the key is pressed, so it acts on the current row.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this,
                [this, aRegex] { RunReportingErrors([&] { ToggleOption(HighlightingGrid->Row(), aRegex); }); });
        HighlightingGrid->addAction(action);
    };
    optionKey(QKeySequence(Qt::ALT | Qt::Key_C), false);
    optionKey(QKeySequence(Qt::ALT | Qt::Key_R), true);
    g.OnRowMoved = [this](int from, int to) {
        if (from < 1 || to < 1 || static_cast<size_t>(from) > fHighlightingList.size() ||
            static_cast<size_t>(to) > fHighlightingList.size())
            return;
        // The rule is taken out before it is inserted, so the target index counts in the shortened
        // list. With rules A, B, C and a move from row 1 to row 3, erasing leaves B, C and
        // inserting at index 2 gives B, C, A.
        auto rule = std::move(fHighlightingList[static_cast<size_t>(from) - 1]);
        fHighlightingList.erase(fHighlightingList.begin() + (from - 1));
        fHighlightingList.insert(fHighlightingList.begin() + (to - 1), std::move(rule));
        UpdateHighlighting(true);
    };
}

// The grid is a child widget and is destroyed by the base class after this class's members are
// gone. Without the reset, a late paint could call HighlightingGridDrawCell on a destroyed rule
// list.
THighlightingPanel::~THighlightingPanel() { HighlightingGrid->OnDrawCell = nullptr; }

// The pointers follow the grid's row order and stay owned by the panel; they dangle once
// InitHighlightingGrid clears the list.
std::vector<THighlighting*> THighlightingPanel::RuleList() const {
    std::vector<THighlighting*> list;
    for (const auto& r : fHighlightingList) list.push_back(r.get());
    return list;
}

void THighlightingPanel::InitHighlightingGrid(const TIniFileIo& aIni) {
    // The list is emptied before the editor closes, so a text arriving through OnSetEditText from
    // here on fails its range check and changes no rule.
    fHighlightingList.clear();
    TDrawGrid& g = *HighlightingGrid;
    g.HideEditor();
    g.SetColCount(6);
    g.SetFixedCols(1);
    g.SetColWidth(0, 24);
    g.SetColWidth(1, 64);
    g.SetColWidth(2, 35);
    g.SetColWidth(3, 30);
    // Room for three radio pictures side by side plus one pixel; pictures 13 pixels wide would
    // give 40. The hit test in HighlightingGridMouseUp relies on this width.
    g.SetColWidth(4, 3 * TToolboxImages::Instance().RbChecked().width() + 1);
    g.SetColWidth(kOptionsCol, kOptionsColWidth);
    // The cache is keyed by rule address, and a new rule may be allocated where a freed one was,
    // so the old entries go with the old rules.
    fErrors.clear();
    // The extra row is the heading. The rows exist before their rules are loaded, which the range
    // check in HighlightingGridDrawCell allows for.
    g.SetRowCount(static_cast<int>(aIni.HighlightingList().size()) + 1);
    g.SetFixedRows(1);
    for (const UString& entry : aIni.HighlightingList()) {
        const auto [key, colour] = TIniFileIo::SplitEntry(entry);
        fHighlightingList.push_back(std::make_unique<THighlighting>(key, colour));
    }
    // Column 1 is the one that OnSelectCell accepts.
    g.SetCol(1);
}

void THighlightingPanel::UpdateHighlighting(bool aSort) {
    if (!aSort) {
        // The requested states show before the rules are applied, which may take a while; the
        // input that came meanwhile waits for its turn.
        HighlightingGrid->Repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // The host gets raw pointers, so the rules have to stay alive as long as it refers to them.
    fToolbox.Host().UpdateHighlighting(RuleList(), aSort);
    HighlightingGrid->Invalidate();
    // A bad pattern is named in the status bar too (the rule's text cell shows it).
    for (size_t i = 0; i < fHighlightingList.size(); ++i) {
        const UString& error = RuleError(*fHighlightingList[i]);
        if (error.empty()) continue;
        // The number matches the one drawn in column 0. It is filled in before the error text is
        // appended, so a percent sign in that text cannot be taken for a placeholder.
        QStatusTipEvent tip(QStringLiteral("Rule %1: invalid regular expression: ").arg(i + 1) + QStr(error));
        QCoreApplication::sendEvent(window(), &tip);
        // Only the first bad rule is reported; the others still show their warning colour in the
        // grid.
        break;
    }
}

// The index is the button's position: 0 none, 1 mark, 2 hide. Hiding clears the search result
// first. The new states are only requested here; the caller has to follow with UpdateHighlighting.
void THighlightingPanel::SetAllHighlightingStates(int aIndex) {
    if (aIndex == 2) fToolbox.ClearSearchResult();
    for (auto& r : fHighlightingList) r->ChangeState(aIndex);
}

void THighlightingPanel::HighlightingGridDrawCell(int aCol, int aRow, const TRect& aRect) {
    TDrawGrid& g = *HighlightingGrid;
    const TToolboxImages& images = TToolboxImages::Instance();
    if (aRow == 0) {
        switch (aCol) {
        case 0: DrawCellTextAligned(g, aRect, QStringLiteral("#"), taCenter); break;
        case 1: DrawCellText(g, aRect, QStringLiteral("Text")); break;
        case 2: DrawCellText(g, aRect, QStringLiteral("Count")); break;
        case 4: DrawCellImageTopRight(g, aRect, images.State()); break;
        case kOptionsCol: DrawCellText(g, aRect, QStringLiteral("Aa .*")); break;
        default: break;
        }
        return;
    }
    // Rows without a rule are left undrawn, which also covers the time while InitHighlightingGrid
    // is filling the list.
    if (static_cast<size_t>(aRow) > fHighlightingList.size()) return;
    const THighlighting& rule = *fHighlightingList[static_cast<size_t>(aRow) - 1];
    TGridCanvas& canvas = g.Canvas();
    switch (aCol) {
    case 0: {
        // The canvas is shared by all cells, so the brush is put back; otherwise the rule's colour
        // would carry over into cells drawn later.
        const QColor previous = canvas.BrushColor();
        canvas.SetBrushColor(QColorOf(rule.Color()));
        canvas.FillRect(aRect);
        DrawCellTextAligned(g, aRect, QString::number(aRow), taRightJustify);
        canvas.SetBrushColor(previous);
        break;
    }
    case 1: {
        if (RuleError(rule).empty()) {
            DrawCellText(g, aRect, QStr(rule.Text()));
            break;
        }
        // A bad pattern: the text on a warning colour, its message as the cell's tooltip.
        const QColor brush = canvas.BrushColor(), font = canvas.FontColor();
        canvas.SetBrushColor(kBadPatternColor);
        canvas.SetFontColor(Qt::black);
        DrawCellText(g, aRect, QStr(rule.Text()));
        canvas.SetBrushColor(brush);
        canvas.SetFontColor(font);
        break;
    }
    case kOptionsCol: {
        // Two toggles: "Aa" Match case, ".*" Regular expression; an option that is on is drawn
        // inverse.
        canvas.FillRect(aRect);
        const TMatchOptions o = rule.Options();
        const std::pair<QString, bool> toggles[2] = {{QStringLiteral("Aa"), o.MatchCase}, {QStringLiteral(".*"), o.Regex}};
        for (int i = 0; i < 2; ++i) {
            TRect r = aRect;
            // The toggles start at offsets 0 and 18, the same split HighlightingGridMouseUp uses
            // to tell which one was clicked. The right edge is cut to the cell when the column is
            // narrower.
            r.Left = aRect.Left + i * kOptionWidth;
            r.Right = std::min(aRect.Right, r.Left + kOptionWidth);
            if (toggles[i].second)
                DrawCellTextMarked(g, r, toggles[i].first, 0, static_cast<int>(toggles[i].first.size()));
            else
                DrawCellText(g, r, toggles[i].first);
        }
        break;
    }
    case 2: DrawCellText(g, aRect, QStr(rule.CounterAsStr())); break;
    // fiSearchingRow is -1 except while a search started from this column runs, so at most one row
    // shows the searching picture.
    case 3: DrawCellImage(aRow == fiSearchingRow ? images.Searching() : images.Search(), g, aRect, taCenter); break;
    case 4: {
        int kinds[3];
        RadioKinds(rule.State(), kinds);
        const QPixmap* pictures[3] = {&images.RbUnchecked(), &images.RbClicked(), &images.RbChecked()};
        const int step = images.RbChecked().width();
        for (int i = 0; i < 3; ++i) canvas.Draw(aRect.Left + i * step, aRect.Top + 1, *pictures[kinds[i]]);
        break;
    }
    default: break;
    }
}

// Acts on a left click whose press and release fall in the same row; columns 3, 4 and the options
// column respond, each closing the text editor first.
void THighlightingPanel::HighlightingGridMouseUp(Qt::MouseButton aButton, int x, int y) {
    TDrawGrid& g = *HighlightingGrid;
    const TGridCoord cell = g.MouseToCell(x, y);
    if (aButton != Qt::LeftButton || cell.Row != fiMouseDownRow || cell.Row < 0) return;
    if (cell.Col == 3) {
        g.HideEditor();
        if (cell.Row == 0 || static_cast<size_t>(cell.Row) > fHighlightingList.size()) return;
        fiSearchingRow = cell.Row;
        // Painted at once rather than queued, because the search below keeps the event loop from
        // painting the changed picture.
        g.Repaint();
        TSearchPanel& search = fToolbox.SearchPanel();
        search.SearchText().setText(QStr(fHighlightingList[static_cast<size_t>(cell.Row) - 1]->Text()));
        search.acSearchExecute();
        // Pending paints run while user input stays queued. The pause then keeps the searching
        // picture visible for at least 150 ms, blocking the GUI thread meanwhile.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(150);
        fiSearchingRow = -1;
        g.Repaint();
    } else if (cell.Col == kOptionsCol) {
        g.HideEditor();
        // Offsets 0 to 17 within the cell switch Match case, 18 and above Regular expression. The
        // heading row has no toggles to switch.
        if (cell.Row >= 1) ToggleOption(cell.Row, (x - g.CellRect(kOptionsCol, cell.Row).Left) >= kOptionWidth);
    } else if (cell.Col == 4) {
        g.HideEditor();
        // Dividing by the picture width plus one keeps the index within 0 to 2 across the whole
        // column. With 13 pixel pictures the last offset is 39, and 39 / 14 gives 2, where 39 / 13
        // would give 3.
        const int index = (x - g.CellRect(4, cell.Row).Left) / (TToolboxImages::Instance().RbChecked().width() + 1);
        // A click on the heading's pictures sets the state of every rule at once.
        if (cell.Row == 0)
            SetAllHighlightingStates(index);
        else if (static_cast<size_t>(cell.Row) <= fHighlightingList.size())
            fHighlightingList[static_cast<size_t>(cell.Row) - 1]->ChangeState(index);
        UpdateHighlighting(false);
    }
}

void THighlightingPanel::ToggleOption(int aRow, bool aRegex) {
    // The shortcuts pass the grid's current row unchecked, so rows without a rule have to be
    // turned away here.
    if (aRow < 1 || static_cast<size_t>(aRow) > fHighlightingList.size()) return;
    THighlighting& rule = *fHighlightingList[static_cast<size_t>(aRow) - 1];
    TMatchOptions o = rule.Options();
    if (aRegex)
        o.Regex = !o.Regex;
    else
        o.MatchCase = !o.MatchCase;
    rule.SetOptions(o);
    HighlightingGrid->Invalidate();
    // A rule without text keeps its new options but starts no update; they take effect once a text
    // is entered, since OnSetEditText updates then. The sorting form is requested only for a
    // hidden rule.
    if (!rule.Text().empty()) UpdateHighlighting(rule.State() == esHidden);
}

// Compiles the pattern only when the rule's text or options differ from those of the cached
// result, so repeated painting stays cheap. The first call for a rule adds an empty entry. The
// returned reference survives later insertions into the map, but ends when InitHighlightingGrid
// clears it, and its content changes when the rule is checked again.
const UString& THighlightingPanel::RuleError(const THighlighting& aRule) {
    TRuleError& e = fErrors[&aRule];
    if (e.text != aRule.Text() || !(e.options == aRule.Options()) || (e.text.empty() && !aRule.Text().empty())) {
        e.text = aRule.Text();
        e.options = aRule.Options();
        // A plain text rule is never compiled here and has no error, so switching Regular
        // expression off clears an earlier message.
        e.error = aRule.Options().Regex ? TTextPattern(e.text, e.options, TextCodec::Ansi()).Error() : UString();
    }
    return e.error;
}

bool THighlightingPanel::eventFilter(QObject* aWatched, QEvent* e) {
    if (aWatched == HighlightingGrid->viewport() && e->type() == QEvent::ToolTip) {
        // A bad pattern's text cell tells the engine's message.
        const auto* help = static_cast<QHelpEvent*>(e);
        // The event was sent to the viewport, so its position is already in the coordinates
        // MouseToCell is given for mouse events.
        const TGridCoord cell = HighlightingGrid->MouseToCell(help->pos());
        if (cell.Col == 1 && cell.Row >= 1 && static_cast<size_t>(cell.Row) <= fHighlightingList.size()) {
            const UString& error = RuleError(*fHighlightingList[static_cast<size_t>(cell.Row) - 1]);
            if (!error.empty()) {
                QToolTip::showText(help->globalPos(), QStringLiteral("Invalid regular expression: ") + QStr(error),
                                   HighlightingGrid->viewport());
                // Consumes the event so that the viewport does not handle the tooltip itself;
                // cells without an error go on to the base class.
                return true;
            }
        }
    }
    return QWidget::eventFilter(aWatched, e);
}

void THighlightingPanel::acHighlightResetExecute() {
    // The rules that lines refer to are freed here; the sorting update below replaces every
    // reference, and the grids show their pictures of before until then.
    TFrozenGrids frozen;
    InitHighlightingGrid(fToolbox.Ini());
    // InitHighlightingGrid has just set fixed starting widths, so the columns are fitted to the
    // panel again without waiting for a resize.
    plHightlightingResize();
    UpdateHighlighting(true);
}

void THighlightingPanel::acMoveUpDownExecute(bool aUp) {
    TDrawGrid& g = *HighlightingGrid;
    // Closed before the swap, because the editor's text is stored by row number and would
    // otherwise reach the rule that moved into that row.
    g.HideEditor();
    const int r = g.Row();
    const int index = r - 1;
    if (aUp) {
        if (index > 0) {
            // Moving up from row 3 swaps rules 2 and 1 and makes row 2 current, so the selection
            // stays with the moved rule and repeated moves carry it further.
            std::swap(fHighlightingList[static_cast<size_t>(index)], fHighlightingList[static_cast<size_t>(index) - 1]);
            g.Invalidate();
            g.SetRow(r - 1);
        }
    } else if (index >= 0 && index < static_cast<int>(fHighlightingList.size()) - 1) {
        std::swap(fHighlightingList[static_cast<size_t>(index)], fHighlightingList[static_cast<size_t>(index) + 1]);
        g.Invalidate();
        g.SetRow(r + 1);
    }
    UpdateHighlighting(true);
}

void THighlightingPanel::acHighlightSetStateExecute(int aIndex) {
    SetAllHighlightingStates(aIndex);
    UpdateHighlighting(false);
}

// Both mode actions end here. The icon index doubles as the record of the current mode, which
// tbbModeClick reads, and the button takes over the tips of the chosen action. The line view is
// switched before the rules are applied, so the update already runs in the new mode.
void THighlightingPanel::SetMode(QAction* aAction, int aIconIndex, bool aFilter) {
    fToolbox.ClearSearchResult();
    fiModeIconIndex = aIconIndex;
    acMode->setIcon(TToolboxImages::Instance().Icon(aIconIndex));
    acMode->setStatusTip(aAction->statusTip());
    acMode->setToolTip(aAction->toolTip());
    fToolbox.LineView().SetFilterMode(aFilter);
    UpdateHighlighting(true);
}

void THighlightingPanel::acHighlightModeOriginalExecute() {
    SetMode(fToolbox.Action("acHighlightModeOriginal"), iiModeOriginal, false);
}

void THighlightingPanel::acHighlightModeFilterExecute() {
    SetMode(fToolbox.Action("acHighlightModeFilter"), iiModeFilter, true);
}

void THighlightingPanel::tbbModeClick() {
    // An icon index other than iiModeFilter counts as original mode, so the click then switches to
    // filter mode.
    if (fiModeIconIndex == iiModeFilter)
        acHighlightModeOriginalExecute();
    else
        acHighlightModeFilterExecute();
}

void THighlightingPanel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    plHightlightingResize();
}

void THighlightingPanel::plHightlightingResize() {
    // A panel 230 pixels wide still gets the narrow count column; from 231 on it is 45 wide.
    HighlightingGrid->SetColWidth(2, width() > 230 ? 45 : 35);
    HighlightingGrid->SetColWidth(kOptionsCol, kOptionsColWidth);
    // Comes last because the text column's width depends on what the other columns take up.
    StretchColToClientWidth(*HighlightingGrid, 1);
}

} // namespace mirvan
