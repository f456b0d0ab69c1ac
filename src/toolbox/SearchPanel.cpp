/*
 * Searches the lines of a line view, lists the hits in a grid and shows the current one in that
 * view and in the status bar. Row r of the grid stands for entry r - 1 of the hit list, row 0
 * being the header. Choosing a row, by click or by stepping, ends in ShowHit. A change of the text
 * or of an option drops the listed hits, so the list agrees with what was searched for. The text
 * of lblSearchInfo doubles as state: kSearchAgain means that the current text has yet to be
 * searched.
 */
#include "toolbox/SearchPanel.h"

#include <QAction>
#include <QEvent>
#include <climits>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QStatusTipEvent>
#include <QToolButton>
#include <QToolTip>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeySequence>
#include <QSignalBlocker>

#include "gridpaint/DrawGrid.h"
#include "qtbase/QtText.h"
#include "gridpaint/QuorvelGridUtils.h"
#include "lineview/formLineView.h"
#include "model/Line.h"
#include "model/LineMatcher.h"
#include "platform/CodePage.h"

namespace mirvan {

const QString TSearchPanel::kNoResults = QStringLiteral("No search results");
const QString TSearchPanel::kResults = QStringLiteral("Search results...");
const QString TSearchPanel::kSearchAgain = QStringLiteral("Search again...");
const QString TSearchPanel::kWrappedToFirst = QStringLiteral("Search went past the last hit: back at the first");
const QString TSearchPanel::kWrappedToLast = QStringLiteral("Search went past the first hit: back at the last");
const QString TSearchPanel::kBadPattern = QStringLiteral("Invalid regular expression: ");

namespace {
// A line may hold megabytes: its tooltip and the status bar show the start of it.
constexpr size_t kHitTextChars = 2000;
} // namespace

// The grid is made last, which stacks it above lblSearchInfo. LayOut puts both over the same area,
// so the label shows while the grid is hidden.
TSearchPanel::TSearchPanel(TfrmLineView& aLineView, QAction* acSearch, QWidget* parent)
    : QWidget(parent), fLineView(aLineView) {
    fHeading = new QLabel(QStringLiteral("Search"), this);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("searchLine"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    tbSearchText = new QLineEdit(this);
    tbSearchText->setObjectName(QStringLiteral("tbSearchText"));
    fSearchButton = new QToolButton(this);
    fSearchButton->setDefaultAction(acSearch);
    fSearchButton->setAutoRaise(true);
    // Builds one option button with its shortcut. The key belongs to a separate action of the
    // panel and flips the button, so key and click both end in the button's toggled signal.
    const auto toggle = [this](const QString& aName, const QString& aText, const QString& aTip, const QKeySequence& aKey) {
        auto* button = new QToolButton(this);
        button->setObjectName(aName);
        button->setText(aText);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setToolTip(aTip + QStringLiteral(" (") + aKey.toString(QKeySequence::NativeText) + QStringLiteral(")"));
        button->setStatusTip(aTip);
        auto* action = new QAction(aTip, this);
        action->setShortcut(aKey);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, button, &QToolButton::toggle);
        addAction(action);
        connect(button, &QToolButton::toggled, this, [this] { tbSearchTextChange(); });
        return button;
    };
    tbMatchCase = toggle(QStringLiteral("tbMatchCase"), QStringLiteral("Aa"), QStringLiteral("Match case"),
                         QKeySequence(Qt::ALT | Qt::Key_C));
    {
        // Checking the button would emit toggled and call tbSearchTextChange, which reads
        // lblSearchInfo before that label is created, so the signal is held back here.
        const QSignalBlocker quiet(tbMatchCase);
        tbMatchCase->setChecked(true);
    }
    tbRegex = toggle(QStringLiteral("tbRegex"), QStringLiteral(".*"), QStringLiteral("Regular expression"),
                     QKeySequence(Qt::ALT | Qt::Key_R));
    lblSearchInfo = new QLabel(kSearchAgain, this);
    lblHitCount = new QLabel(this);
    lblHitCount->setObjectName(QStringLiteral("lblHitCount"));
    lblHitCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fSearchGrid = new TDrawGrid(this);
    fSearchGrid->setObjectName(QStringLiteral("SearchGrid"));
    connect(tbSearchText, &QLineEdit::textChanged, this, [this] { tbSearchTextChange(); });
    InitSearchGrid();
    HideSearchGrid();
}

void TSearchPanel::InitSearchGrid() {
    fSearchGrid->SetDefaultRowHeight(18);
    fSearchGrid->SetColCount(2);
    fSearchGrid->SetRowCount(2);
    fSearchGrid->SetFixedRows(1);
    fSearchGrid->SetFixedCols(1);
    fSearchGrid->SetOptions(goRowSelect | goColSizing);
    fSearchGrid->SetColWidth(0, 20);
    fSearchGrid->SetColWidth(1, 64);
    fSearchGrid->OnDrawCell = [this](int c, int r, const TRect& rect, TGridDrawState) { SearchGridDrawCell(c, r, rect); };
    fSearchGrid->OnSelectCell = [this](int, int r) { return SearchGridSelectCell(r); };
    fSearchGrid->OnMouseDown = [this](Qt::MouseButton aButton, Qt::KeyboardModifiers, int x, int y) {
        if (aButton == Qt::LeftButton) SearchGridMouseDown(x, y);
    };
    fSearchGrid->viewport()->installEventFilter(this);
}

bool TSearchPanel::eventFilter(QObject* aWatched, QEvent* e) {
    // The filter sees the press before the grid does, so the flag is down when the grid starts to
    // handle it. SearchGridSelectCell raises it if the press changes the row, and
    // SearchGridMouseDown then knows whether the hit was shown.
    if (aWatched == fSearchGrid->viewport() &&
        (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick))
        fbHitSelectedByPress = false;
    if (aWatched == fSearchGrid->viewport() && e->type() == QEvent::ToolTip) {
        // Each hit's tooltip is its line.
        const auto* help = static_cast<QHelpEvent*>(e);
        const QString text = HitText(fSearchGrid->MouseToCell(help->pos()).Row);
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, fSearchGrid->viewport());
        return true;
    }
    return QWidget::eventFilter(aWatched, e);
}

