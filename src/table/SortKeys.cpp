// Sort keys: the texts of a line's sort columns and its line id, compared column by column by
// the collation, and the walk over their collation weights that the fast sorts use.
#include "table/LineSorter.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "table/SortInternals.h"

namespace mirvan {

TSortKeys::TSortKeys(const TLineModel& aModel, std::vector<int32_t> aColumnIds, int32_t aTimeId,
                     const ILineTimes* aTimes)
    : fModel(aModel), fColumnIds(std::move(aColumnIds)), fiTimeId(aTimes ? aTimeId : -1), fTimes(aTimes) {}

TKeyText TSortKeys::KeyText(const TLine& aLine) const {
    TKeyText key;
    UString& text = key.fText;
    const size_t count = fColumnIds.size() + 1;
    text.assign(1 + 2 * count, u'\0');
    text[0] = static_cast<UChar>(count);
    // Appends the next column's text and notes its length.
    size_t column = 0;
    const auto add = [&](UStringView aText) {
        const auto size = static_cast<uint32_t>(aText.size());
        text[1 + 2 * column] = static_cast<UChar>(size >> 16);
        text[2 + 2 * column] = static_cast<UChar>(size & 0xFFFF);
        text += aText;
        ++column;
    };
    for (int32_t id : fColumnIds) {
        if (id == fiTimeId) {
            // A line without a time has the key of the time 0: it sorts before all others.
            UChar time[kTimeTextLength];
            FormatTime(fTimes->TimeOf(aLine), time);
            add(UStringView(time, kTimeTextLength));
            continue;
        }
        if (id == 3 && fModel.AutoFields()) {
            // Levels order by severity.
            const std::string_view rank = LevelSortText(LevelOfLine(aLine, fModel));
            add(UString(rank.begin(), rank.end()));
            continue;
        }
        add(id == 2 ? aLine.LineNoHex() : aLine.GetCol(static_cast<uint32_t>(id), fModel));
    }
    add(aLine.GetCol(0, fModel));
    return key;
}

UStringView TKeyText::Column(size_t aIndex) const {
    const size_t count = ColumnCount();
    const auto size = [this](size_t i) { return (size_t{fText[1 + 2 * i]} << 16) | fText[2 + 2 * i]; };
    size_t at = 1 + 2 * count;
    for (size_t i = 0; i < aIndex; ++i) at += size(i);
    return UStringView(fText).substr(at, size(aIndex));
}

UString TKeyText::Joined(UStringView aBetween) const {
    UString out;
    for (size_t i = 0; i < ColumnCount(); ++i) {
        if (i > 0) out += aBetween;
        out += Column(i);
    }
    return out;
}

int CompareKeyTexts(const TCollator& aCollator, const TKeyText& a, const TKeyText& b) {
    const size_t n = std::min(a.ColumnCount(), b.ColumnCount());
    for (const bool primary : {true, false}) {
        for (size_t i = 0; i < n; ++i) {
            const UStringView x = a.Column(i), y = b.Column(i);
            if (const int c = primary ? aCollator.ComparePrimary(x, y) : aCollator.Compare(x, y); c != 0) return c;
        }
    }
    return a.ColumnCount() < b.ColumnCount() ? -1 : a.ColumnCount() > b.ColumnCount() ? 1 : 0;
}

std::string_view TSortKeys::FieldBytes(const TLine& aLine, int32_t aId) const {
    // The same stretch of the text that ForEachKeyChar weighs.
    const TLineModel& model = fModel.For(aLine.FileId());
    if (model.AutoFields()) {
        // The level's severity text; the source as it stands in the line; for a message the
        // layout builds (JSON, logfmt), the whole line.
        if (aId == 3) return LevelSortText(LevelOfLine(aLine, model));
        const TLogLayout& layout = model.Layout(aLine.FileId());
        const std::string_view text = aLine.Text();
        if (aId == 5 && IsKeyed(layout.kind)) return text;
        TLineFields fields;
        SplitFields(layout, text, !model.Codec().SingleByte(), fields, false);
        return aId == 4 ? fields.source : fields.message;
    }
    const auto count = static_cast<uint32_t>(model.ColumnCount());
    const bool last = static_cast<uint32_t>(aId) + 1 == count;
    if (model.QuickSeparator() && !last) {
        const char sepByte = model.SeparatorBytes()[0];
        const char* from = model.FieldStart(aLine.TextStart(), static_cast<uint32_t>(aId - 3));
        if (from == nullptr) return {};
        const char* q = from;
        while (*q != sepByte && *q != '\n') ++q;
        return {from, static_cast<size_t>(q - from)};
    }
    const std::string_view text = aLine.Text();
    const TLineModel::TField field = model.FieldAt(text, static_cast<uint32_t>(aId - 3));
    if (field.Begin >= text.size()) return {};
    return text.substr(field.Begin, (last ? model.RestEnd(text, field) : field.End) - field.Begin);
}

bool HexDigitsWeighInOrder(const TCollationWeights& aWeights) {
    unsigned previous = 0;
    for (const UChar c : std::u16string_view(u"0123456789ABCDEF")) {
        const TCollationWeights::Entry* e = aWeights.ForChar(c);
        if (e == nullptr || e->whole || e->primaryCount != 1 || e->primary[0] <= previous) return false;
        previous = e->primary[0];
    }
    return true;
}

UString KeyExtraChars(const TLineModel& aModel, const std::vector<UChar>& aFileIds) {
    UString extra = u"0123456789ABCDEF";
    extra += aModel.Substitute();
    extra.push_back(aModel.Separator());
    for (UChar id : aFileIds) extra.push_back(id);
    std::sort(extra.begin(), extra.end());
    extra.erase(std::unique(extra.begin(), extra.end()), extra.end());
    return extra;
}

} // namespace mirvan
