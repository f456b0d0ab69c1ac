#pragma once
// The highlighting panel: the rules in a grid, one row each, with their colour, text, count, a
// search button and the none/mark/hide buttons; rules are edited, reordered and switched here,
// and the view switches between original and filter mode.

#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "model/TextPattern.h"

#include "util/UString.h"

class QAction;
class QToolButton;
class QMenu;

namespace mirvan {

class TDrawGrid;
class THighlighting;
class TIniFileIo;
class TfrmToolbox;
struct TRect;

class THighlightingPanel : public QWidget {
    Q_OBJECT
public:
    THighlightingPanel(TfrmToolbox& aToolbox, QWidget* parent = nullptr);
    ~THighlightingPanel() override;

    // Rebuilds the rules and the grid from the configuration.
    void InitHighlightingGrid(const TIniFileIo& aIni);
    // Hands the rules to the main window; without aSort the requested states show first.
    void UpdateHighlighting(bool aSort);
    void SetAllHighlightingStates(int aIndex);

    void acHighlightResetExecute();
    void acMoveUpDownExecute(bool aUp);
    void acHighlightSetStateExecute(int aIndex);
    void acHighlightModeOriginalExecute();
    void acHighlightModeFilterExecute();
    void tbbModeClick();
    // Named as the panel's resize event is known (the spelling stays).
    void plHightlightingResize();

    std::vector<std::unique_ptr<THighlighting>>& Rules() { return fHighlightingList; }
    std::vector<THighlighting*> RuleList() const;
    TDrawGrid& Grid() { return *HighlightingGrid; }
    QToolButton& ModeButton() { return *tbbMode; }
    // The mode button's action: its menu switches between original and filter mode.
    QAction& ModeAction() { return *acMode; }
    int ModeIconIndex() const { return fiModeIconIndex; }
    // Switches Match case (aRegex false) or Regular expression of the rule in grid row aRow and
    // applies the rules; the last column's two toggles and Alt+C, Alt+R do it for the user.
    void ToggleOption(int aRow, bool aRegex);
    // The engine's message for a rule's invalid pattern, else empty.
    const UString& RuleError(const THighlighting& aRule);
    // The column of the two toggles.
    static constexpr int kOptionsCol = 5;
    static constexpr int kOptionWidth = 18;
    static constexpr int kOptionsColWidth = 2 * kOptionWidth + 1;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* aWatched, QEvent* e) override;

private:
    void HighlightingGridDrawCell(int aCol, int aRow, const TRect& aRect);
    void HighlightingGridMouseUp(Qt::MouseButton aButton, int x, int y);
    void SetMode(QAction* aAction, int aIconIndex, bool aFilter);

    TfrmToolbox& fToolbox;
    std::vector<std::unique_ptr<THighlighting>> fHighlightingList;
    TDrawGrid* HighlightingGrid;
    QAction* acMode;
    QToolButton* tbbMode;
    QMenu* pmMode;
    int fiMouseDownRow = -1;
    int fiModeIconIndex = 17;
    int fiSearchingRow = -1;
    // The last message of each rule's pattern, with what it was made for.
    struct TRuleError {
        UString text;
        TMatchOptions options;
        UString error;
    };
    std::map<const THighlighting*, TRuleError> fErrors;
};

} // namespace mirvan
