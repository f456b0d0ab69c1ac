/*
 * Turns the bytes of an ini file into sections with entries in memory and answers lookups from
 * them. Both constructors decode the bytes to text and pass it to Parse, which fills fSections;
 * after that the object doesn't change and the file isn't touched again. The read methods find a
 * section by name and walk its entries in file order, converting the stored text at each call.
 */
#include "settings/QuorvelIniFile.h"

#include <fstream>
#include <iterator>

#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "util/Exception.h"
#include "util/Format.h"

namespace mirvan {

namespace {

UString TrimBlanks(UStringView s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
    return UString(s.substr(b, e - b));
}

} // namespace

UString TQuorvelIniFile::DecodeFileBytes(const std::string& bytes) {
    const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // The mark is cut off before decoding. Left in, it would stand before the "[" of a first
    // section line, which would then not be recognised as one.
    if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) return FromUtf16Bytes(std::string_view(bytes).substr(2), false);
    if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) return FromUtf16Bytes(std::string_view(bytes).substr(2), true);
    if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF)
        return FromUtf8(std::string_view(bytes).substr(3));
    // Has to come before the 8-bit code page, which serves only as the last resort: a lone byte
    // 0xFC, for instance, is not valid UTF-8 and sends the whole file there.
    if (IsValidUtf8(bytes)) return FromUtf8(bytes);
    return TextCodec::Ansi().DecodeRaw(bytes);
}

TQuorvelIniFile::TQuorvelIniFile(const UString& aFileName) : fsFileName(aFileName) {
    if (!FileExists(aFileName)) return;
    std::ifstream in(NativePath(aFileName), std::ios::binary);
    if (!in) return;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Parse(DecodeFileBytes(bytes));
}

TQuorvelIniFile::TQuorvelIniFile(const UString& aFileName, const std::string& aBytes) : fsFileName(aFileName) {
    Parse(DecodeFileBytes(aBytes));
}

void TQuorvelIniFile::Parse(const UString& text) {
    Section* current = nullptr;
    size_t pos = 0;
    // With "<=" a last line without a line break is handled like the others; pos then becomes size
    // + 1 and ends the loop.
    while (pos <= text.size()) {
        size_t end = pos;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r') ++end;
        const UString line = TrimBlanks(UStringView(text).substr(pos, end - pos));
        // CR LF counts as one line end; a single CR or LF ends a line too.
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
            ++end;
        pos = end + 1;

        if (line.empty() || line[0] == u';' || line[0] == u'#') continue;
        if (line[0] == u'[') {
            const size_t close = line.find(u']');
            // Without a closing bracket the name runs to the end of the line; text after the
            // bracket is ignored.
            UString name = TrimBlanks(UStringView(line).substr(1, close == UString::npos ? UString::npos : close - 1));
            fSections.push_back(Section{std::move(name), {}});
            // Taken anew after each push_back, because a growing vector moves its sections and
            // would leave the old pointer dangling.
            current = &fSections.back();
            continue;
        }
        const size_t eq = line.find(u'=');
        // Entries above the first section line have no section to go to and are dropped.
        if (eq == UString::npos || current == nullptr) continue;
        UString key = TrimBlanks(UStringView(line).substr(0, eq));
        UString value = TrimBlanks(UStringView(line).substr(eq + 1));
        // Trimming came first, so blanks inside the quotation marks survive: Substitute=" | "
        // keeps both of its blanks. The length test stops a lone quotation mark from being taken
        // for a pair.
        if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        // Cutting after the marks are removed means they don't count towards the limit.
        if (value.size() > kMaxValueLength) value.resize(kMaxValueLength);
        current->entries.push_back(Entry{std::move(key), std::move(value)});
    }
}

const TQuorvelIniFile::Section* TQuorvelIniFile::FindSection(const UString& aSection) const {
    for (const auto& s : fSections)
        if (SameTextIgnoringCase(s.name, aSection)) return &s;
    return nullptr;
}

// A key that is present with an empty value returns the empty text, not aDefault. Only the first
// section of that name is searched, so a key that stands only in a second one of the same name
// gives aDefault.
UString TQuorvelIniFile::ReadString(const UString& aSection, const UString& aKey,
                                    const UString& aDefault) const {
    if (const Section* s = FindSection(aSection))
        for (const auto& e : s->entries)
            if (SameTextIgnoringCase(e.key, aKey)) return e.value;
    return aDefault;
}

int32_t TQuorvelIniFile::ReadInteger(const UString& aSection, const UString& aKey,
                                     int32_t aDefault) const {
    int32_t v = 0;
    // Text that isn't a number gives aDefault instead of an error.
    return TryStrToInt(ReadString(aSection, aKey, UString()), v) ? v : aDefault;
}

void TQuorvelIniFile::ReadSectionValues(const UString& aSection, std::vector<UString>& aList) const {
    aList.clear();
    if (const Section* s = FindSection(aSection))
        for (const auto& e : s->entries) aList.push_back(e.key + u"=" + e.value);
}

// "41 42" becomes "4142" and then the two characters 0x41 and 0x42, "AB". Only spaces are removed,
// and sDefault goes through the same conversion, so it must be hexadecimal text as well. An odd
// number of digits or a wrong digit raises.
UString TQuorvelIniFile::ReadHexString(const UString& sSection, const UString& sKey,
                                       const UString& sDefault) const {
    UString compact;
    for (UChar c : ReadString(sSection, sKey, sDefault))
        if (c != u' ') compact.push_back(c);
    if (compact.size() % 2 != 0)
        throw Exception(Format(u"Invalid string length %d", {static_cast<int>(compact.size())}));
    UString out;
    for (size_t i = 0; i < compact.size(); i += 2) {
        const int hi = HexValue(compact[i]);
        const int lo = HexValue(compact[i + 1]);
        if (hi < 0 || lo < 0)
            throw EConvertError(Format(u"'$%s' is not a valid integer value", {compact.substr(i, 2)}));
        out.push_back(static_cast<UChar>(hi * 16 + lo));
    }
    return out;
}

} // namespace mirvan
