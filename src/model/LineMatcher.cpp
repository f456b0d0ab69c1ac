#include "model/LineMatcher.h"

#include <algorithm>

#include "util/ByteSearch.h"

namespace mirvan {

namespace {
bool IsUpperHexDigit(UChar c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); }

bool ContainsChars(UStringView hay, UStringView needle) {
    return needle.size() <= hay.size() && hay.find(needle) != UStringView::npos;
}
} // namespace

TLineMatcher::TLineMatcher(const UString& aText, const TLineModel& aModel)
    : fsText(aText), fModel(aModel), fbEmpty(aText.empty()) {
    if (fbEmpty) return;
    const UString& subst = aModel.Substitute();
    const bool hasSeparator = aText.find(aModel.Separator()) != UString::npos;
    const bool hasSubstituteChar =
        !subst.empty() && std::any_of(aText.begin(), aText.end(), [&](UChar c) {
            return subst.find(c) != UString::npos;
        });
    // Line text holds no line feed, so a text with one cannot occur in it. Found in the line as it
    // stands in the file, a text may hold separators, and the substitute is not looked at.
    // Fields cut by layouts hold no separators: the line as written is what they show.
    const bool inLine = aModel.FindInLine() || aModel.AutoFields();
    fbBytes = (inLine || !hasSeparator) && aModel.Codec().Encode(aText, fsEncoded) &&
              fsEncoded.find('\n') == std::string::npos;
    fbBytesUtf8 = (inLine || !hasSeparator) && TextCodec::Utf8().Encode(aText, fsEncodedUtf8) &&
                  fsEncodedUtf8.find('\n') == std::string::npos;
    fbNeedsLastColumn = !inLine && (hasSeparator || hasSubstituteChar);

    // Past its first character (the file id) a line id holds only upper-case hexadecimal digits.
    fbMayMatchLineId = aText.size() <= 9 && std::all_of(aText.begin() + 1, aText.end(), IsUpperHexDigit);
    fbMayMatchDecimal = aText.size() <= 10 && std::all_of(aText.begin(), aText.end(), [](UChar c) {
                            return c >= u'0' && c <= u'9';
                        });
    // With three columns the line number shares the last column with the text, where a separator
    // digit is shown as the substitute; that column is then searched as a whole.
    if (!inLine && hasSeparator && aModel.ColumnCount() <= 3) fbMayMatchDecimal = false;
    fbMayMatchIds = fbMayMatchLineId || fbMayMatchDecimal || aText.size() == 1;
    if (aModel.AutoFields())
        for (int level = 1; level < kLevelCount; ++level) {
            const std::string_view word = LevelWord(static_cast<ELevel>(level));
            if (ContainsChars(UString(word.begin(), word.end()), fsText)) fiLevelMask |= 1u << level;
        }
}

bool TLineMatcher::MatchesIdColumns(const TLine& aLine) const {
    UChar buf[12];
    if (fsText.size() == 1 && fsText[0] == aLine.FileId()) return true;
    if (fbMayMatchLineId) {
        FormatLineId(aLine.FileId(), aLine.LineNo(), buf);
        if (ContainsChars(UStringView(buf, 9), fsText)) return true;
    }
    if (fbMayMatchDecimal) {
        const int n = FormatDecimal(aLine.LineNo(), buf);
        if (ContainsChars(UStringView(buf, n), fsText)) return true;
    }
    return false;
}

bool TLineMatcher::ContainsBytes(std::string_view text, std::string_view needle) {
    return FindBytes(text.data(), text.size(), needle.data(), needle.size()) != nullptr;
}

bool TLineMatcher::MatchesLastColumn(const TLine& aLine) const {
    const TLineModel& model = fModel.For(aLine.FileId());
    const int32_t count = model.ColumnCount();
    const std::string_view text = aLine.Text();
    // The last column holds more than its own field only when the line has more fields than there
    // are field columns.
    if (count > 3 && model.FieldAt(text, static_cast<uint32_t>(count - 4)).Next >= text.size()) return false;
    return ContainsChars(aLine.GetCol(static_cast<uint32_t>(count - 1), fModel), fsText);
}

} // namespace mirvan
