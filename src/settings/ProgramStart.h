#pragma once
// What the program does before its window exists: find the configuration file (beside the
// program, in the user's or the system's configuration folders, or named by the "+Cfg:"
// argument) and build the window title.

#include <vector>

#include "util/UString.h"

namespace mirvan {

inline constexpr char16_t kProgramName[] = u"Mirvan";
inline constexpr char16_t kVersionText[] = u"1.00.00 ";
inline constexpr char16_t kCfgPrefix[] = u"+Cfg:";
inline constexpr int kTooltipDisplayTime = 10000;

// Looks through aArgs (aArgs[0] is the program) for the first argument that begins with aPrefix,
// compared case-sensitively. Returns its index and sets aValue to the rest of it; -1 and an empty
// value when none matches.
int FindParamValue(const std::vector<UString>& aArgs, const UString& aPrefix, UString& aValue);

struct ConfigChoice {
    UString Path;          // the configuration file to read
    bool FromArgument = false; // true when "+Cfg:" named an existing file
};

// The folders in which an installed program looks for "Mirvan/<name>.ini", in order: the user's
// ($XDG_CONFIG_HOME, or $HOME/.config when that is unset, empty or not absolute), then the
// system's ($XDG_CONFIG_DIRS separated by ':', or /etc/xdg when that is unset or empty).
// Relative folders are skipped. Empty on Windows, where the configuration lies beside the program.
std::vector<UString> ConfigSearchFolders();

// The existing file that "+Cfg:" names relative to the program's folder; otherwise the program's
// path with ".ini" when that file exists; otherwise the first existing "Mirvan/<name>.ini" (name:
// the program's name with ".ini") in the folders of ConfigSearchFolders; when none exists, the
// program's path with ".ini" (which then reads as a missing file).
ConfigChoice ChooseConfigPath(const UString& aProgramPath, const std::vector<UString>& aArgs);

// "Mirvan V1.00.00 ", followed by " - " and the path when the configuration came from "+Cfg:".
UString MainTitle(const ConfigChoice& aChoice);

} // namespace mirvan
