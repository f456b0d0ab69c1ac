#include "model/LogLayout.h"

#include "model/LayoutParts.h"

namespace mirvan {

using namespace layouts;

namespace {

// The layouts, each described once: its name, whether its time and level stand under keys
// (JSON, logfmt: such a line is parsed whole for either), and its reader. A file takes the
// layout most of its first lines fit; of equals, the one that comes first here.
struct TLayoutEntry {
    ELayout kind;
    std::string_view name;
    bool keyed;
    TSplit split;
};
constexpr TLayoutEntry kLayouts[] = {
    {ELayout::Json, "json", true, SplitJson},
    {ELayout::Logfmt, "logfmt", true, SplitLogfmt},
    {ELayout::Syslog5424, "syslog5424", false, Split5424},
    {ELayout::Access, "access", false, SplitAccess},
    {ELayout::Logcat, "logcat", false, SplitLogcat},
    {ELayout::Glog, "glog", false, SplitGlog},
    {ELayout::Syslog, "syslog", false, SplitSyslog},
    {ELayout::Pipe, "pipe", false, SplitPipe},
    {ELayout::Leveled, "leveled", false, SplitLeveled},
};
constexpr TLayoutEntry kNoLayout{ELayout::None, "none", false, nullptr};

const TLayoutEntry& EntryOf(ELayout aKind) {
    for (const TLayoutEntry& entry : kLayouts)
        if (entry.kind == aKind) return entry;
    return kNoLayout;
}

// With aLevelOnly, f's level is right and the result is, the other fields may be left unset.
bool Split(const TLogLayout& aLayout, ELayout aKind, Sv s, bool aUtf8, TLineFields& f, bool aWantMessage,
           const TStampPlace* aKnown = nullptr, bool aLevelOnly = false) {
    const TLayoutEntry& entry = EntryOf(aKind);
    return entry.split != nullptr && entry.split(aLayout, s, aUtf8, f, aWantMessage, aKnown, aLevelOnly);
}

} // namespace

std::string_view LayoutName(ELayout aKind) { return EntryOf(aKind).name; }

bool IsKeyed(ELayout aKind) { return EntryOf(aKind).keyed; }

void SplitFields(const TLogLayout& aLayout, std::string_view aLine, bool aUtf8, TLineFields& aFields,
                 bool aWantMessage) {
    aFields.level = ELevel::None;
    aFields.source = {};
    aFields.message = {};
    aFields.fits = false;
    TLineFields& f = aFields;
    if (Split(aLayout, aLayout.kind, aLine, aUtf8, f, aWantMessage)) return;
    f.level = ELevel::None;
    f.source = {};
    f.message = aLine;
    f.fits = false;
}

ELevel LineLevel(const TLogLayout& aLayout, std::string_view aLine) {
    if (aLayout.kind == ELayout::None) return ELevel::None;
    thread_local TLineFields fields;
    fields.level = ELevel::None;
    fields.source = {};
    fields.message = {};
    return Split(aLayout, aLayout.kind, aLine, true, fields, false, nullptr, true) ? fields.level : ELevel::None;
}

ELevel LineLevel(const TLogLayout& aLayout, std::string_view aLine, const TStampPlace& aStamp) {
    if (aLayout.kind == ELayout::None) return ELevel::None;
    thread_local TLineFields fields;
    fields.level = ELevel::None;
    fields.source = {};
    fields.message = {};
    return Split(aLayout, aLayout.kind, aLine, true, fields, false, &aStamp, true) ? fields.level : ELevel::None;
}

TLogLayout DecideLayout(std::string_view aText, size_t aLines) {
    // The sample: the first non-empty lines.
    std::vector<Sv> lines;
    for (size_t pos = 0; pos < aText.size() && lines.size() < aLines;) {
        size_t end = aText.find('\n', pos);
        if (end == npos) end = aText.size();
        Sv line = aText.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!Trim(line).empty()) lines.push_back(line);
        pos = end + 1;
    }
    TLogLayout layout;
    // Where the stamps stand: the family and offset most stamped lines share.
    struct Place {
        ETimeFamily family;
        size_t offset;
        size_t count;
    };
    std::vector<Place> places;
    for (const Sv line : lines) {
        const Span stamp = FindStamp(ETimeFamily::None, 0, line);
        if (!stamp.Found()) continue;
        ETimeFamily family = ETimeFamily::None;
        for (const ETimeFamily f : kStampFamilies)
            if (StampLength(f, line, stamp.begin) == stamp.end - stamp.begin) {
                family = f;
                break;
            }
        const auto same = std::find_if(places.begin(), places.end(),
                                       [&](const Place& p) { return p.family == family && p.offset == stamp.begin; });
        if (same != places.end()) ++same->count;
        else places.push_back({family, stamp.begin, 1});
    }
    if (!places.empty()) {
        const Place* best = &places[0];
        for (const Place& p : places)
            if (p.count > best->count) best = &p;
        layout.family = best->family;
        layout.offset = static_cast<uint8_t>(std::min<size_t>(best->offset, 255));
    }
    // The layout most lines fit; of equals, the first of the table (the more particular).
    size_t bestCount = 0;
    TLineFields fields;
    for (const TLayoutEntry& entry : kLayouts) {
        const ELayout kind = entry.kind;
        TLogLayout candidate = layout;
        candidate.kind = kind;
        size_t count = 0;
        for (const Sv line : lines) {
            fields = TLineFields();
            if (Split(candidate, kind, line, true, fields, false, nullptr, true)) ++count;
        }
        if (count > bestCount) {
            bestCount = count;
            layout.kind = kind;
        }
    }
    return layout;
}

} // namespace mirvan
