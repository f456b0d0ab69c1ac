#pragma once
// A loaded log file with the texts of its file-table row, and the configured line types that
// count its lines.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/TextPattern.h"
#include "util/ByteSearch.h"
#include "util/UString.h"

namespace mirvan {

class TIniFileIo;
class TextCodec;

class TLineType {
public:
    // The criterion passes through the escape-tag transform. A name that ends in a slash and the
    // letters i and r ("Errors/ri") gives the criterion its options (see TMatchOptions), and
    // the name is what stands before the slash.
    TLineType(const UString& aName, const UString& aCriterion);
    TMatchOptions Options() const { return fOptions; }

    const UString& Name() const { return FsName; }
    const UString& Criterion() const { return FsCriterion; }
    uint32_t Counter() const { return FuCounter; }
    void ResetCounter() { FuCounter = 0; }
    void IncCounter() { ++FuCounter; }
    void AddToCounter(uint32_t n) { FuCounter += n; }

private:
    UString FsName;
    UString FsCriterion;
    uint32_t FuCounter = 0;
    TMatchOptions fOptions;
};

class TLineTypeList {
public:
    // One line type per entry of the configuration's line types, in order.
    explicit TLineTypeList(const TIniFileIo& aIni);
    explicit TLineTypeList(const std::vector<UString>& aEntries);

    // Counts aLine for the first line type whose criterion it contains.
    void Count(const UString& aLine);
    TLineType& GetLineType(int aIndex);
    int NumberOfLineTypes() const { return static_cast<int>(fList.size()); }
    // The criterion of the line type at aIndex (0 <= aIndex < NumberOfLineTypes()).
    const UString& CriterionAt(int aIndex) const { return fList[static_cast<size_t>(aIndex)]->Criterion(); }

    // For reading files: the index of the first line type whose criterion occurs in line text
    // in the in-memory form of the code page (aUtf8 false) or in UTF-8, or -1. Safe to call from
    // several threads.
    int MatchBytes(std::string_view aLineText, bool aUtf8 = false) const;
    void PrepareForBytes(const TextCodec& aCodec);

private:
    friend class TLineTypeScan;
    std::vector<std::unique_ptr<TLineType>> fList;
    // Criteria as they appear in line text; empty for one that can occur in no line.
    std::vector<std::string> fEncoded;
    std::vector<bool> fEncodable;
    std::vector<std::string> fEncodedUtf8;
    std::vector<bool> fEncodableUtf8;
    // Of a line type with options other than the defaults: its pattern, else null.
    std::vector<std::shared_ptr<const TTextPattern>> fPatterns;
};

// MatchBytes for the lines of a text in their order: a type's text is looked for in the rest of
// the text at once, and again only once the lines have passed where it was found, so that the
// many lines that hold none of the texts cost nothing each. The lines must not hold a CR.
class TLineTypeScan {
public:
    // The lines lie before aTextEnd.
    TLineTypeScan(const TLineTypeList& aTypes, bool aUtf8, const char* aTextEnd);
    // The type of the line [aBegin, aEnd), as MatchBytes gives it; each line begins at or after
    // the end of the one before.
    int TypeOf(const char* aBegin, const char* aEnd);

private:
    const TLineTypeList& fTypes;
    bool fbUtf8;
    const char* fTextEnd;
    struct Look {
        const std::string* text = nullptr;  // null: the type's text is matched line by line, or never
        TProbe probe;
        const char* next = nullptr;  // where it was found last (fTextEnd: nowhere further)
    };
    std::vector<Look> fLooks;
};

class TLogFileInfo {
public:
    explicit TLogFileInfo(TLineTypeList& aLineCounter);

    UChar FileId() const { return FcFileId; }
    void SetFileId(UChar c);
    const UString& FileName() const { return FsFileName; }
    void SetFileName(const UString& s);
    int32_t LineCount() const { return FiLineCount; }
    void SetLineCount(int32_t n);
    bool Changed() const { return FbChanged; }
    void SetChanged(bool b);

    void InitHeaderObject();
    void Reset() { SetChanged(false); }
    // The file id for a file added after this one: the next character code, "A" after the header.
    // Past the last usable character it is the character 0: no id is left.
    UChar GetNextFileId() const;
    void RegisterLineType(const UString& aLine) { fLineCounter->Count(aLine); }
    void ApplyLineTypes();
    // Adds to the line-type counts of the row (one entry per line type; lines that were counted
    // and are counted again come as -1).
    void AddLineTypeCounts(const std::vector<int64_t>& aCounts);
    UString GetColumn(int aIndex) const;
    int ColumnCount() const { return static_cast<int>(fslColumns.size()); }
    TLineTypeList& LineTypes() const { return *fLineCounter; }

    static constexpr UChar kLastFileId = 0xFFFD;

private:
    void SetColumn(int aIndex, const UString& aText);

    TLineTypeList* fLineCounter;
    std::vector<UString> fslColumns;
    UChar FcFileId = 0;
    UString FsFileName;
    int32_t FiLineCount = 0;
    bool FbChanged = false;
};

// Files are added in the order of their names in the user's collation (a stable sort).
void SortNamesForAdding(std::vector<UString>& aNames);
// The records of files to add (aNames in the order they are added): the first with the file id
// aFirstId, each other with the id after the one before it. Where no id is left the records end:
// fewer records than names means that aNames[records.size()] has no id.
std::vector<std::unique_ptr<TLogFileInfo>> NewFileRecords(const std::vector<UString>& aNames, UChar aFirstId,
                                                          TLineTypeList& aTypes);

} // namespace mirvan
