#pragma once
// The per-user settings: kept in the properties of the one instance while the program runs,
// loaded from and saved to the current user's registry (platform/Registry.h). The base key
// holds what all configurations share, the user key what belongs to one configuration file.
//
// No operation lets a registry failure out: each reports it by its result. Every operation opens
// the key it needs and closes it before it returns.

#include <cstdint>
#include <memory>
#include <vector>

#include "settings/WindowPlacement.h"
#include "util/UString.h"

namespace mirvan {

// The suffix of the user key: the configuration's UserKeyExtension, set at start-up before the
// registry is read.
extern UString gsUserKeyExtension;

class TRegIo {
public:
    static TRegIo& Instance();
    static void InstanceRelease();

    // The base key path, and a backslash and gsUserKeyExtension when that is not empty.
    static UString UserKey();

    // Reads SH from the base key, then FVH, TbW, NOSC, HLTH and HLTT from the user key. The first
    // read that fails ends the load (a missing HLTT reads as empty); the properties read before
    // keep their new values. True when the user key opened and every value was read.
    bool CurrentUserLoad();
    // Writes SH to the base key, then the other five to the user key, creating the keys; the first
    // failed write ends it. True when the user key opened and every value was written.
    bool CurrentUserSave();

    // Places the window as stored in the user key: the rectangle MF only when it has exactly 16
    // bytes, then maximized when WS is 2 and normal otherwise; a value that can't be read ends it.
    // True when the user key opened, whatever was applied.
    static bool WindowSizeLoad(TWindowPlacement& aForm);
    // Writes the window state WS, and the rectangle MF only in the normal state.
    static bool WindowSizeSave(const TWindowPlacement& aForm);

    // Whether the files are followed: the value Follow of the user key, kept apart from the
    // values above so that its absence changes nothing of their load; false when it is missing.
    static bool FollowLoad();
    // Writes Follow once it was switched on: until then the store stays as it was.
    static bool FollowSave(bool aFollow);
    // Whether the time strip is shown: the value TimeStrip of the user key, as Follow.
    static bool TimeStripLoad();
    static bool TimeStripSave(bool aOn);
    // A switch of the user key that is false while missing and written only once it was on.
    static bool SwitchLoad(const char16_t* aName);
    static bool SwitchSave(const char16_t* aName, bool aOn);

    // A text of the user key that reads as empty while missing and is written only once it is not
    // empty (or is stored already), so that a store that never held it stays as it was.
    static UString TextLoad(const char16_t* aName);
    static bool TextSave(const char16_t* aName, const UString& aValue);
    // The options of the rules, each rule's letters (see MatchOptionsText) and a semicolon, and
    // those of the search: the values HLTO and SRCO, written only once an option was used.
    static UString RuleOptionsLoad() { return TextLoad(u"HLTO"); }
    static bool RuleOptionsSave(const UString& aValue) { return TextSave(u"HLTO", aValue); }
    static UString SearchOptionsLoad() { return TextLoad(u"SRCO"); }
    static bool SearchOptionsSave(const UString& aValue) { return TextSave(u"SRCO", aValue); }

    // Reads the binary value aKey of the user key, at most aMS.size() bytes; aMS then holds
    // exactly the value (empty when it is missing). False, with aMS unchanged, when the key does
    // not open or the value is larger or no binary value.
    static bool ReadMemoryStream(const UString& aKey, std::vector<uint8_t>& aMS);
    // Writes the whole of aMS as the binary value aKey of the user key.
    static bool WriteMemoryStream(const UString& aKey, const std::vector<uint8_t>& aMS);

    bool ShowHint() const { return FbShowHint; }
    void SetShowHint(bool aValue) { FbShowHint = aValue; }
    int32_t FileViewHeight() const { return FiFileViewHeight; }
    void SetFileViewHeight(int32_t aValue) { FiFileViewHeight = aValue; }
    int32_t ToolboxWidth() const { return FiToolboxWidth; }
    void SetToolboxWidth(int32_t aValue) { FiToolboxWidth = aValue; }
    int32_t NumberOfSortedCols() const { return FiNumberOfSortedCols; }
    void SetNumberOfSortedCols(int32_t aValue) { FiNumberOfSortedCols = aValue; }
    int32_t HighlightingHeight() const { return FiHighlightingHeight; }
    void SetHighlightingHeight(int32_t aValue) { FiHighlightingHeight = aValue; }
    const UString& HighlightingTexts() const { return FsHighlightingTexts; }
    void SetHighlightingTexts(const UString& aValue) { FsHighlightingTexts = aValue; }

    static const UString kBaseKey;

private:
    bool FbShowHint = true;
    int32_t FiFileViewHeight = 0;
    int32_t FiToolboxWidth = 0;
    int32_t FiNumberOfSortedCols = 3;
    int32_t FiHighlightingHeight = 0;
    UString FsHighlightingTexts;

    static std::unique_ptr<TRegIo> sInstance;
};

} // namespace mirvan
