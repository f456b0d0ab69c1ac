#pragma once
// The search panel: a text, a search of the shown lines, and the list of hits; selecting a hit
// shows its line in the line view.

#include <QWidget>
#include <vector>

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
    void acSearchExecute();

    QLineEdit& SearchText() { return *tbSearchText; }
    QLabel& SearchInfo() { return *lblSearchInfo; }
    TDrawGrid& SearchGrid() { return *fSearchGrid; }
    const std::vector<TLine*>& Results() const { return fSearchResultList; }

    static const QString kNoResults;
    static const QString kResults;
    static const QString kSearchAgain;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* aWatched, QEvent* e) override;

private:
    void tbSearchTextChange();
    void SearchGridDrawCell(int aCol, int aRow, const TRect& aRect);
    bool SearchGridSelectCell(int aRow);
    void SearchGridMouseDown(int x, int y);
    void ShowHit(int aRow);
    void plSearchResize();

    TfrmLineView& fLineView;
    std::vector<TLine*> fSearchResultList;
    QLabel* fHeading;
    QLineEdit* tbSearchText;
    QToolButton* fSearchButton;
    QLabel* lblSearchInfo;
    TDrawGrid* fSearchGrid;
    // Whether the press in progress made a hit current (and so showed its line).
    bool fbHitSelectedByPress = false;
};

} // namespace mirvan
