#pragma once
// The program's configuration, read once at start from the ini file; every other part reads its
// settings from the one instance.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/TextEncoding.h"
#include "util/UString.h"

namespace mirvan {

class TIniFileIo {
public:
    static TIniFileIo& Instance();
    static void InstanceRelease();

    // Reads the whole file; returns true or raises (the message is kept in LastError first).
    bool Load(const UString& sFileName);

    const UString& FileName() const { return FsFileName; }
    void SetFileName(const UString& s) { FsFileName = s; }
    const UString& LastError() const { return FsLastError; }
    const UString& FileFilter() const { return FsFileFilter; }
    // Milliseconds from the start of long work (reading, sorting, applying rules) to when the
    // status bar shows its progress; negative: the work runs in the window's own thread.
    int32_t ProgressDelay() const { return FiProgressDelay; }
    // A folder dropped on the window or named on its command line adds its files, and the tool
    // bar offers to add a folder; off, a folder is taken for a file (and cannot be read).
    bool AddFolders() const { return FbAddFolders; }
    const std::vector<UString>& HighlightingList() const { return fHighlightingList; }
    const std::vector<UString>& LineTypeList() const { return fLineTypeList; }
    const UString& LvFontName() const { return FsLvFontName; }
    int32_t LvFontSize() const { return FiLvFontSize; }
    int32_t LvColCount() const { return FiLvColCount; }
    int32_t LvDefaultColWidth() const { return FiLvDefaultColWidth; }
    UChar LvSeparator() const { return FcLvSeparator; }
    const UString& LvSeparatorSubstitute() const { return FsLvSeparatorSubstitute; }
    // A run of separators ends a field once; separators at the ends of a line belong to no field.
    bool LvMergeSeparators() const { return FbLvMergeSeparators; }
    // Rules and search look for their text in the line's text as a whole.
    bool LvFindInLine() const { return FbLvFindInLine; }
    // The encoding of the log files; Auto unless the key names another one.
    TEncodingSetting LvEncoding() const { return fLvEncoding; }
    // The header of the time column; empty: no time column.
    const UString& LvTimeColumn() const { return FsLvTimeColumn; }
    // A pattern of the time stamps of every file; empty: they are recognised.
    const UString& LvTimeFormat() const { return FsLvTimeFormat; }
    // Lines without a time stamp belong to the record of the stamped line above them.
    bool LvRecords() const { return FbLvRecords; }
    // Fields=auto: each file's lines are cut into Level, Source and Message by the layout found
    // for the file; otherwise (separator, the default) by the separator.
    bool LvAutoFields() const { return FbLvAutoFields; }
    // The Headers key is given.
    bool LvHeadersSet() const { return FbLvHeadersSet; }

    // The name of the configuration file without folder and without everything from its first ".".
    UString UserKeyExtension() const;
    // Header of column aCol from the Headers list, or aDefault.
    UString GetHeader(int aCol, const UString& aDefault) const;
    void ReadSectionValues(const UString& aSection, std::vector<UString>& aList) const;

    // The key and the value of a section entry "key=value" (the whole entry is the key without "=").
    struct TEntry {
        UString Key;
        UString Value;
    };
    static TEntry SplitEntry(const UString& aEntry);

    static constexpr UChar kDefaultSeparator = u'\t';
    static constexpr int32_t kDefaultProgressDelay = 300;
    static const UString kDefaultSeparatorSubstitute;
    static const UString kDefaultHeaders;

private:
    UString FsFileName;
    UString FsLastError;
    UString FsFileFilter;
    int32_t FiProgressDelay = kDefaultProgressDelay;
    bool FbAddFolders = false;
    std::vector<UString> fHighlightingList;
    std::vector<UString> fLineTypeList;
    UString FsLvFontName;
    int32_t FiLvFontSize = 0;
    int32_t FiLvColCount = 0;
    int32_t FiLvDefaultColWidth = 0;
    UChar FcLvSeparator = 0;
    UString FsLvSeparatorSubstitute;
    bool FbLvMergeSeparators = false;
    bool FbLvFindInLine = false;
    UString fsLvHeaders;
    TEncodingSetting fLvEncoding = TEncodingSetting::Auto;
    UString FsLvTimeColumn;
    UString FsLvTimeFormat;
    bool FbLvRecords = false;
    bool FbLvAutoFields = false;
    bool FbLvHeadersSet = false;

    static std::unique_ptr<TIniFileIo> sInstance;
};

} // namespace mirvan
