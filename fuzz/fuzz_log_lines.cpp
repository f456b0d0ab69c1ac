// A log file of any bytes, read and divided into lines as the line table does, under any
// separator, column count and substitute. The lines must be those a plain reading of the rules
// gives, every column must be producible, and a search must find a text exactly when one of the
// line's columns contains it.

#include <algorithm>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "table/FileText.h"
#include "model/Line.h"
#include "model/LineMatcher.h"
#include "model/LineModel.h"
#include "model/LogFileInfo.h"
#include "platform/CodePage.h"
#include "util/MsgExceptions.h"

using namespace mirvan;

namespace {

// The lines of the bytes by the reading rules, the slow and obvious way.
std::vector<std::string> PlainLines(std::string bytes, bool aComplete) {
    bytes = bytes.substr(0, bytes.find('\x1A'));
    if (!aComplete)
        bytes.resize(bytes.rfind('\n') == std::string::npos ? 0 : bytes.rfind('\n') + 1);
    std::vector<std::string> lines;
    if (bytes.empty()) return lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        std::erase(line, '\r');
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    FuzzedDataProvider input(aData, aSize);
    // Few separators and characters, so that fields, substitutes and hits occur.
    static constexpr char16_t kChars[] = u";\t |aA1:\x00E4\x20AC\r\n-0";
    const UStringView alphabet(kChars, std::size(kChars) - 1);
    const int32_t columns = input.ConsumeIntegralInRange<int32_t>(3, 9);
    const UChar separator =
        input.ConsumeBool() ? alphabet[input.ConsumeIntegralInRange<size_t>(0, alphabet.size() - 1)]
                            : static_cast<UChar>(input.ConsumeIntegral<uint16_t>());
    const UString substitute = fuzz::TakeTextFrom(input, 3, alphabet);
    const bool complete = input.ConsumeBool();
    const bool large = input.ConsumeIntegral<uint8_t>() == 0x4C;
    const size_t cut = input.ConsumeIntegralInRange<size_t>(0, 40);
    const bool throughFile = input.ConsumeBool();
    const bool merge = input.ConsumeBool(), inLine = input.ConsumeBool();
    std::vector<UString> searches;
    for (int i = input.ConsumeIntegralInRange(0, 3); i > 0; --i)
        searches.push_back(fuzz::TakeTextFrom(input, 6, alphabet));
    std::vector<UString> typeEntries;
    for (int i = input.ConsumeIntegralInRange(0, 2); i > 0; --i)
        typeEntries.push_back(u"T" + IntToStr(i) + u"=" + fuzz::TakeTextFrom(input, 3, u"aA1;\\"));
    std::string bytes = input.ConsumeRemainingBytesAsString();
    // Now and then a text that is divided among the cores.
    if (large && !bytes.empty())
        while (bytes.size() < (size_t{1} << 20) + 17)
            bytes += bytes;

    giColumnCount = columns;
    gcSeparator = separator;
    gsSeparatorSubstitute = substitute;
    gbMergeSeparators = merge;
    gbFindInLine = inLine;
    const TLineModel& model = TLineModel::Current();
    FUZZ_CHECK(model.ColumnCount() == columns && model.Separator() == separator &&
               model.Substitute() == substitute && model.MergeSeparators() == merge &&
               model.FindInLine() == inLine);

    if (throughFile) {
        // Reading takes a buffer of a megabyte more than the file: only every other input.
        const fuzz::ScratchFile& file = fuzz::ScratchFile::Instance();
        file.Write(bytes.data(), bytes.size());
        const TReadResult read = ReadWholeFile(file.UPath());
        // Text is read as it is; only what begins with a compression's mark may fail.
        if (read.compression == TCompression::None) {
            FUZZ_CHECK(read.error.empty() && read.data);
            FUZZ_CHECK(read.size == bytes.size() &&
                       std::memcmp(read.data.get(), bytes.data(), bytes.size()) == 0);
        }
    }
    // The exact size, so that the sanitizer sees any access past the text and its line end.
    std::unique_ptr<char[]> text(new char[bytes.size() + 1]);
    std::memcpy(text.get(), bytes.data(), bytes.size());
    size_t size = bytes.size();

    std::unique_ptr<TLineTypeList> types;
    try {
        types = std::make_unique<TLineTypeList>(typeEntries);
    } catch (const Exception&) {
        types = std::make_unique<TLineTypeList>(std::vector<UString>{});
    }
    const TSplitResult split = SplitLines(text.get(), size, u'A', complete, types.get());
    const std::vector<std::string> expected = PlainLines(bytes, complete);
    FUZZ_CHECK(split.lines.size() == expected.size());
    FUZZ_CHECK(static_cast<int>(split.lineTypeCounts.size()) == types->NumberOfLineTypes());

    std::vector<uint32_t> typeCounts(split.lineTypeCounts.size(), 0);
    for (size_t i = 0; i < split.lines.size(); ++i) {
        const TLine& line = split.lines[i];
        FUZZ_CHECK(line.LineNo() == i + 1 && line.FileId() == u'A');
        FUZZ_CHECK(line.Text() == expected[i]);
        const UString decoded = TextCodec::Ansi().Decode(line.Text());
        for (int t = 0; t < types->NumberOfLineTypes(); ++t) {
            const UString& criterion = types->GetLineType(t).Criterion();
            if (!criterion.empty() && decoded.find(criterion) != UString::npos) {
                FUZZ_CHECK(types->MatchBytes(line.Text()) == t);
                ++typeCounts[static_cast<size_t>(t)];
                break;
            }
            if (t + 1 == types->NumberOfLineTypes())
                FUZZ_CHECK(types->MatchBytes(line.Text()) == -1);
        }
        // Of a text made large, the first lines stand for the rest.
        if (large && i > 2) continue;
        for (int32_t c = 0; c < columns; ++c) {
            const UString whole = line.GetCol(static_cast<uint32_t>(c), model);
            FUZZ_CHECK(line.GetCol(static_cast<uint32_t>(c), model, cut) == whole.substr(0, cut));
        }
        try {
            (void)line.GetCol(static_cast<uint32_t>(columns), model);
            FUZZ_CHECK(false);
        } catch (const EMsg&) {
        }
        for (const UString& s : searches) {
            const bool expectedHit = fuzz::InSomeColumn(line, s, model);
            FUZZ_CHECK(TLineMatcher(s, model).Matches(line) == expectedHit);
            FUZZ_CHECK(line.Find(s) == expectedHit);
        }
    }
    FUZZ_CHECK(typeCounts == split.lineTypeCounts);
    return 0;
}
