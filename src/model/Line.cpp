/*
 * Turns a line record into the text of its columns and line ids back into their parts. The shorter
 * GetCol overloads lead to the one with a character limit, which first picks the model for the
 * line's file. It serves the two id columns without touching the text, then cuts fields either by
 * the file's layout or by separators. Bytes are cut before they are decoded, so a long line costs
 * little when few characters are wanted.
 */
#include "model/Line.h"

#include <algorithm>
#include <cstdint>

#include "model/LineMatcher.h"
#include "util/MsgExceptions.h"

namespace mirvan {

namespace {
constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
}

void FormatLineNoHex(uint32_t aLineNo, UChar* out) {
    // Filled from the right, lowest digit first, so leading zeros come by themselves: 0x1A2B gives
    // 00001A2B. No terminator is written.
    for (int i = 7; i >= 0; --i) {
        out[i] = kHexDigits[aLineNo & 0xF];
        aLineNo >>= 4;
    }
}

void FormatLineId(UChar aFileId, uint32_t aLineNo, UChar* out) {
    out[0] = aFileId;
    FormatLineNoHex(aLineNo, out + 1);
}

int FormatDecimal(uint32_t aLineNo, UChar* out) {
    UChar buf[10];
    int n = 0;
    // The body runs once even for 0, which must give "0". Digits come out lowest first (120 as 0,
    // 2, 1) and are reversed below.
    do {
        buf[n++] = static_cast<UChar>(u'0' + aLineNo % 10);
        aLineNo /= 10;
    } while (aLineNo != 0);
    for (int i = 0; i < n; ++i) out[i] = buf[n - 1 - i];
    return n;
}

UString TLine::LineId(UStringView aFileId, int64_t aLineNo) {
    return UString(aFileId) + IntToHex(static_cast<uint32_t>(aLineNo), 8);
}

bool TLine::SplitLineId(const UString& aLineId, UChar& aFileId, int32_t& aLineNo) {
    if (aLineId.size() != 9) return false;
    aFileId = aLineId[0];
    uint32_t v = 0;
    for (size_t i = 1; i < 9; ++i) {
        const int d = HexValue(aLineId[i]);
        // By now aFileId is already set, while aLineNo is still untouched.
        if (d < 0) throw EMsg(0x030100, 0);
        v = v * 16 + static_cast<uint32_t>(d);
    }
    // Numbers from 80000000 up come out negative: FFFFFFFF gives -1.
    aLineNo = static_cast<int32_t>(v);
    return true;
}

UString TLine::LineNoHex() const {
    UChar buf[8];
    FormatLineNoHex(fLineNo, buf);
    return UString(buf, 8);
}

UString TLine::GetCol(uint32_t aIndex) const { return GetCol(aIndex, TLineModel::Current()); }

UString TLine::GetCol(uint32_t aIndex, const TLineModel& aModel) const { return GetCol(aIndex, aModel, SIZE_MAX); }

UString TLine::GetCol(uint32_t aIndex, const TLineModel& aBase, size_t aMaxChars) const {
    // The settings in the form of this line's file's text.
    const TLineModel& model = aBase.For(fFileId);
    const auto count = static_cast<uint32_t>(model.ColumnCount());
    if (aIndex >= count) throw EMsg(0x030200 + aIndex, model.ColumnCount());
    UChar buf[16];
    switch (aIndex) {
    case 0:
        FormatLineId(fFileId, fLineNo, buf);
        return UString(buf, std::min<size_t>(9, aMaxChars));
    case 1:
        return UString(std::min<size_t>(1, aMaxChars), fFileId);
    default:
        break;
    }
    const std::string_view text = Text();
    const TextCodec& codec = model.Codec();
    const bool last = aIndex + 1 == count;

    // At most aMaxChars characters of the bytes; in UTF-8 one character takes up to three bytes.
    const size_t bytesPerChar = codec.SingleByte() ? 1 : 3;
    const auto decode = [&](std::string_view bytes) {
        // Dividing keeps the test from overflowing when aMaxChars is SIZE_MAX. With a limit of 10,
        // 100 bytes of UTF-8 are cut to 30; shorter characters may still decode to more than 10,
        // hence the resize.
        if (bytes.size() / bytesPerChar > aMaxChars) bytes = bytes.substr(0, aMaxChars * bytesPerChar);
        UString chars = codec.Decode(bytes);
        if (chars.size() > aMaxChars) chars.resize(aMaxChars);
        return chars;
    };

    // The text of the last column: its own part, then the rest of the line up to restEnd
    // (beginning with the separators after the own part), every separator shown as the substitute.
    const auto lastColumn = [&](UString head, size_t restFrom, size_t restEnd) {
        if (restFrom >= restEnd) return head;
        const UString& subst = model.Substitute();
        const UChar sepChar = model.Separator();
        UString col = std::move(head);
        col += decode(text.substr(restFrom, restEnd - restFrom));
        if (!subst.empty()) {
            UString replaced;
            replaced.reserve(col.size() + 16);
            for (UChar c : col) {
                if (c == sepChar)
                    replaced += subst;
                else
                    replaced.push_back(c);
                // A substitute of several characters can overshoot the limit here; the final
                // resize trims it.
                if (replaced.size() >= aMaxChars) break;
            }
            col = std::move(replaced);
        }
        if (col.size() > aMaxChars) col.resize(aMaxChars);
        return col;
    };

    if (aIndex >= 3 && model.AutoFields()) {
        // Level, Source or Message by the file's layout.
        TLineFields fields;
        SplitFields(model.Layout(fFileId), text, !codec.SingleByte(), fields, aIndex == 5);
        // The level is shown as its canonical word, not as the file spells it.
        return decode(aIndex == 3 ? LevelWord(fields.level) : aIndex == 4 ? fields.source : fields.message);
    }

    if (aIndex == 2) {
        const int n = FormatDecimal(fLineNo, buf);
        UString decimal(buf, std::min<size_t>(static_cast<size_t>(n), aMaxChars));
        if (!last) return decimal;
        // The whole text follows the number, as if a separator stood between them.
        const size_t from = model.SkipSeparators(text, 0), to = model.TextEnd(text);
        if (from >= to) return decimal;
        decimal.push_back(model.Separator());
        return lastColumn(std::move(decimal), from, to);
    }

    const TLineModel::TField field = model.FieldAt(text, aIndex - 3);
    UString own = decode(text.substr(field.Begin, field.End - field.Begin));
    if (!last) return own;
    return lastColumn(std::move(own), field.End, model.RestEnd(text, field));
}

bool TLine::Find(const UString& aText) const {
    // The matcher is built anew on each call, with default options; to test many lines, keep one
    // TLineMatcher instead.
    return TLineMatcher(aText, TLineModel::Current()).Matches(*this);
}

} // namespace mirvan
