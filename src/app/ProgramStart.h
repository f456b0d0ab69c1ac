#pragma once
// What the program does before its window exists: find the configuration file (beside the
// program, or named by the "+Cfg:" argument) and build the window title.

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

// The program's path with ".ini", or the existing file that "+Cfg:" names relative to the
// program's folder.
ConfigChoice ChooseConfigPath(const UString& aProgramPath, const std::vector<UString>& aArgs);

// "Mirvan V1.00.00 ", followed by " - " and the path when the configuration came from "+Cfg:".
UString MainTitle(const ConfigChoice& aChoice);

} // namespace mirvan