void TSearchPanel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    LayOut();
}

// Places the controls by hand. For a width of 200 the text takes x 0 to 131, Match case 133 to
// 155, Regular expression 155 to 177 and the search button 177 to 200. The std::max calls keep
// sizes from going negative in a small panel.
void TSearchPanel::LayOut() {
    const int w = width(), h = height();
    fHeading->setGeometry(0, 0, fHeading->sizeHint().width(), 14);
    const int countWidth = lblHitCount->text().isEmpty() ? 0 : lblHitCount->sizeHint().width();
    lblHitCount->setGeometry(w - countWidth, 0, countWidth, 14);
    if (auto* line = findChild<QFrame*>(QStringLiteral("searchLine")))
        line->setGeometry(fHeading->sizeHint().width() + 4, 6,
                          std::max(0, w - fHeading->sizeHint().width() - 4 - (countWidth > 0 ? countWidth + 4 : 0)), 2);
    tbSearchText->setGeometry(0, 15, std::max(0, w - 25 - 44), 21);
    tbMatchCase->setGeometry(w - 23 - 44, 15, 22, 21);
    tbRegex->setGeometry(w - 23 - 22, 15, 22, 21);
    fSearchButton->setGeometry(w - 23, 15, 23, 21);
    lblSearchInfo->setGeometry(4, 42, std::max(0, w - 4), lblSearchInfo->sizeHint().height());
    fSearchGrid->setGeometry(0, 40, w, std::max(0, h - 40));
    plSearchResize();
}

void TSearchPanel::plSearchResize() { StretchColToClientWidth(*fSearchGrid, 1); }

