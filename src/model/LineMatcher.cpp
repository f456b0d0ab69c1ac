#include "model/LineMatcher.h"

#include <algorithm>

#include "util/ByteSearch.h"

namespace mirvan {

namespace {
UChar FoldChar(UChar c) { return c >= u'A' && c <= u'Z' ? static_cast<UChar>(c + 32) : c; }

UString Folded(UStringView s) {
    UString out(s);
    for (UChar& c : out) c = FoldChar(c);
    return out;
}

bool IsHexDigitOfCase(UChar c, bool aAnyCase) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (aAnyCase && c >= u'a' && c <= u'f');
}

std::string DecimalText(uint32_t aValue) { return std::to_string(aValue); }
} // namespace

TLineMatcher::TLineMatcher(const UString& aText, const TLineModel& aModel, TMatchOptions aOptions)
    : fsText(aText), fModel(aModel), fPattern(aText, aOptions, aModel.Codec()), fbEmpty(aText.empty()) {
    if (fbEmpty) return;
    // Fields cut by layouts hold no separators: the line as written is what they show.
    const bool inLine = aModel.FindInLine() || aModel.AutoFields();
    fbInLine = inLine;
    const TTextPattern::EKind kind = fPattern.Kind();
    if (aModel.AutoFields() && kind != TTextPattern::EKind::Invalid) {
        const bool foldedText = kind == TTextPattern::EKind::FoldedBytes;
        const UString text = foldedText ? Folded(aText) : aText;
        for (int level = 1; level < kLevelCount; ++level) {
            const std::string_view word = LevelWord(static_cast<ELevel>(level));
            // A level word is ASCII: the same bytes in either form.
            const UString chars(word.begin(), word.end());
            const bool holds = kind == TTextPattern::EKind::Engine
                                   ? fPattern.Contains(word, true)
                                   : (foldedText ? Folded(chars) : chars).find(text) != UString::npos;
            if (holds) fiLevelMask |= 1u << level;
        }
    }
    if (kind == TTextPattern::EKind::Engine || kind == TTextPattern::EKind::Invalid) {
        fbEngine = true;
        if (kind == TTextPattern::EKind::Invalid) return;
        for (int c = 0; c < 128; ++c) {
            const char id = static_cast<char>(c);
            fIdMatches[static_cast<size_t>(c)] = fPattern.Contains(std::string_view(&id, 1), true);
        }
        // Digits alone hold a match only where they hold a needle of every cover: a cover without
        // a needle of digits rules the line number column out.
        const TTextPattern::TPrefilter& filter = fPattern.Prefilter(true);
        for (unsigned cover : filter.Covers) {
            bool digitsOnly = false;
            for (size_t k = 0; k < filter.Needles.size(); ++k) {
                const std::string& bytes = filter.Needles[k].Bytes;
                if (((cover >> k) & 1) != 0 && std::all_of(bytes.begin(), bytes.end(), [](char c) {
                        return c >= '0' && c <= '9';
                    }))
                    digitsOnly = true;
            }
            if (!digitsOnly) fbEngineMayMatchDecimal = false;
        }
        // Found in a line's text, a pattern without anchors is found in one of its columns only
        // where the line is then looked at column by column.
        const bool scan = fPattern.ScansText() && (inLine || fPattern.Unanchored());
        fbBytes = scan && fPattern.Possible(false);
        fbBytesUtf8 = scan && fPattern.Possible(true);
        return;
    }
    const bool folded = kind == TTextPattern::EKind::FoldedBytes;
    fsFolded = folded ? Folded(aText) : aText;
    const UString& subst = aModel.Substitute();
    const bool hasSeparator = aText.find(aModel.Separator()) != UString::npos;
    const bool hasSubstituteChar =
        !subst.empty() && std::any_of(aText.begin(), aText.end(), [&](UChar c) {
            return subst.find(c) != UString::npos;
        });
    // Line text holds no line feed, so a text with one cannot occur in it. Found in the line as it
    // stands in the file, a text may hold separators, and the substitute is not looked at.
    fbBytes = (inLine || !hasSeparator) && fPattern.Possible(false);
    fbBytesUtf8 = (inLine || !hasSeparator) && fPattern.Possible(true);
    fbNeedsLastColumn = !inLine && (hasSeparator || hasSubstituteChar);

    // Past its first character (the file id) a line id holds only upper-case hexadecimal digits.
    fbMayMatchLineId = aText.size() <= 9 && std::all_of(aText.begin() + 1, aText.end(), [&](UChar c) {
                           return IsHexDigitOfCase(c, folded);
                       });
    fbMayMatchDecimal = aText.size() <= 10 && std::all_of(aText.begin(), aText.end(), [](UChar c) {
                            return c >= u'0' && c <= u'9';
                        });
    // With three columns the line number shares the last column with the text, where a separator
    // digit is shown as the substitute; that column is then searched as a whole.
    if (!inLine && hasSeparator && aModel.ColumnCount() <= 3) fbMayMatchDecimal = false;
    fbMayMatchIds = fbMayMatchLineId || fbMayMatchDecimal || aText.size() == 1;
}

