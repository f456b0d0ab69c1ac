#pragma once
// The tool panel: file, view and tooltip commands, the sort depth, the go-to fields, the
// highlighting rules and the search. It drives the program through the main window, which it
// reaches as its host (IToolboxHost).

#include <QWidget>
#include <vector>


class QAction;
class QComboBox;
class QLineEdit;
class QSplitter;

namespace mirvan {

class IToolboxHost;
class TfrmLineView;
class TIniFileIo;
class THighlightingPanel;
class TSearchPanel;

class TfrmToolbox : public QWidget {
    Q_OBJECT
public:
    TfrmToolbox(IToolboxHost& aHost, TfrmLineView& aLineView, const TIniFileIo& aIni, QWidget* parent = nullptr);
    ~TfrmToolbox() override;

    // Hands the rules to the main window, which applies them; sorts when aSort.
    void UpdateHighlighting(bool aSort);
    // Empties the search result; called before lines are freed.
    void ClearSearchResult();
    // Applies the per-user settings of the store (after the main window is shown).
    void LoadSettings();
    // Puts the toolbox's settings into the store (before the main window closes).
    void SaveSettings();
    // Whether the Follow button is down.
    bool Following() const;
    // Raises the Follow button (after following failed).
    void StopFollowing();
    // Shows the rules' counters anew (after lines were added).
    void RefreshRuleCounts();

    // For the main window's status bar and for tests.
    THighlightingPanel& HighlightingPanel() { return *fHighlighting; }
    TSearchPanel& SearchPanel() { return *fSearch; }
    QComboBox& SortedColCount() { return *cboSortedColCount; }
    QLineEdit& RowNo() { return *tbRowNo; }
    QLineEdit& LineNo() { return *tbLineNo; }
    // The field for a time; none without a time column.
    QLineEdit* Time() { return tbTime; }
    QSplitter& MiddleArea() { return *Splitter1; }
    QAction* Action(const char* aName) const;
    bool TooltipsShown() const { return fbShowTooltips; }
    IToolboxHost& Host() { return fHost; }
    TfrmLineView& LineView() { return fLineView; }
    const TIniFileIo& Ini() const { return fIni; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* aWatched, QEvent* e) override;

private:
    // Swallows the tooltips of the toolbox's controls while tooltips are switched off.
    class TooltipSwitch : public QObject {
    public:
        explicit TooltipSwitch(TfrmToolbox& aToolbox) : QObject(&aToolbox), fToolbox(aToolbox) {}
        bool eventFilter(QObject* aWatched, QEvent* e) override;

    private:
        TfrmToolbox& fToolbox;
    };

    void CreateActions();
    void CreateLayout();
    void FillSortedColCountItems();
    void cboSortedColCountChange();
    void ActionList1Update();
    void acDeleteExecute();
    void acGotoRowExecute();
    void acGotoLineExecute();
    void acGotoTimeExecute();
    void acShowTooltipExecute();
    void ApplyTooltips(bool aOn);
    void Panel2Resize();

    IToolboxHost& fHost;
    TfrmLineView& fLineView;
    const TIniFileIo& fIni;
    std::vector<QAction*> fActions;
    QComboBox* cboSortedColCount = nullptr;
    QLineEdit* tbRowNo = nullptr;
    QLineEdit* tbLineNo = nullptr;
    QLineEdit* tbTime = nullptr;
    QSplitter* Splitter1 = nullptr;
    THighlightingPanel* fHighlighting = nullptr;
    TSearchPanel* fSearch = nullptr;
    bool fbShowTooltips = true;
};

} // namespace mirvan
