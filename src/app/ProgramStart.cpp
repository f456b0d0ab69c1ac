/*
 * Picks the configuration file from the program's path and arguments, then builds the window title
 * from that choice.
 */
#include "app/ProgramStart.h"

#include "platform/Paths.h"
#include "util/Format.h"

namespace mirvan {

int FindParamValue(const std::vector<UString>& aArgs, const UString& aPrefix, UString& aValue) {
    aValue.clear();
    for (size_t i = 1; i < aArgs.size(); ++i) {
        // An argument shorter than the prefix compares unequal. "+Cfg:" alone does match, with an
        // empty value.
        if (aArgs[i].compare(0, aPrefix.size(), aPrefix) == 0 && aArgs[i].size() >= aPrefix.size()) {
            aValue = aArgs[i].substr(aPrefix.size());
            return static_cast<int>(i);
        }
    }
    return -1;
}

ConfigChoice ChooseConfigPath(const UString& aProgramPath, const std::vector<UString>& aArgs) {
    ConfigChoice choice;
    choice.Path = ChangeFileExt(aProgramPath, u".ini");
    UString value;
    if (FindParamValue(aArgs, kCfgPrefix, value) > 0) {
        const UString combined = CombinePath(aProgramPath, value);
        // A named file that does not exist is passed over without a message: the path beside the
        // program stays, and FromArgument remains false, so the title omits the path.
        if (!combined.empty() && FileExists(combined)) {
            choice.Path = combined;
            choice.FromArgument = true;
        }
    }
    return choice;
}

UString MainTitle(const ConfigChoice& aChoice) {
    UString title = Format(u"%s V%s", {UString(kProgramName), UString(kVersionText)});
    if (aChoice.FromArgument) title = Format(u"%s - %s", {title, aChoice.Path});
    return title;
}

} // namespace mirvan
