#pragma once
// The search panel: a text, a search of the shown lines, and the list of hits; selecting a hit
// shows its line in the line view.

#include <QString>
#include <QWidget>
#include <vector>

#include "model/TextPattern.h"
#include "util/UString.h"

class QAction;
class QLabel;
class QLineEdit;
class QToolButton;

namespace mirvan {

class TDrawGrid;
class TLine;
class TfrmLineView;
struct TRect;

class TSearchPanel : public QWidget {
    Q_OBJECT
public:
    TSearchPanel(TfrmLineView& aLineView, QAction* acSearch, QWidget* parent = nullptr);

    void ShowSearchResult(const UString& aText);
    void ClearSearchResult();
    void HideSearchGrid();
    void InitSearchGrid();
    // Lists the hits of the search text and goes to the first.
    void acSearchExecute();
    // Goes to the next (or previous) hit, from the last one round to the first (or back) with a
    // note in the status bar; lists the hits first when there are none listed.
    void GotoNextHit(bool aForward);

    QLineEdit& SearchText() { return *tbSearchText; }
    QLabel& SearchInfo() { return *lblSearchInfo; }
    // "12 hits" while hits are listed, else empty.
    QLabel& HitCount() { return *lblHitCount; }
    TDrawGrid& SearchGrid() { return *fSearchGrid; }
    const std::vector<TLine*>& Results() const { return fSearchResultList; }
    // Match case and Regular expression: the two toggle buttons beside the text (Alt+C and
    // Alt+R while the panel has the focus).
    TMatchOptions Options() const;
    void SetOptions(TMatchOptions aOptions);
    QToolButton& MatchCaseButton() { return *tbMatchCase; }
    QToolButton& RegexButton() { return *tbRegex; }

    static const QString kNoResults;
    static const QString kResults;
    static const QString kSearchAgain;
    static const QString kWrappedToFirst;
    static const QString kWrappedToLast;
    static const QString kBadPattern;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* aWatched, QEvent* e) override;

private:
    void tbSearchTextChange();
    void SearchGridDrawCell(int aCol, int aRow, const TRect& aRect);
    bool SearchGridSelectCell(int aRow);
    void SearchGridMouseDown(int x, int y);
    void ShowHit(int aRow);
    // Makes the hit current and shows its line (also when it is current already).
    void GotoHit(int aRow, const QString& aNote = QString());
    // The hit's line text, for its tooltip and the status bar.
    QString HitText(int aRow) const;
    void LayOut();
    void plSearchResize();
    void SetHitCount(const QString& aText);

    TfrmLineView& fLineView;
    std::vector<TLine*> fSearchResultList;
    QLabel* fHeading;
    QLineEdit* tbSearchText;
    QToolButton* fSearchButton;
    QToolButton* tbMatchCase;
    QToolButton* tbRegex;
    QLabel* lblSearchInfo;
    QLabel* lblHitCount;
    TDrawGrid* fSearchGrid;
    // Whether the press in progress made a hit current (and so showed its line).
    bool fbHitSelectedByPress = false;
    // The status bar's note for the hit being shown (that the search went round).
    QString fsHitNote;
    // The text of the listed hits.
    UString fsSearched;
};

} // namespace mirvan
