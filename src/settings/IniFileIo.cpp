/*
 * Loads the program's settings from an ini file into one shared object that other code then asks
 * for them. Load parses the file once through a local TQuorvelIniFile and copies the values into
 * members, putting defaults where keys are missing, so it has to run before the getters reflect
 * the file. GetHeader and UserKeyExtension work on what Load has kept, while ReadSectionValues
 * opens and parses the file again under the kept name.
 */
#include "settings/IniFileIo.h"

#include "platform/Paths.h"
#include "settings/QuorvelIniFile.h"
#include "util/CommaSeparatedValue.h"
#include "util/EscTaggedString.h"
#include "util/Exception.h"

namespace mirvan {

std::unique_ptr<TIniFileIo> TIniFileIo::sInstance;
const UString TIniFileIo::kDefaultSeparatorSubstitute = u" \u00BB ";
const UString TIniFileIo::kDefaultHeaders = u"#; File; Line";

TIniFileIo& TIniFileIo::Instance() {
    if (!sInstance) sInstance = std::make_unique<TIniFileIo>();
    return *sInstance;
}

// Ends the life of every reference got from Instance; a later Instance call makes a fresh object
// with the member defaults, not the loaded settings.
void TIniFileIo::InstanceRelease() { sInstance.reset(); }

bool TIniFileIo::Load(const UString& sFileName) {
    try {
        const TQuorvelIniFile ini(sFileName);
        FsFileName = sFileName;
        FsFileFilter = ini.ReadString(u"General", u"FileFilter", u"");
        FiProgressDelay = ini.ReadInteger(u"General", u"ProgressDelay", kDefaultProgressDelay);
        FbAddFolders = ini.ReadInteger(u"General", u"AddFolders", 0) != 0;
        ini.ReadSectionValues(u"HighlightingColors", fHighlightingList);
        // The defaults come in only for a missing or empty section: a single entry in the file
        // replaces all four.
        if (fHighlightingList.empty()) {
            fHighlightingList = {u"Orange=407FFF", u"Gelb=00FFFF", u"Hellgr\u00FCn=00FF7F",
                                 u"Hellblau=FF7F00"};
        }
        ini.ReadSectionValues(u"LineTypes", fLineTypeList);
        FsLvFontName = ini.ReadString(u"LineView", u"FontName", u"");
        FiLvFontSize = ini.ReadInteger(u"LineView", u"FontSize", 0);
        FiLvColCount = ini.ReadInteger(u"LineView", u"ColumnCount", 12);
        FiLvDefaultColWidth = ini.ReadInteger(u"LineView", u"DefaultColWidth", 80);
        const UString separator = ini.ReadString(u"LineView", u"Separator", u"");
        // Only the first character of the transformed text counts. The reader drops blanks around
        // a value, so a plain blank as separator must stand in quotation marks; without them the
        // key reads as empty and the tab is used.
        if (!separator.empty()) {
            const UString transformed = TEscTaggedString::Transform(separator);
            // An empty result (the value was only a tag that stands for nothing) keeps the
            // character 0, which occurs in no text line.
            FcLvSeparator = transformed.empty() ? UChar(0) : transformed[0];
        } else {
            FcLvSeparator = kDefaultSeparator;
        }
        FsLvSeparatorSubstitute = ini.ReadString(u"LineView", u"SeparatorSubstitute", u"");
        if (FsLvSeparatorSubstitute.empty()) FsLvSeparatorSubstitute = kDefaultSeparatorSubstitute;
        FbLvMergeSeparators = ini.ReadInteger(u"LineView", u"MergeSeparators", 0) != 0;
        FbLvFindInLine = ini.ReadInteger(u"LineView", u"FindInLine", 0) != 0;
        // A value no file can hold tells an absent key.
        fsLvHeaders = ini.ReadString(u"LineView", u"Headers", u"\n");
        // "Headers=" with nothing after it counts as set: the list stays empty, and GetHeader then
        // returns its caller's default.
        FbLvHeadersSet = fsLvHeaders != u"\n";
        if (!FbLvHeadersSet) fsLvHeaders = kDefaultHeaders;
        // An unknown name leaves the encodings to be found out per file.
        fLvEncoding = TEncodingSetting::Auto;
        ParseEncodingSetting(Trim(ini.ReadString(u"LineView", u"Encoding", u"auto")), fLvEncoding);
        FsLvTimeColumn = ini.ReadString(u"LineView", u"TimeColumn", u"");
        FsLvTimeFormat = ini.ReadString(u"LineView", u"TimeFormat", u"");
        // Only 1 switches this on, whereas for the numeric flags above any number except 0 does.
        FbLvRecords = ini.ReadInteger(u"LineView", u"Records", 0) == 1;
        FbLvAutoFields = AsciiLowerCase(Trim(ini.ReadString(u"LineView", u"Fields", u"separator"))) == u"auto";
        return true;
    } catch (const Exception& e) {
        FsLastError = e.Message();
        throw;
    }
}

// Cutting at the first dot turns "Mirvan.test.ini" into "Mirvan", the same as for "Mirvan.ini".
UString TIniFileIo::UserKeyExtension() const {
    UString name = ExtractFileName(FsFileName);
    const size_t dot = name.find(u'.');
    if (dot != UString::npos) name.resize(dot);
    return name;
}

UString TIniFileIo::GetHeader(int aCol, const UString& aDefault) const {
    TCommaSeparatedValue csv;
    csv.SetStringLine(fsLvHeaders + u";");
    if (aCol < 0 || aCol >= csv.ValueCount()) return aDefault;
    UString header = csv.GetValueTrimmed(aCol);
    return header.empty() ? aDefault : header;
}

// Cuts at the first "=" and trims nothing: "a=b=c" gives the key "a" and the value "b=c".
TIniFileIo::TEntry TIniFileIo::SplitEntry(const UString& aEntry) {
    const size_t eq = aEntry.find(u'=');
    if (eq == UString::npos) return {aEntry, UString()};
    return {aEntry.substr(0, eq), aEntry.substr(eq + 1)};
}

void TIniFileIo::ReadSectionValues(const UString& aSection, std::vector<UString>& aList) const {
    TQuorvelIniFile(FsFileName).ReadSectionValues(aSection, aList);
}

} // namespace mirvan
