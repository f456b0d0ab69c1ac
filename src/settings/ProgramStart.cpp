#include "settings/ProgramStart.h"

#include <cstdlib>

#include "platform/Paths.h"
#include "util/Format.h"

namespace mirvan {

int FindParamValue(const std::vector<UString>& aArgs, const UString& aPrefix, UString& aValue) {
    aValue.clear();
    for (size_t i = 1; i < aArgs.size(); ++i) {
        if (aArgs[i].compare(0, aPrefix.size(), aPrefix) == 0 && aArgs[i].size() >= aPrefix.size()) {
            aValue = aArgs[i].substr(aPrefix.size());
            return static_cast<int>(i);
        }
    }
    return -1;
}

#ifndef _WIN32
namespace {

// The value of an environment variable; empty when it is unset.
UString Environment(const char* aName) {
    const char* value = std::getenv(aName);
    return value == nullptr ? UString() : FromUtf8(value);
}

// An absolute folder without its trailing separators ("/" stays); empty for a relative one.
UString AbsoluteFolder(UString aFolder) {
    if (aFolder.empty() || !IsPathDelimiter(aFolder[0])) return UString();
    while (aFolder.size() > 1 && IsPathDelimiter(aFolder.back())) aFolder.pop_back();
    return aFolder;
}

} // namespace
#endif

std::vector<UString> ConfigSearchFolders() {
    std::vector<UString> folders;
#ifndef _WIN32
    UString user = AbsoluteFolder(Environment("XDG_CONFIG_HOME"));
    if (user.empty()) {
        const UString home = AbsoluteFolder(Environment("HOME"));
        if (!home.empty()) user = (home == u"/" ? UString() : home) + u"/.config";
    }
    if (!user.empty()) folders.push_back(user);

    UString system = Environment("XDG_CONFIG_DIRS");
    if (system.empty()) system = u"/etc/xdg";
    size_t start = 0;
    while (start <= system.size()) {
        size_t end = system.find(u':', start);
        if (end == UString::npos) end = system.size();
        const UString folder = AbsoluteFolder(system.substr(start, end - start));
        if (!folder.empty()) folders.push_back(folder);
        start = end + 1;
    }
#endif
    return folders;
}

ConfigChoice ChooseConfigPath(const UString& aProgramPath, const std::vector<UString>& aArgs) {
    ConfigChoice choice;
    choice.Path = ChangeFileExt(aProgramPath, u".ini");
    UString value;
    if (FindParamValue(aArgs, kCfgPrefix, value) > 0) {
        const UString combined = CombinePath(aProgramPath, value);
        if (!combined.empty() && FileExists(combined)) {
            choice.Path = combined;
            choice.FromArgument = true;
            return choice;
        }
    }
    if (FileExists(choice.Path)) return choice;
    // An installed program: the same file name below "Mirvan" in the configuration folders, so
    // the file name (and with it the per-user settings key) is the same as beside the program.
    const UString name = ExtractFileName(choice.Path);
    for (const UString& folder : ConfigSearchFolders()) {
        const UString candidate = (folder == u"/" ? UString() : folder) + u"/" + kProgramName + u"/" + name;
        if (FileExists(candidate)) {
            choice.Path = candidate;
            break;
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
