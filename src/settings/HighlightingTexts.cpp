/*
 * Stores a list of texts in one value, each followed by a semicolon, and reads it back.
 * HighlightingTextsValue keeps a text as it is when splitting returns it unchanged, and escapes it
 * otherwise. ParseHighlightingTexts splits with the same SplitValues and decodes what Unescape
 * accepts, so the two directions have to change together.
 */
#include "settings/HighlightingTexts.h"

#include "util/CommaSeparatedValue.h"

namespace mirvan {

namespace {

// An escaped text is a quoted stretch that starts with this mark, so that no text written
// without escapes reads as one.
const UString kEscapeMark = u"\"\\=";

// A quote becomes \q, so none stands between the mark and the closing quote: a"b gives "\=a\qb".
UString Escape(const UString& aText) {
    UString out = kEscapeMark;
    for (UChar c : aText) {
        if (c == u'\\')
            out += u"\\\\";
        else if (c == u'"')
            out += u"\\q";
        else if (c < 32)
            out += u"\\x" + IntToHex(c, 2);
        else
            out.push_back(c);
    }
    out.push_back(u'"');
    return out;
}

// On false, aText is unchanged. The shortest value accepted is the mark and a closing quote, four
// characters, for an empty text.
bool Unescape(const UString& aValue, UString& aText) {
    if (aValue.size() < kEscapeMark.size() + 1 || aValue.compare(0, kEscapeMark.size(), kEscapeMark) != 0 ||
        aValue.back() != u'"')
        return false;
    UString text;
    for (size_t i = kEscapeMark.size(); i + 1 < aValue.size(); ++i) {
        if (aValue[i] != u'\\') {
            text.push_back(aValue[i]);
            continue;
        }
        // The last character is the closing quote, so a backslash just before it has nothing to
        // escape.
        if (i + 2 >= aValue.size()) return false;
        const UChar c = aValue[++i];
        if (c == u'\\') {
            text.push_back(u'\\');
        } else if (c == u'q') {
            text.push_back(u'"');
        } else if (c == u'x' && i + 3 < aValue.size() && IsHexDigit(aValue[i + 1]) && IsHexDigit(aValue[i + 2])) {
            // For \x09 this is 0 * 16 + 9, a tab.
            text.push_back(static_cast<UChar>(HexValue(aValue[i + 1]) * 16 + HexValue(aValue[i + 2])));
            i += 2;
        } else {
            return false;
        }
    }
    aText = std::move(text);
    return true;
}

std::vector<UString> SplitValues(const UString& aValue) {
    TCommaSeparatedValue csv;
    csv.SetStringLine(aValue);
    std::vector<UString> values;
    for (int i = 0; i < csv.ValueCount(); ++i) values.push_back(csv.GetValueTrimmed(i));
    return values;
}

} // namespace

UString HighlightingTextsValue(const std::vector<UString>& aTexts) {
    UString value;
    for (const UString& text : aTexts) {
        const UString plain = text + u";";
        // A text that itself reads as escaped fails this trial too, or parsing would decode it
        // into another text.
        const auto back = SplitValues(plain);
        UString read;
        // A NUL would end the stored value and every text after it.
        const bool same = back.size() == 1 && !Unescape(back[0], read) && back[0] == text &&
                          text.find(u'\0') == UString::npos;
        value += same ? plain : Escape(text) + u";";
    }
    return value;
}

std::vector<UString> ParseHighlightingTexts(const UString& aValue) {
    std::vector<UString> texts = SplitValues(aValue);
    for (UString& t : texts) {
        UString unescaped;
        if (Unescape(t, unescaped)) t = unescaped;
    }
    return texts;
}

} // namespace mirvan
