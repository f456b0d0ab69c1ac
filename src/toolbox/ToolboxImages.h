#pragma once
// The toolbox's pictures, drawn by the program: nineteen 16 x 16 command icons and the pictures
// of the highlighting panel (radio buttons, the state header, the search magnifier).

#include <QIcon>
#include <QPixmap>

namespace mirvan {

enum TIconIndex : int {
    iiFileAdd = 0,
    iiDelete = 1,
    iiOpen = 2,
    iiViewSave = 3,
    iiCopy = 4,
    iiSearch = 5,
    iiBookmark = 6,
    iiBookmarkNext = 7,
    iiBookmarkPrev = 8,
    iiReload = 9,
    iiHighlightOff = 10,
    iiHighlightOn = 11,
    iiHide = 12,
    iiTooltip = 13,
    iiGoto = 14,
    iiMoveDown = 15,
    iiMoveUp = 16,
    iiModeOriginal = 17,
    iiModeFilter = 18,
    iiFollow = 19,
    kIconCount = 20,
};

class TToolboxImages {
public:
    static const TToolboxImages& Instance();

    const QIcon& Icon(int aIndex) const { return fIcons[aIndex]; }
    const QPixmap& RbUnchecked() const { return fRbUnchecked; }
    const QPixmap& RbClicked() const { return fRbClicked; }
    const QPixmap& RbChecked() const { return fRbChecked; }
    const QPixmap& State() const { return fState; }
    const QPixmap& Search() const { return fSearch; }
    const QPixmap& Searching() const { return fSearching; }

private:
    TToolboxImages();
    QIcon fIcons[kIconCount];
    QPixmap fRbUnchecked, fRbClicked, fRbChecked, fState, fSearch, fSearching;
};

} // namespace mirvan
