#pragma once
// Reader of ini files: section lines in square brackets, key=value entries below them.
//
// Reading rules: section and key names ignore letter case; blanks around keys and values are
// dropped; a value enclosed in a pair of double or single quotation marks is delivered without
// them; a value is cut at 2047 characters; an integer is decimal, or hexadecimal after "$" or
// "0x". Lines whose first non-blank character is ";" or "#" are comments, lines without "=" are
// ignored; of two equal keys in a section, or two equal section names, the first counts for
// single reads, while a whole-section read lists every entry in file order. A missing file reads
// as empty.
//
// Encoding: a byte-order mark selects UTF-16 (either byte order) or UTF-8; a file without one is
// read as UTF-8 when it is valid UTF-8, otherwise in the 8-bit code page.

#include <cstdint>
#include <vector>

#include "util/UString.h"

namespace mirvan {

class TQuorvelIniFile {
public:
    explicit TQuorvelIniFile(const UString& aFileName);
    // Reads the bytes as the content of the file aFileName.
    TQuorvelIniFile(const UString& aFileName, const std::string& aBytes);

    const UString& FileName() const { return fsFileName; }

    UString ReadString(const UString& aSection, const UString& aKey, const UString& aDefault) const;
    int32_t ReadInteger(const UString& aSection, const UString& aKey, int32_t aDefault) const;
    // Empties aList and fills it with the section's entries, each as key=value, in file order.
    void ReadSectionValues(const UString& aSection, std::vector<UString>& aList) const;
    // The value with blanks removed, read as pairs of hexadecimal digits, one character a pair.
    UString ReadHexString(const UString& sSection, const UString& sKey, const UString& sDefault) const;

    // Decodes the bytes of an ini file by the rules above.
    static UString DecodeFileBytes(const std::string& bytes);

    static constexpr size_t kMaxValueLength = 2047;

private:
    struct Entry {
        UString key;
        UString value;
    };
    struct Section {
        UString name;
        std::vector<Entry> entries;
    };
    void Parse(const UString& text);
    const Section* FindSection(const UString& aSection) const;

    UString fsFileName;
    std::vector<Section> fSections;
};

} // namespace mirvan
