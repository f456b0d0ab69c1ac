// The line table on log files of any bytes, under any column count, separator, substitute,
// column order and sort depth, with rules in any state: the lines are arranged in the order of
// their sort keys, the rules count and hide the lines that contain their texts, and a search
// finds the shown lines that contain the text, as the columns of each line say one by one.

#include <algorithm>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "table/LineSorter.h"
#include "table/LineTable.h"
#include "model/Highlighting.h"
#include "model/LogFileInfo.h"
#include "platform/Collation.h"
#include "settings/IniFileIo.h"
#include "util/Exception.h"

using namespace mirvan;

namespace {

constexpr char16_t kChars[] = u";\t |aA1:\x00E4\x20AC-0";
constexpr UStringView kAlphabet(kChars, std::size(kChars) - 1);

// The sort keys of the table's lines at depth aDepth: the texts of the first columns, then the line id.
TSortKeys SortKeys(const TLineTable& aTable, int aDepth) {
    std::vector<int32_t> ids;
    for (int p = 1; p <= aDepth; ++p) ids.push_back(aTable.Columns()[static_cast<size_t>(p)].IdIndex());
    return TSortKeys(aTable.Model(), ids, aTable.TimeColumnId(), &aTable);
}

// The configuration's escape tag of a character, or the character itself past 0xFF.
std::string Tagged(UChar c) {
    if (c > 0xFF) return ToUtf8(UStringView(&c, 1));
    static const char kHex[] = "0123456789ABCDEF";
    return std::string{'\\', kHex[c >> 4], kHex[c & 15]};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    FuzzedDataProvider input(aData, aSize);
    const int columnCount = input.ConsumeIntegralInRange(2, 7);
    const UChar separator =
        kAlphabet[input.ConsumeIntegralInRange<size_t>(0, kAlphabet.size() - 1)];
    const UString substitute = fuzz::TakeTextFrom(input, 3, u" |-a;");
    const int moves = input.ConsumeIntegralInRange(0, 3);
    std::vector<std::pair<int, int>> moved;
    for (int i = 0; i < moves; ++i)
        moved.emplace_back(input.ConsumeIntegralInRange(0, columnCount),
                           input.ConsumeIntegralInRange(0, columnCount));
    const int depth = input.ConsumeIntegralInRange(0, columnCount + 1);
    const bool filter = input.ConsumeBool();
    const bool merge = input.ConsumeBool(), inLine = input.ConsumeBool();
    std::vector<std::unique_ptr<THighlighting>> rules;
    for (int i = input.ConsumeIntegralInRange(0, 3); i > 0; --i) {
        rules.push_back(std::make_unique<THighlighting>(u"\"r\"", u"0000FF"));
        rules.back()->SetText(fuzz::TakeTextFrom(input, 4, kAlphabet));
        rules.back()->ChangeState(input.ConsumeIntegralInRange(0, 2));
    }
    const UString search = fuzz::TakeTextFrom(input, 4, kAlphabet);
    const std::string first = input.ConsumeRandomLengthString(2000);
    const std::string second = input.ConsumeRemainingBytesAsString();

    const fuzz::ScratchFile& file = fuzz::ScratchFile::Instance();
    const std::string ini = "[LineView]\nColumnCount=" + std::to_string(columnCount) +
                            "\nSeparator=" + Tagged(separator) + "\nSeparatorSubstitute=\"" +
                            ToUtf8(substitute) + "\"\nMergeSeparators=" + (merge ? "1" : "0") +
                            "\nFindInLine=" + (inLine ? "1" : "0") + "\n";
    file.Write(ini.data(), ini.size());
    TIniFileIo configuration;
    configuration.Load(file.UPath());
    TLineTypeList types(std::vector<UString>{});
    TLineTable table(configuration);
    FUZZ_CHECK(table.GetColCount() == std::max(columnCount + 1, 3));
    FUZZ_CHECK(table.Model().Separator() == separator);
    FUZZ_CHECK(table.Model().MergeSeparators() == merge && table.Model().FindInLine() == inLine);

    // Two files, as the user adds them; each is read from the scratch file in its turn.
    std::vector<std::unique_ptr<TLogFileInfo>> files;
    for (const std::string* bytes : {&first, &second}) {
        file.Write(bytes->data(), bytes->size());
        files.push_back(std::make_unique<TLogFileInfo>(types));
        files.back()->SetFileId(static_cast<UChar>(u'A' + files.size() - 1));
        files.back()->SetFileName(file.UPath());
        table.LoadFile(*files.back());
    }
    for (const auto& [from, to] : moved)
        table.MoveColumn(from, to);
    table.Complete();
    table.SetSortColCount(depth);
    const size_t total = table.LineCount();
    FUZZ_CHECK(total == static_cast<size_t>(files[0]->LineCount() + files[1]->LineCount()));
    FUZZ_CHECK(table.VisibleLines() == total);

    // The rules as the main window hands them over: counters reset, states settled.
    std::vector<THighlighting*> list;
    for (auto& rule : rules) list.push_back(rule.get());
    bool sort = true;
    const std::vector<THighlighting*> active = SettleRules(list, sort);
    table.SetFilterMode(filter);
    table.UpdateHighlighting(active, true);

    const TLineModel& model = table.Model();
    std::vector<int32_t> counts(active.size(), 0);
    size_t shown = 0;
    for (size_t i = 0; i < total; ++i) {
        const TLine& line = table.Entry(i);
        const THighlighting* firstRule = nullptr;
        bool letThrough = false;
        for (size_t r = 0; r < active.size(); ++r) {
            if (!fuzz::InSomeColumn(line, active[r]->Text(), model)) continue;
            ++counts[r];
            if (firstRule == nullptr) firstRule = active[r];
            if (active[r]->State() < esHide) letThrough = true;
        }
        FUZZ_CHECK(line.Highlighting() == firstRule);
        FUZZ_CHECK(line.Filtered() == letThrough);
        const bool isShown =
            filter ? letThrough : firstRule == nullptr || firstRule->State() != esHidden;
        // The shown lines come first.
        FUZZ_CHECK(isShown == (i < table.VisibleLines()));
        shown += isShown;
    }
    FUZZ_CHECK(shown == table.VisibleLines());
    for (size_t r = 0; r < active.size(); ++r)
        FUZZ_CHECK(active[r]->Counter() == counts[r]);

    // The shown lines stand in the order of their keys.
    const int keyDepth = std::min(depth, table.GetColCount() - 1);
    const TCollator& collator = TCollator::User();
    const TSortKeys keys = SortKeys(table, keyDepth);
    for (size_t i = 0; i + 1 < table.VisibleLines(); ++i)
        FUZZ_CHECK(CompareKeyTexts(collator, keys.KeyText(table.Entry(i)), keys.KeyText(table.Entry(i + 1))) <= 0);

    std::vector<TLine*> hits;
    table.Search(search, hits);
    size_t next = 0;
    for (size_t i = 0; i < table.VisibleLines(); ++i) {
        if (!fuzz::InSomeColumn(table.Entry(i), search, model)) continue;
        FUZZ_CHECK(next < hits.size() && hits[next] == &table.Entry(i));
        ++next;
    }
    FUZZ_CHECK(next == hits.size());

    table.DeleteFile(u'A');
    FUZZ_CHECK(table.LineCount() == static_cast<size_t>(files[1]->LineCount()));
    return 0;
}
