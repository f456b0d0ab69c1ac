#pragma once
// Keys and values in the text format of a Windows registry export (a .reg file).
//
// Written as regedit writes it: UTF-16LE with byte-order mark, CR LF line ends, the line
// "Windows Registry Editor Version 5.00", a blank line, then per key a line with its full path in
// square brackets, its values and a blank line:
//   [HKEY_CURRENT_USER\Software\Quorvel Software Design\Mirvan001]
//   "SH"=dword:00000001          REG_DWORD of 4 bytes, 8 lower-case hex digits
//   "HLTT"="a \"b\" c:\\d"       REG_SZ, backslash and double quote escaped, NUL at its end
//   "MF"=hex:0a,00,00,00,\       REG_BINARY; long lists go on with a backslash and two blanks
//     14,00                      at the start of the next line
//   @=...                        the value without a name
// Other types are written as hex(N) with N the type in hexadecimal (hex(0) no type, hex(2)
// expandable text, hex(7) text list). A REG_SZ that cannot stand between quotes (a CR, LF or NUL
// inside, no terminating NUL, an odd number of bytes) is written as hex(1) with its exact bytes;
// a REG_DWORD of another size than 4 bytes as hex(4).
//
// Read: UTF-16 with either byte-order mark, or UTF-8 with or without one (then it must be valid
// UTF-8); the first line must be the version line above. Blanks and tabs around lines, around
// "=" and between hex bytes are ignored, as are empty lines and lines starting with ";". In
// quoted text a backslash makes the backslash or double quote after it plain text; any other
// backslash stands for itself. dword: takes 1 to 8 hex digits; hex bytes have 1 or 2 digits, and
// a comma may end the list. "[-path]" removes a key with the keys below it and "name"=- removes a
// value, as an import would. A key listed twice, or a value set twice, merges with the last one
// winning. A key line ends at its last "]", so key names may hold one. Key paths and value names
// ignore letter case; the first spelling stays. Anything else
// makes the whole text unreadable: a value before the first key, an unknown value form, an
// unclosed quote, text after a value, a list continued into an empty line or past the end, an
// empty part in a key path.
//
// Keys and values keep the order of the text; comments are not kept. A key exists when it is
// listed or a key below it is.

#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace mirvan {

struct TRegTextValue {
    UString Name;
    TRegValue Value;
};

struct TRegTextKey {
    UString Path; // full path, the root key's name first
    std::vector<TRegTextValue> Values;

    const TRegTextValue* FindValue(UStringView aName) const;
    // Sets or adds the value; true when that changed anything.
    bool SetValue(const UString& aName, const TRegValue& aValue);
};

class TRegText {
public:
    static constexpr std::u16string_view kVersionLine = u"Windows Registry Editor Version 5.00";

    // Replaces the keys with those of the file's bytes. False, with no keys, when the bytes are
    // no registry text by the rules above. Zero bytes are a text without keys.
    bool Parse(std::string_view aBytes);
    std::string Serialize() const;

    const std::vector<TRegTextKey>& Keys() const { return fKeys; }
    void Clear() { fKeys.clear(); }

    const TRegTextKey* FindKey(UStringView aPath) const;
    bool KeyExists(UStringView aPath) const;
    // The key, listed together with every missing key above it except the root; null when the
    // path cannot stand in the text.
    TRegTextKey* CreateKey(UStringView aPath);

    // A key path: parts separated by backslashes, none empty, no CR, LF or NUL.
    static bool ValidPath(UStringView aPath);
    // A value name can be written unless it holds a CR, LF or NUL.
    static bool ValidName(UStringView aName);

private:
    TRegTextKey* FindKeyMutable(UStringView aPath);
    void DeleteKey(UStringView aPath);
    bool ParseText(const UString& aText);

    std::vector<TRegTextKey> fKeys;
};

} // namespace mirvan