void TSearchPanel::acSearchExecute() {
    ShowSearchResult(UStr(tbSearchText->text()));
    // Without hits, row 1 lies outside the list and GotoHit does nothing.
    GotoHit(1);
}

void TSearchPanel::GotoNextHit(bool aForward) {
    // With no hits listed, a search runs only if the text has not been searched since its last
    // change, and it lands on the first hit in either direction. After a search without hits,
    // repeated steps do not search again.
    if (fSearchResultList.empty()) {
        if (lblSearchInfo->text() == kSearchAgain && !tbSearchText->text().isEmpty()) acSearchExecute();
        return;
    }
    // With three hits, a step forward from row 3 gives 4 and goes to row 1; a step back from row 1
    // gives 0 and goes to row 3. A single hit wraps to itself and is shown again.
    const int count = fSearchGrid->RowCount() - 1;
    const int row = fSearchGrid->Row() + (aForward ? 1 : -1);
    if (row > count)
        GotoHit(1, kWrappedToFirst);
    else if (row < 1)
        GotoHit(count, kWrappedToLast);
    else
        GotoHit(row);
}

void TSearchPanel::GotoHit(int aRow, const QString& aNote) {
    if (aRow < 1 || static_cast<size_t>(aRow) > fSearchResultList.size()) return;
    // The note has to stand before the row changes, because ShowHit reads it from within
    // FocusCell. It is cleared below so that a later click shows the line without it.
    fsHitNote = aNote;
    // Making another hit current shows it (SearchGridSelectCell).
    if (aRow == fSearchGrid->Row())
        ShowHit(aRow);
    else
        fSearchGrid->FocusCell(1, aRow);
    fsHitNote.clear();
}

QString TSearchPanel::HitText(int aRow) const {
    if (aRow < 1 || static_cast<size_t>(aRow) > fSearchResultList.size()) return QString();
    return fLineView.LineTextOf(*fSearchResultList[static_cast<size_t>(aRow) - 1], kHitTextChars);
}

TMatchOptions TSearchPanel::Options() const {
    TMatchOptions o;
    o.MatchCase = tbMatchCase->isChecked();
    o.Regex = tbRegex->isChecked();
    return o;
}

void TSearchPanel::SetOptions(TMatchOptions aOptions) {
    // setChecked emits toggled only on a real change; the listed hits are then dropped as after a
    // click on the button.
    tbMatchCase->setChecked(aOptions.MatchCase);
    tbRegex->setChecked(aOptions.Regex);
}

// Fills the list and the grid but makes no hit current; acSearchExecute does that next. The old
// list and the marked hit go first, so the early returns leave neither behind.
void TSearchPanel::ShowSearchResult(const UString& aText) {
    fSearchResultList.clear();
    fLineView.SetSearchHit(nullptr, nullptr);
    const TMatchOptions options = Options();
    // ShowHit builds its matcher from this copy and from the options of that moment. Those are
    // still the ones used here, because toggling one clears the list.
    fsSearched = aText;
    const TTextPattern pattern(aText, options, TextCodec::Ansi());
    if (!pattern.Error().empty()) {
        // A bad pattern finds nothing; the panel and the status bar say why.
        const QString message = kBadPattern + QStr(pattern.Error());
        lblSearchInfo->setText(message);
        lblSearchInfo->setToolTip(message);
        HideSearchGrid();
        // A status tip event sent to the window reaches the status bar of a QMainWindow.
        QStatusTipEvent tip(message);
        QCoreApplication::sendEvent(window(), &tip);
        return;
    }
    lblSearchInfo->setToolTip(QString());
    if (!aText.empty()) fLineView.Search(aText, fSearchResultList, options);
    if (fSearchResultList.empty()) {
        lblSearchInfo->setText(kNoResults);
        HideSearchGrid();
        return;
    }
    lblSearchInfo->setText(kResults);
    SetHitCount(QLocale().toString(static_cast<qulonglong>(fSearchResultList.size())) +
                (fSearchResultList.size() == 1 ? QStringLiteral(" hit") : QStringLiteral(" hits")));
    // One row more than hits, for the header: 12 hits make 13 rows. Capping the count at INT_MAX -
    // 1 keeps the sum within int.
    fSearchGrid->SetRowCount(static_cast<int>(std::min<size_t>(fSearchResultList.size(), INT_MAX - 1)) + 1);
    fSearchGrid->show();
    FitColWidthToNumber(*fSearchGrid, 0, static_cast<int64_t>(fSearchResultList.size()), 8);
    fSearchGrid->Invalidate();
    plSearchResize();
}

