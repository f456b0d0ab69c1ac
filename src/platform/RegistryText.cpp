/*
 * Converts between the bytes of a registry export and the list of keys and values in fKeys, kept
 * in file order. Parse decodes the bytes, splits them into lines and fills the list; one malformed
 * line rejects the whole text. Serialize writes the list back in a single fixed form, with
 * comments and original layout gone. Paths and names are compared without regard to case, and both
 * ParseText and CreateKey look for an existing entry first, so a path is listed once.
 */
#include "platform/RegistryText.h"

#include <utility>

#include "platform/TextCase.h"

namespace mirvan {

namespace {

bool IsBlank(UChar c) {
    return c == u' ' || c == u'\t';
}

UStringView TrimBlanks(UStringView s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

void SkipBlanks(UStringView s, size_t& i) {
    while (i < s.size() && IsBlank(s[i]))
        ++i;
}

// Needs i to be at most s.size(), or the unsigned subtraction would wrap to a huge length.
bool StartsWithIgnoringCase(UStringView s, size_t i, std::u16string_view aPrefix) {
    return s.size() - i >= aPrefix.size() &&
           SameTextIgnoringCase(s.substr(i, aPrefix.size()), aPrefix);
}

bool SamePath(UStringView a, UStringView b) {
    return SameTextIgnoringCase(a, b);
}

// True when aPath lies strictly below aParent.
bool IsBelow(UStringView aPath, UStringView aParent) {
    // The backslash test keeps siblings apart: "A\BC" starts with "A\B" but has C at that place,
    // so it is not below it.
    return aPath.size() > aParent.size() && aPath[aParent.size()] == u'\\' &&
           SameTextIgnoringCase(aPath.substr(0, aParent.size()), aParent);
}

// Accepts UTF-16 in either byte order when a byte order mark says so, and otherwise UTF-8 with or
// without its mark. An odd number of UTF-16 bytes or invalid UTF-8 fails.
bool DecodeBytes(std::string_view b, UString& aText) {
    auto byteAt = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
    const bool le = b.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE;
    const bool be = b.size() >= 2 && byteAt(0) == 0xFE && byteAt(1) == 0xFF;
    if (le || be) {
        if (b.size() % 2 != 0) return false;
        aText = FromUtf16Bytes(b.substr(2), be);
        return true;
    }
    if (b.size() >= 3 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF)
        b.remove_prefix(3);
    if (!IsValidUtf8(b)) return false;
    aText = FromUtf8(b);
    return true;
}

// The lines are views into aText, which must outlive them. The loop runs at least once, so even an
// empty text gives one empty line, and ParseText may look at lines[0] unchecked.
std::vector<UStringView> SplitLines(const UString& aText) {
    std::vector<UStringView> lines;
    const UStringView text(aText);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == UStringView::npos) end = text.size();
        UStringView line = text.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// A quoted text from s[i], which is the opening quote; i ends behind the closing quote.
bool ReadQuoted(UStringView s, size_t& i, UString& aOut) {
    aOut.clear();
    ++i;
    while (i < s.size()) {
        const UChar c = s[i];
        if (c == u'"') {
            ++i;
            return true;
        }
        // A backslash escapes only a backslash or a quote; before anything else it stands for
        // itself. So a\\b reads as a\b, and a\b also reads as a\b.
        if (c == u'\\' && i + 1 < s.size() && (s[i + 1] == u'\\' || s[i + 1] == u'"')) {
            aOut.push_back(s[i + 1]);
            i += 2;
            continue;
        }
        aOut.push_back(c);
        ++i;
    }
    return false;
}

// 1 to aMaxDigits hexadecimal digits from s[i].
bool ReadHexNumber(UStringView s, size_t& i, size_t aMaxDigits, uint32_t& aValue) {
    const size_t start = i;
    aValue = 0;
    while (i < s.size() && IsHexDigit(s[i]) && i - start < aMaxDigits) {
        aValue = aValue * 16 + static_cast<uint32_t>(HexValue(s[i]));
        ++i;
    }
    // Fails when a further hex digit follows the permitted ones, so that "123" with a limit of 2
    // is refused and not read as 12. A limit of 8 keeps the value within 32 bits.
    return i > start && (i >= s.size() || !IsHexDigit(s[i]));
}

bool ParseHexList(UStringView s, std::vector<uint8_t>& aData) {
    aData.clear();
    size_t i = 0;
    for (;;) {
        SkipBlanks(s, i);
        // Reached at the start for an empty list, which gives 0 bytes, and after a trailing comma:
        // "01," gives one byte. Two commas in a row fail, as no digit stands between them.
        if (i == s.size()) return true;
        uint32_t byte = 0;
        if (!ReadHexNumber(s, i, 2, byte)) return false;
        aData.push_back(static_cast<uint8_t>(byte));
        SkipBlanks(s, i);
        if (i == s.size()) return true;
        if (s[i] != u',') return false;
        ++i;
    }
}

void AppendAscii(UString& aOut, std::string_view s) {
    for (const char c : s)
        aOut.push_back(static_cast<UChar>(c));
}

// Writes at least aDigits digits, and more when the value needs them: 0xA with 2 gives 0a, 0x10007
// with 1 gives 10007. The digits come out lowest first and are then appended in reverse. aDigits
// must not exceed 8, the size of the buffer.
void AppendLowerHex(UString& aOut, uint32_t aValue, int aDigits) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    UChar buf[8];
    int n = 0;
    do {
        buf[n++] = kDigits[aValue & 0xF];
        aValue >>= 4;
    } while (aValue != 0 || n < aDigits);
    while (n > 0)
        aOut.push_back(buf[--n]);
}

void AppendQuoted(UString& aOut, UStringView s) {
    aOut.push_back(u'"');
    for (const UChar c : s) {
        if (c == u'\\' || c == u'"') aOut.push_back(u'\\');
        aOut.push_back(c);
    }
    aOut.push_back(u'"');
}

// A REG_SZ that survives the way through a quoted text unchanged.
bool Quotable(const std::vector<uint8_t>& aData) {
    if (aData.size() < 2 || aData.size() % 2 != 0) return false;
    const size_t units = aData.size() / 2;
    if (aData[aData.size() - 2] != 0 || aData[aData.size() - 1] != 0) return false;
    for (size_t k = 0; k + 1 < units; ++k) {
        const auto c = static_cast<UChar>(aData[2 * k] | (aData[2 * k + 1] << 8));
        if (c == 0 || c == u'\r' || c == u'\n') return false;
    }
    return true;
}

// Wraps long lists like regedit: at most about 80 characters a line.
void AppendHexList(UString& aOut, const std::vector<uint8_t>& aData, size_t aColumn) {
    for (size_t k = 0; k < aData.size(); ++k) {
        AppendLowerHex(aOut, aData[k], 2);
        if (k + 1 == aData.size()) break;
        aOut.push_back(u',');
        // Each byte takes 3 columns, two digits and a comma. A continued line starts at column 2
        // and passes 76 after 25 bytes (2 + 75 = 77), so it holds 25 of them. No break follows the
        // last byte, since a closing backslash would promise another line.
        aColumn += 3;
        if (aColumn > 76) {
            aOut += u"\\\r\n  ";
            aColumn = 2;
        }
    }
}

void AppendValue(UString& aOut, const TRegTextValue& v) {
    const size_t lineStart = aOut.size();
    if (v.Name.empty())
        aOut.push_back(u'@');
    else
        AppendQuoted(aOut, v.Name);
    aOut.push_back(u'=');
    const TRegValue& value = v.Value;
    // Quoted text and dword are used only where they give back the exact bytes. Everything else
    // falls to a hex list with its type number, so a REG_DWORD of 2 bytes becomes hex(4): and
    // keeps its odd size.
    if (value.Type == rtSz && Quotable(value.Data)) {
        AppendQuoted(aOut, RegBytesString(value.Data));
    } else if (value.Type == rtDword && value.Data.size() == 4) {
        AppendAscii(aOut, "dword:");
        const uint32_t u = value.Data[0] | (value.Data[1] << 8) | (value.Data[2] << 16) |
                           (static_cast<uint32_t>(value.Data[3]) << 24);
        AppendLowerHex(aOut, u, 8);
    } else {
        if (value.Type == rtBinary) {
            AppendAscii(aOut, "hex:");
        } else {
            AppendAscii(aOut, "hex(");
            AppendLowerHex(aOut, value.Type, 1);
            AppendAscii(aOut, "):");
        }
        AppendHexList(aOut, value.Data, aOut.size() - lineStart);
    }
    aOut += u"\r\n";
}

} // namespace

const TRegTextValue* TRegTextKey::FindValue(UStringView aName) const {
    for (const TRegTextValue& v : Values)
        if (SameTextIgnoringCase(v.Name, aName)) return &v;
    return nullptr;
}

// Returns whether anything changed. A value that is replaced keeps the spelling of its stored name
// and its place in the list.
bool TRegTextKey::SetValue(const UString& aName, const TRegValue& aValue) {
    for (TRegTextValue& v : Values) {
        if (!SameTextIgnoringCase(v.Name, aName)) continue;
        if (v.Value == aValue) return false;
        v.Value = aValue;
        return true;
    }
    Values.push_back({aName, aValue});
    return true;
}

bool TRegText::ValidPath(UStringView aPath) {
    if (aPath.empty() || aPath.front() == u'\\' || aPath.back() == u'\\') return false;
    for (size_t i = 0; i < aPath.size(); ++i) {
        const UChar c = aPath[i];
        if (c == 0 || c == u'\r' || c == u'\n') return false;
        // Looking one ahead stays in range because the last character is known not to be a
        // backslash.
        if (c == u'\\' && aPath[i + 1] == u'\\') return false;
    }
    return true;
}

bool TRegText::ValidName(UStringView aName) {
    for (const UChar c : aName)
        if (c == 0 || c == u'\r' || c == u'\n') return false;
    return true;
}

// The pointer goes into fKeys, so adding or deleting a key makes it invalid.
const TRegTextKey* TRegText::FindKey(UStringView aPath) const {
    for (const TRegTextKey& k : fKeys)
        if (SamePath(k.Path, aPath)) return &k;
    return nullptr;
}

TRegTextKey* TRegText::FindKeyMutable(UStringView aPath) {
    return const_cast<TRegTextKey*>(std::as_const(*this).FindKey(aPath));
}

// A key also exists when only a key below it is listed, as a file may leave out the parents.
bool TRegText::KeyExists(UStringView aPath) const {
    for (const TRegTextKey& k : fKeys)
        if (SamePath(k.Path, aPath) || IsBelow(k.Path, aPath)) return true;
    return false;
}

// Returns the existing key or adds it with its missing parents. The new key goes behind the last
// entry at or below its parent, which keeps branches together: with R\A, R\A\X and R\C listed,
// R\A\Y lands before R\C. The pointer holds until the next key is added or deleted.
TRegTextKey* TRegText::CreateKey(UStringView aPath) {
    if (!ValidPath(aPath)) return nullptr;
    if (TRegTextKey* key = FindKeyMutable(aPath)) return key;
    size_t insertAt = fKeys.size();
    const size_t slash = aPath.rfind(u'\\');
    if (slash != UStringView::npos) {
        const UStringView parent = aPath.substr(0, slash);
        // The root has no line of its own.
        if (parent.find(u'\\') != UStringView::npos) CreateKey(parent);
        // The search must come after the parent was created, because that insertion shifts the
        // positions.
        for (size_t i = fKeys.size(); i > 0; --i) {
            if (SamePath(fKeys[i - 1].Path, parent) || IsBelow(fKeys[i - 1].Path, parent)) {
                insertAt = i;
                break;
            }
        }
    }
    const auto it = fKeys.insert(fKeys.begin() + static_cast<std::ptrdiff_t>(insertAt),
                                 TRegTextKey{UString(aPath), {}});
    return &*it;
}

void TRegText::DeleteKey(UStringView aPath) {
    std::erase_if(fKeys, [&](const TRegTextKey& k) {
        return SamePath(k.Path, aPath) || IsBelow(k.Path, aPath);
    });
}

bool TRegText::Parse(std::string_view aBytes) {
    fKeys.clear();
    // An empty file counts as a registry without keys, not as a broken one.
    if (aBytes.empty()) return true;
    UString text;
    if (!DecodeBytes(aBytes, text) || !ParseText(text)) {
        // ParseText may have stored some keys before it met the bad line, so they are dropped.
        fKeys.clear();
        return false;
    }
    return true;
}

bool TRegText::ParseText(const UString& aText) {
    const std::vector<UStringView> lines = SplitLines(aText);
    if (TrimBlanks(lines[0]) != kVersionLine) return false;
    // Index into fKeys; values before the first key line, or after a removal, have no key.
    size_t current = SIZE_MAX;
    for (size_t n = 1; n < lines.size(); ++n) {
        const UStringView line = TrimBlanks(lines[n]);
        if (line.empty() || line.front() == u';') continue;
        if (line.front() == u'[') {
            // The shortest key line has one character between its brackets. This also guarantees
            // that path.front() below has something to look at.
            if (line.back() != u']' || line.size() < 3) return false;
            UStringView path = line.substr(1, line.size() - 2);
            const bool remove = path.front() == u'-';
            if (remove) path.remove_prefix(1);
            if (!ValidPath(path)) return false;
            // A line such as [-R\A] removes the key and all below it that were read so far.
            // Positions in fKeys may have shifted, so current is reset, and a value line straight
            // after it is refused.
            if (remove) {
                DeleteKey(path);
                current = SIZE_MAX;
                continue;
            }
            current = SIZE_MAX;
            // A key listed twice is continued, not added again, so its values merge under the
            // first entry.
            for (size_t k = 0; k < fKeys.size(); ++k)
                if (SamePath(fKeys[k].Path, path)) current = k;
            if (current == SIZE_MAX) {
                fKeys.push_back({UString(path), {}});
                current = fKeys.size() - 1;
            }
            continue;
        }
        if (current == SIZE_MAX) return false;
        UString name;
        size_t i = 0;
        if (line.front() == u'@') {
            i = 1;
        } else if (line.front() == u'"') {
            if (!ReadQuoted(line, i, name)) return false;
        } else {
            return false;
        }
        SkipBlanks(line, i);
        if (i == line.size() || line[i] != u'=') return false;
        ++i;
        SkipBlanks(line, i);
        TRegTextKey& key = fKeys[current];
        // "name"=- deletes a value read earlier; the dash must be the last character of the line.
        if (i < line.size() && line[i] == u'-' && i + 1 == line.size()) {
            std::erase_if(key.Values, [&](const TRegTextValue& v) {
                return SameTextIgnoringCase(v.Name, name);
            });
            continue;
        }
        TRegValue value;
        if (i < line.size() && line[i] == u'"') {
            UString data;
            if (!ReadQuoted(line, i, data) || i != line.size()) return false;
            value = {rtSz, RegStringBytes(data)};
        } else if (StartsWithIgnoringCase(line, i, u"dword:")) {
            i += 6;
            uint32_t u = 0;
            if (!ReadHexNumber(line, i, 8, u) || i != line.size()) return false;
            value = {rtDword,
                     {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                      static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)}};
        } else if (StartsWithIgnoringCase(line, i, u"hex")) {
            i += 3;
            // Plain hex: means REG_BINARY; a number in brackets replaces it, as in hex(2): for
            // REG_EXPAND_SZ.
            value.Type = rtBinary;
            if (i < line.size() && line[i] == u'(') {
                ++i;
                if (!ReadHexNumber(line, i, 8, value.Type)) return false;
                if (i == line.size() || line[i] != u')') return false;
                ++i;
            }
            if (i == line.size() || line[i] != u':') return false;
            ++i;
            UString list(line.substr(i));
            // Joins continued lines into one list and moves n along, so the outer loop doesn't
            // read them again as lines of their own. Trimming removes the indent AppendHexList
            // writes. The list is an owned copy because it grows.
            while (!list.empty() && list.back() == u'\\') {
                list.pop_back();
                // A list goes on in the next line; an empty one or none means the text was cut.
                if (++n == lines.size() || TrimBlanks(lines[n]).empty()) return false;
                list += TrimBlanks(lines[n]);
            }
            if (!ParseHexList(list, value.Data)) return false;
        } else {
            return false;
        }
        // A name that appears twice under a key keeps its last value.
        key.SetValue(name, value);
    }
    return true;
}

// The result holds at least the byte order mark and the version line, and equal keys and values in
// equal order give equal bytes. ChangeFile relies on both when it decides whether to write.
std::string TRegText::Serialize() const {
    UString text(kVersionLine);
    text += u"\r\n\r\n";
    for (const TRegTextKey& key : fKeys) {
        text.push_back(u'[');
        text += key.Path;
        text += u"]\r\n";
        for (const TRegTextValue& v : key.Values)
            AppendValue(text, v);
        text += u"\r\n";
    }
    std::string bytes;
    bytes.reserve(2 + text.size() * 2);
    bytes.push_back(static_cast<char>(0xFF));
    bytes.push_back(static_cast<char>(0xFE));
    // The low byte goes first, matching the FF FE mark, whatever the byte order of the machine.
    for (const UChar c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

} // namespace mirvan