bool TLineMatcher::ContainsChars(UStringView aHay) const {
    if (fsText.size() > aHay.size()) return false;
    if (fPattern.Kind() == TTextPattern::EKind::FoldedBytes) return Folded(aHay).find(fsFolded) != UString::npos;
    return aHay.find(fsText) != UStringView::npos;
}

bool TLineMatcher::MatchesIdColumns(const TLine& aLine) const {
    UChar buf[12];
    if (fsText.size() == 1) {
        const bool folded = fPattern.Kind() == TTextPattern::EKind::FoldedBytes;
        if (folded ? FoldChar(aLine.FileId()) == fsFolded[0] : aLine.FileId() == fsText[0]) return true;
    }
    if (fbMayMatchLineId) {
        FormatLineId(aLine.FileId(), aLine.LineNo(), buf);
        if (ContainsChars(UStringView(buf, 9))) return true;
    }
    if (fbMayMatchDecimal) {
        const int n = FormatDecimal(aLine.LineNo(), buf);
        if (ContainsChars(UStringView(buf, static_cast<size_t>(n)))) return true;
    }
    return false;
}

bool TLineMatcher::MatchesByEngine(const TLine& aLine) const {
    if (Invalid()) return false;
    if (fbInLine) return fPattern.Contains(aLine.Text(), fModel.IsUtf8File(aLine.FileId()));
    TLineFacts facts;
    return MatchesColumns(aLine, facts);
}

bool TLineMatcher::MatchesBesideFields(const TLine& aLine, TLineFacts& aFacts) const {
    const TLineModel& model = fModel.For(aLine.FileId());
    const int32_t count = model.ColumnCount();
    const UChar id = aLine.FileId();
    if (id < 128 ? fIdMatches[id] : fPattern.Contains(ToUtf8(UStringView(&id, 1)), true)) return true;
    if (count > 3 && fbEngineMayMatchDecimal && fPattern.Contains(DecimalText(aLine.LineNo()), true)) return true;
    const std::string_view text = aLine.Text();
    // The last column as shown, where it holds more than its own field.
    if (count > 3) {
        if (aFacts.LastColumnWider < 0)
            aFacts.LastColumnWider = model.FieldAt(text, static_cast<uint32_t>(count - 4)).Next < text.size() ? 1 : 0;
        if (aFacts.LastColumnWider == 0) return false;
    }
    return fPattern.Contains(ToUtf8(aLine.GetCol(static_cast<uint32_t>(count - 1), fModel)), true);
}

bool TLineMatcher::MatchesColumns(const TLine& aLine, TLineFacts& aFacts) const {
    if (MatchesBesideFields(aLine, aFacts)) return true;
    const bool utf8 = fModel.IsUtf8File(aLine.FileId());
    const TLineModel& model = fModel.For(aLine.FileId());
    const int32_t count = model.ColumnCount();
    const std::string_view text = aLine.Text();
    for (int32_t k = 3; k < count; ++k) {
        const TLineModel::TField field = model.FieldAt(text, static_cast<uint32_t>(k - 3));
        // A last column with more than its own field was looked at as shown.
        if (k + 1 == count && field.Next < text.size()) break;
        if (fPattern.Contains(text.substr(field.Begin, field.End - field.Begin), utf8)) return true;
        if (field.Next >= text.size()) {
            // The columns after the line's last field are empty.
            return k + 1 < count && fPattern.Contains(std::string_view(), utf8);
        }
    }
    return false;
}

bool TLineMatcher::MatchesLastColumn(const TLine& aLine) const {
    const TLineModel& model = fModel.For(aLine.FileId());
    const int32_t count = model.ColumnCount();
    const std::string_view text = aLine.Text();
    // The last column holds more than its own field only when the line has more fields than there
    // are field columns.
    if (count > 3 && model.FieldAt(text, static_cast<uint32_t>(count - 4)).Next >= text.size()) return false;
    return ContainsChars(aLine.GetCol(static_cast<uint32_t>(count - 1), fModel));
}

} // namespace mirvan