// The list holds plain pointers to lines it does not own, so it has to be emptied before those
// lines are deleted, and the view has to let go of the marked one.
void TSearchPanel::ClearSearchResult() {
    fLineView.SetSearchHit(nullptr, nullptr);
    lblSearchInfo->setText(kSearchAgain);
    fSearchResultList.clear();
    HideSearchGrid();
}

// Two rows remain, the header and a blank one, although no hit is listed. Tests for hits therefore
// ask the list and not the row count.
void TSearchPanel::HideSearchGrid() {
    fSearchGrid->SetRowCount(2);
    fSearchGrid->hide();
    SetHitCount(QString());
}

void TSearchPanel::SetHitCount(const QString& aText) {
    if (lblHitCount->text() == aText) return;
    lblHitCount->setText(aText);
    // The heading's line makes room for the count.
    LayOut();
}

void TSearchPanel::tbSearchTextChange() {
    if (lblSearchInfo->text() != kSearchAgain) {
        ClearSearchResult();
        lblSearchInfo->setText(kSearchAgain);
    }
}

void TSearchPanel::SearchGridDrawCell(int aCol, int aRow, const TRect& aRect) {
    if (aRow == 0) {
        DrawCellText(*fSearchGrid, aRect, aCol == 0 ? QStringLiteral("#") : QStringLiteral("Line"));
        return;
    }
    if (static_cast<size_t>(aRow) > fSearchResultList.size()) return;
    if (aCol == 0) {
        DrawCellTextAligned(*fSearchGrid, aRect, QString::number(aRow), taRightJustify);
        return;
    }
    const TLine& hit = *fSearchResultList[static_cast<size_t>(aRow) - 1];
    const UChar id = hit.FileId();
    DrawCellText(*fSearchGrid, aRect, QStr(UString(1, id) + UIntToStr(hit.LineNo())));
}

bool TSearchPanel::SearchGridSelectCell(int aRow) {
    ShowHit(aRow);
    fbHitSelectedByPress = true;
    return true;
}

void TSearchPanel::SearchGridMouseDown(int x, int y) {
    // A click on a hit shows its line also when the hit is current already (the first hit after
    // a search, or one clicked again after the line view was scrolled away).
    const int row = fSearchGrid->MouseToCell(x, y).Row;
    if (row < 1 || static_cast<size_t>(row) > fSearchResultList.size()) return;
    // A row that is not current yet is shown through the change of row. On the current row ShowHit
    // runs unless this press has already shown the hit.
    if (row != fSearchGrid->Row())
        fSearchGrid->FocusCell(1, row);
    else if (!fbHitSelectedByPress)
        ShowHit(row);
}

void TSearchPanel::ShowHit(int aRow) {
    if (aRow < 1 || static_cast<size_t>(aRow) > fSearchResultList.size()) return;
    const TLine& hit = *fSearchResultList[static_cast<size_t>(aRow) - 1];
    fLineView.SetSearchHit(&hit, std::make_shared<const TLineMatcher>(fsSearched, fLineView.Model(), Options()));
    fLineView.GotoLine(hit.FileId(), hit.LineNo());
    // The status bar shows the hit's line, behind the note as the title of a hint.
    const QString line = HitText(aRow);
    QStatusTipEvent tip(fsHitNote.isEmpty() ? line : fsHitNote + QStringLiteral("\r\n") + line);
    QCoreApplication::sendEvent(window(), &tip);
}

} // namespace mirvan
