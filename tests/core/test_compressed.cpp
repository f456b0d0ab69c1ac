// Compressed log files (gzip, bzip2, xz, zstd) read as their text: one stream and several, empty,
// truncated and corrupt data, the bound on the text's size, and the table's view of them (line
// numbers, encoding, no reading on). The compressed fixtures are made with the formats' own
// programs.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/LogFileInfo.h"
#include "settings/IniFileIo.h"
#include "support/TableFixture.h"
#include "support/TestUtil.h"
#include "files/CompressedText.h"
#include "table/FileText.h"
#include "table/LineTable.h"
#include "table/LogFile.h"
#include "util/ByteScan.h"
#include "util/Exception.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mirvan;

namespace {

struct TFormat {
    TCompression kind;
    const char* program;  // compresses its standard input to its standard output
    const char* suffix;
    bool zlib = false;    // gzip decoded by zlib, where the build has a faster decoder beside it
    bool named = false;   // the program is given the file's name (zstd then records the text's length)
};
const TFormat kFormats[] = {
    {TCompression::Gzip, "gzip -c", ".gz"},
    {TCompression::Bzip2, "bzip2 -1 -c", ".bz2"},
    {TCompression::Xz, "xz -c", ".xz"},
    {TCompression::Zstd, "zstd -q -c", ".zst"},
    {TCompression::Gzip, "gzip -c", ".gz", true},
    {TCompression::Zstd, "zstd -q -c", ".zst", false, true},
};

std::string Compressed(const test::TempDir& aDir, const TFormat& aFormat, const std::string& aText) {
    const std::string plain = aDir.Write("plain.txt", aText);
    const std::string packed = aDir.File("packed");
    const std::string command =
        std::string(aFormat.program) + (aFormat.named ? " '" : " < '") + plain + "' > '" + packed + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
    return test::ReadAll(packed);
}

// Numbered lines that do not compress to almost nothing.
std::string Lines(int aCount) {
    std::string text;
    uint32_t x = 12345;
    for (int i = 1; i <= aCount; ++i) {
        x = x * 1103515245u + 12345u;
        text += std::to_string(i) + ";" + std::to_string(x) + ";" + std::to_string(x % 977) + "\n";
    }
    return text;
}

std::string Text(const TReadResult& r) { return r.data ? std::string(r.data.get(), r.size) : std::string(); }

class CompressedFiles : public ::testing::TestWithParam<TFormat> {
protected:
    void SetUp() override { DecodeGzipWithZlib(GetParam().zlib); }
    void TearDown() override { DecodeGzipWithZlib(false); }
    test::TempDir dir;
    TReadResult Read(const std::string& aName, const std::string& aBytes) {
        return ReadWholeFile(FromUtf8(dir.Write(aName, aBytes)));
    }
};

} // namespace

TEST(Compression, ToldByTheFirstBytes) {
    const struct {
        std::string start;
        TCompression kind;
    } cases[] = {
        {"\x1F\x8B\x08\x00", TCompression::Gzip},  {"\x1F\x8B", TCompression::None},
        {"\x1F\x8B\x07", TCompression::None},      {"BZh91AY&SY", TCompression::Bzip2},
        {"BZh9\x17\x72\x45\x38\x50\x90", TCompression::Bzip2},
        {"BZh10:01;INFO;start", TCompression::None}, {"BZh91AY", TCompression::None},
        {"BZh01AY&SY", TCompression::None},         {"BZh", TCompression::None},
        {std::string("\xFD" "7zXZ\0\0", 7), TCompression::Xz},
        {"\xFD" "7zXZ", TCompression::None},       {"\x28\xB5\x2F\xFD\x04", TCompression::Zstd},
        {"\x28\xB5\x2F", TCompression::None},      {"2026-12-15 gzip", TCompression::None},
        {"", TCompression::None},
    };
    for (const auto& c : cases) EXPECT_EQ(CompressionOf(c.start), c.kind) << c.start;
}

TEST_P(CompressedFiles, OneStreamAndSeveralAreTheirText) {
    const TFormat& f = GetParam();
    const std::string text = Lines(2000);
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"one", Compressed(dir, f, text), text},
        {"several", Compressed(dir, f, "first\n") + Compressed(dir, f, "") + Compressed(dir, f, "second\nthird"),
         "first\nsecond\nthird"},
        {"empty", Compressed(dir, f, ""), ""},
        // Padding after the last stream, as some tools leave it (xz wants multiples of four).
        {"padded", Compressed(dir, f, "x\n") + std::string(8, '\0'), "x\n"},
    };
    for (const auto& c : cases) {
        const TReadResult r = Read(std::string(c.name) + f.suffix, c.bytes);
        EXPECT_EQ(r.compression, f.kind) << c.name;
        EXPECT_EQ(ToUtf8(r.error), "") << c.name;
        EXPECT_EQ(Text(r), c.text) << c.name;
        // Room for the line feed after the text.
        EXPECT_GT(r.data.capacity(), r.size) << c.name;
    }
}

TEST_P(CompressedFiles, TruncatedOrCorruptKeepsTheTextBeforeTheFault) {
    const TFormat& f = GetParam();
    const std::string text = Lines(60000);
    const std::string whole = Compressed(dir, f, text);
    ASSERT_GT(whole.size(), 100000u);
    std::string corrupt = whole;
    for (size_t i = whole.size() / 2; i < whole.size() / 2 + 64; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    const struct {
        const char* name;
        std::string bytes;
        std::string fault;
    } cases[] = {
        {"cut", whole.substr(0, whole.size() * 3 / 4), "Unexpected end of " + ToUtf8(CompressionName(f.kind)) + " data."},
        {"header", whole.substr(0, 10), "Unexpected end of " + ToUtf8(CompressionName(f.kind)) + " data."},
        {"corrupt", corrupt, "Corrupt " + ToUtf8(CompressionName(f.kind)) + " data"},
        // Another stream begun after a whole one, and cut.
        {"second cut", whole + whole.substr(0, whole.size() / 2),
         "Unexpected end of " + ToUtf8(CompressionName(f.kind)) + " data."},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.name) + f.suffix;
        const TReadResult r = Read(name, c.bytes);
        ASSERT_TRUE(r.data) << c.name;
        EXPECT_NE(ToUtf8(r.error).find(c.fault), std::string::npos) << c.name << ": " << ToUtf8(r.error);
        EXPECT_NE(ToUtf8(r.error).find(dir.File(name)), std::string::npos) << c.name;
        const std::string got = Text(r);
        if (std::string(c.name) == "corrupt") continue;  // what comes before the fault is found may be wrong
        if (std::string(c.name) == "second cut") {
            ASSERT_GT(got.size(), text.size()) << c.name;
            EXPECT_EQ(got.substr(0, text.size()), text);
            EXPECT_EQ(got.substr(text.size()), text.substr(0, got.size() - text.size()));
        } else {
            EXPECT_EQ(got, text.substr(0, got.size())) << c.name;
        }
        if (std::string(c.name) == "cut") {
            EXPECT_GT(got.size(), text.size() / 4) << c.name;
        }
    }
}

TEST_P(CompressedFiles, TextBeyondTheLimitIsRefused) {
    const TFormat& f = GetParam();
    const std::string bytes = Compressed(dir, f, std::string(size_t{8} << 20, 'z'));
    ASSERT_LT(bytes.size(), 100000u);
    for (const size_t limit : {size_t{1} << 20, size_t{16} << 20}) {
        size_t at = 0;
        const TDecompressed d = Decompress(f.kind, u"bomb", [&](char* aBuffer, size_t aMax, UString&) {
            const size_t n = std::min(aMax, bytes.size() - at);
            std::copy_n(bytes.data() + at, n, aBuffer);
            at += n;
            return n;
        }, limit);
        if (limit < (size_t{8} << 20)) {
            EXPECT_FALSE(d.data);
            EXPECT_EQ(ToUtf8(d.error), "Cannot read file \"bomb\". Its decompressed text is larger than 1024 KB: it is not read.");
        } else {
            EXPECT_EQ(ToUtf8(d.error), "");
            EXPECT_EQ(d.size, size_t{8} << 20);
        }
    }
}

// A text that grows past the least size of a bomb and many times the compressed file's size is
// refused at once, as is one that would take more than its share of the memory; a text that
// compresses as logs do, and any text within both, is read.
TEST_P(CompressedFiles, ABombIsRefusedByItsRatioOrItsShareOfTheMemory) {
    const TFormat& f = GetParam();
    const std::string zeros = Compressed(dir, f, std::string(size_t{4} << 20, '\0'));
    const std::string logs = Compressed(dir, f, ::Lines(100000));
    const auto decompress = [&](const std::string& aBytes, const TBombGuard& aGuard) {
        size_t at = 0;
        return Decompress(f.kind, u"bomb", [&](char* aBuffer, size_t aMax, UString&) {
            const size_t n = std::min(aMax, aBytes.size() - at);
            std::copy_n(aBytes.data() + at, n, aBuffer);
            at += n;
            return n;
        }, SIZE_MAX, 0, aGuard);
    };
    TBombGuard ratio;
    ratio.PackedSize = zeros.size();
    ratio.BombLeast = size_t{1} << 19;
    ratio.BombRatio = 100;
    TDecompressed d = decompress(zeros, ratio);
    EXPECT_FALSE(d.data);
    EXPECT_EQ(ToUtf8(d.error), "Cannot read file \"bomb\". Its decompressed text grows past 512 KB, more than 100 times the "
                               "file's size: it is taken for a decompression bomb and not read.");
    ratio.PackedSize = logs.size();
    d = decompress(logs, ratio);
    EXPECT_EQ(ToUtf8(d.error), "");
    EXPECT_EQ(d.size, ::Lines(100000).size());
    // Below the least size of a bomb any ratio is read.
    ratio.PackedSize = zeros.size();
    ratio.BombLeast = size_t{8} << 20;
    EXPECT_EQ(decompress(zeros, ratio).size, size_t{4} << 20);

    TBombGuard share;
    share.MemoryShare = size_t{1} << 20;
    d = decompress(zeros, share);
    EXPECT_FALSE(d.data);
    EXPECT_EQ(ToUtf8(d.error), "Cannot read file \"bomb\". Its decompressed text would take more than half of the memory "
                               "that was free when it was opened (1024 KB): it is not read.");
    share.MemoryShare = size_t{8} << 20;
    EXPECT_EQ(decompress(zeros, share).size, size_t{4} << 20);
}

namespace {

// Decompresses aBytes handed over in pieces of aPiece bytes.
TDecompressed InPieces(TCompression aKind, const std::string& aBytes, size_t aPiece) {
    size_t at = 0;
    return Decompress(aKind, u"pieces", [&](char* aBuffer, size_t aMax, UString&) {
        const size_t n = std::min({aMax, aPiece, aBytes.size() - at});
        std::memcpy(aBuffer, aBytes.data() + at, n);
        at += n;
        return n;
    });
}

std::string Text(const TDecompressed& r) { return r.data ? std::string(r.data.get(), r.size) : std::string(); }

} // namespace

// The decoders keep their place across the pieces the bytes come in, also where a stream ends
// and the next begins inside a piece, or a stream's trailer is split between two pieces.
TEST_P(CompressedFiles, StreamsInPiecesOfAnySizeGiveTheSameText) {
    const TFormat& f = GetParam();
    const std::string first = ::Lines(3000), second = ::Lines(700), text = first + second;
    const std::string several = Compressed(dir, f, first) + Compressed(dir, f, "") + Compressed(dir, f, second);
    const std::string cut = several.substr(0, several.size() - 40);
    for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{8}, size_t{9}, size_t{63},
                               size_t{4096}, size_t{65537}, several.size()}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        const TDecompressed whole = InPieces(f.kind, several, piece);
        EXPECT_EQ(ToUtf8(whole.error), "");
        EXPECT_TRUE(Text(whole) == text) << whole.size;
        const TDecompressed shortened = InPieces(f.kind, cut, piece);
        EXPECT_NE(ToUtf8(shortened.error).find("Unexpected end of " + ToUtf8(CompressionName(f.kind)) + " data."),
                  std::string::npos)
            << ToUtf8(shortened.error);
        EXPECT_GE(shortened.size, first.size());
        EXPECT_TRUE(Text(shortened) == text.substr(0, shortened.size));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, CompressedFiles, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<TFormat>& aInfo) {
                             return ToUtf8(CompressionName(aInfo.param.kind)) + (aInfo.param.zlib ? "_zlib" : "") +
                                    (aInfo.param.named ? "_sized" : "");
                         });

// A small file whose text would fill more memory than the process has is refused before the
// memory runs out: the child process may grow its address space by 256 MB, and the text is 384 MB;
// it may take half of that.
TEST(CompressedBomb, RefusedBeforeTheMemoryRunsOut) {
    test::TempDir dir;
    const std::string member = Compressed(dir, kFormats[0], std::string(size_t{16} << 20, '\n'));
    std::string bomb;
    for (int i = 0; i < 24; ++i) bomb += member;
    const UString name = FromUtf8(dir.Write("bomb.gz", bomb));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        struct rlimit as {};
        ::getrlimit(RLIMIT_AS, &as);
        std::ifstream status("/proc/self/status");
        std::string line;
        rlim_t used = 0;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0) used = static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
        as.rlim_cur = used + (rlim_t{256} << 20);
        std::string report = "no limit";
        if (used > 0 && ::setrlimit(RLIMIT_AS, &as) == 0) {
            const TReadResult r = ReadWholeFile(name);
            report = (r.data ? "read " + std::to_string(r.size) + " bytes; " : std::string()) + ToUtf8(r.error);
        }
        if (::write(fds[1], report.data(), report.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(report.rfind("Cannot read file \"" + ToUtf8(name) + "\". Its decompressed text would take more than half "
                           "of the memory that was free when it was opened (", 0), 0u)
        << report;
    const size_t at = report.rfind(" MB): it is not read.");
    ASSERT_NE(at, std::string::npos) << report;
    const unsigned long share = std::stoul(report.substr(report.rfind('(', at) + 1));
    EXPECT_GE(share, 96u) << report;
    EXPECT_LE(share, 128u) << report;
}

namespace {

class CompressedTable : public test::TableFixture {
protected:

    void SetUp() override {
        Configure("[LineView]\nColumnCount=5\nSeparator=;\n[LineTypes]\nError=ERR\n");
    }
    TLogFileInfo& Add(const std::string& aName, const std::string& aBytes, bool aWholeLinesOnly = false) {
        return AddFile(aName, aBytes, aWholeLinesOnly);
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (size_t i = 0; i < table->LineCount(); ++i) {
            const TLine& l = table->Entry(i);
            out.push_back(ToUtf8(l.GetCol(0, table->Model())) + ":" + ToUtf8(l.GetCol(4, table->Model())));
        }
        return out;
    }
};

} // namespace

TEST_F(CompressedTable, LinesNumbersEncodingAndCountsAreThoseOfTheText) {
    // UTF-16 with its mark inside gzip: detected on the text, not on the compressed bytes.
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("a;\xE9t\xE9\r\nb;ERR two\r\n")) utf16 += {c, '\0'};
    const TLogFileInfo& a = Add("a.log.gz", Compressed(dir, kFormats[0], utf16));
    const TLogFileInfo& b = Add("b.log.zst", Compressed(dir, kFormats[3], "c;ERR\nd;x\ne;y"), true);
    table->Complete();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"A00000001:\xC3\xA9t\xC3\xA9", "A00000002:ERR two", "B00000001:ERR",
                                                 "B00000002:x", "B00000003:y"}));
    EXPECT_EQ(a.LineCount(), 2);
    // A compressed file does not grow: its last line counts though it has no line end.
    EXPECT_EQ(b.LineCount(), 3);
    EXPECT_EQ(a.FileName(), FromUtf8(dir.File("a.log.gz")));
    // The line type's count of each file.
    EXPECT_EQ(a.GetColumn(3), u"1");
    EXPECT_EQ(b.GetColumn(3), u"1");
}

TEST_F(CompressedTable, FollowingSkipsThem) {
    const std::string first = Compressed(dir, kFormats[0], "1;one\n");
    TLogFileInfo& a = Add("a.gz", first);
    TFileSource source;
    ASSERT_TRUE(table->FileSource(a.FileId(), source));
    EXPECT_TRUE(source.Compressed);
    // Even a file that grows (a second member) or is replaced is not read on.
    {
        std::ofstream out(ToUtf8(a.FileName()), std::ios::binary | std::ios::app);
        out << Compressed(dir, kFormats[0], "2;two\n");
    }
    TAppendedLines lines;
    EXPECT_EQ(table->ReadAppended(a, lines), TFollowStatus::Unchanged);
    std::string plain;
    for (int i = 0; i < 100; ++i) plain += "3;plain\n";
    dir.Write("a.gz", plain);
    EXPECT_EQ(table->ReadAppended(a, lines), TFollowStatus::Unchanged);
    EXPECT_EQ(table->LineCount(), 1u);
}

TEST_F(CompressedTable, AFaultKeepsTheLinesBeforeItAndTheOtherFiles) {
    Add("ok.log", "1;ok\n");
    const std::string whole = Compressed(dir, kFormats[2], ::Lines(50000));
    try {
        Add("cut.xz", whole.substr(0, whole.size() / 2));
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_NE(ToUtf8(e.Message()).find("Unexpected end of xz data."), std::string::npos) << ToUtf8(e.Message());
    }
    EXPECT_GT(table->LineCount(), 1000u);
    EXPECT_EQ(Lines().front(), "A00000001:ok");
    EXPECT_EQ(Lines()[1].substr(0, 10), "B00000001:");
}

// A watch stops a decompression between the pieces of compressed bytes it takes: the read gives
// no text and says that it was stopped.
TEST_P(CompressedFiles, AWatchStopsTheDecompressionBetweenItsPieces) {
    TFormat quick = GetParam();
    if (quick.kind == TCompression::Xz) quick.program = "xz -0 -c";
    const std::string name = dir.Write(std::string("big") + quick.suffix, Compressed(dir, quick, ::Lines(400000)));
    int whole = 0;
    const TReadResult all = ReadWholeFile(FromUtf8(name), [&](uint64_t, uint64_t) { return ++whole > 0; });
    ASSERT_TRUE(all.error.empty()) << ToUtf8(all.error);
    ASSERT_GE(whole, 3) << "the file is too small to be read in several pieces";
    int calls = 0;
    uint64_t seen = 0, size = 0;
    const TReadResult r = ReadWholeFile(FromUtf8(name), [&](uint64_t aTaken, uint64_t aSize) {
        seen = aTaken;
        size = aSize;
        return ++calls < 2;
    });
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(r.data);
    EXPECT_EQ(calls, 2);
    EXPECT_LT(seen, size);
    EXPECT_EQ(size, test::ReadAll(name).size());
}

namespace {

// Loads the same files into a second table one after the other, as LoadFile loads each.
struct TLoaded {
    std::vector<std::string> lines;
    std::vector<std::string> records;  // id, line count and line-type count of each file
    std::vector<std::string> errors;
};

} // namespace

// Several files read at once end up as if read one after the other: the same lines, counts and
// errors in the same order, whatever mix of formats, failures and stops.
TEST_F(CompressedTable, SeveralAtOnceAsOneAfterTheOther) {
    const std::string cut = Compressed(dir, kFormats[2], ::Lines(20000));
    const std::vector<std::pair<std::string, std::string>> named = {
        {"a.log.gz", Compressed(dir, kFormats[0], ::Lines(30000) + "ERR;a\n")},
        {"b.log", "1;b\n2;ERR b\n"},
        {"c.log.bz2", Compressed(dir, kFormats[1], ::Lines(5000))},
        {"", ""},  // a file that is missing
        {"d.log.xz", cut.substr(0, cut.size() / 2)},
        {"e.log.zst", Compressed(dir, kFormats[3], "ERR;e\n" + ::Lines(40000))},
        {"f.log", ""},
    };
    const auto load = [&](bool aAtOnce, size_t aStopAfter) {
        TIniFileIo config;
        config.Load(FromUtf8(dir.Write("Mirvan.ini", "[LineView]\nColumnCount=5\nSeparator=;\n[LineTypes]\nError=ERR\n")));
        TLineTypeList lineTypes(config);
        test::FakeGrid fake;
        TLineTable t(config, &fake);
        std::vector<std::unique_ptr<TLogFileInfo>> records;
        std::vector<TLogFileInfo*> list;
        for (const auto& [name, bytes] : named) {
            auto f = std::make_unique<TLogFileInfo>(lineTypes);
            f->SetFileId(records.empty() ? u'A' : records.back()->GetNextFileId());
            f->SetFileName(name.empty() ? dir.UFile("missing.log") : FromUtf8(dir.Write(name, bytes)));
            list.push_back(f.get());
            records.push_back(std::move(f));
        }
        TLoaded result;
        const auto each = [&](size_t aIndex, const std::function<void()>& aLoad) {
            try {
                aLoad();
            } catch (const EInOutError& e) {
                result.errors.push_back(ToUtf8(e.Message()));
            }
            return aIndex + 1 < aStopAfter;
        };
        if (aAtOnce) {
            EXPECT_EQ(t.LoadFiles(list, false, each), aStopAfter >= list.size());
        } else {
            for (size_t i = 0; i < list.size() && each(i, [&] { t.LoadFile(*list[i]); }); ++i) {
            }
        }
        t.Complete();
        for (size_t i = 0; i < t.LineCount(); ++i)
            result.lines.push_back(ToUtf8(t.Entry(i).GetCol(0, t.Model())) + ":" + ToUtf8(t.Entry(i).GetCol(4, t.Model())));
        for (const auto& f : records)
            result.records.push_back(ToUtf8(f->GetColumn(0) + u" " + f->GetColumn(2) + u" " + f->GetColumn(3)));
        return result;
    };
    for (const size_t stopAfter : {named.size(), size_t{2}, size_t{5}}) {
        SCOPED_TRACE("stop after " + std::to_string(stopAfter));
        const TLoaded one = load(false, stopAfter), several = load(true, stopAfter);
        EXPECT_GT(one.lines.size(), 30000u);
        EXPECT_EQ(several.lines, one.lines);
        EXPECT_EQ(several.records, one.records);
        EXPECT_EQ(several.errors, one.errors);
        EXPECT_EQ(one.errors.size(), stopAfter >= 5 ? 2u : 0u);
    }
}

// A cancel while a file is being decompressed stops its reading and those after it; the files
// put in before stay, and the others can be loaded afterwards.
TEST_F(CompressedTable, ACancelKeepsTheFilesPutInBefore) {
    Add("first.log", "1;first\n");
    std::vector<TLogFileInfo*> list;
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"a.log", "1;a\n"}, {"b.log.gz", Compressed(dir, kFormats[0], ::Lines(300000))}, {"c.log", "1;c\n"}}) {
        auto f = std::make_unique<TLogFileInfo>(*types);
        f->SetFileId(files.back()->GetNextFileId());
        f->SetFileName(FromUtf8(dir.Write(name, bytes)));
        list.push_back(f.get());
        files.push_back(std::move(f));
    }
    std::vector<std::string> heard;
    size_t put = 0;
    const bool whole = table->LoadFiles(
        list, false,
        [&](size_t, const std::function<void()>& aLoad) {
            aLoad();
            ++put;
            return true;
        },
        [&](const UString& aWhat, double aShare) {
            if (heard.empty() || heard.back() != ToUtf8(aWhat)) heard.push_back(ToUtf8(aWhat));
            EXPECT_GE(aShare, 0.0);
            EXPECT_LE(aShare, 1.0);
            return aWhat != u"Decompressing b.log.gz";
        });
    EXPECT_FALSE(whole);
    EXPECT_EQ(put, 1u);
    EXPECT_EQ(heard, (std::vector<std::string>{"Reading a.log", "Decompressing b.log.gz"}));
    table->Complete();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"A00000001:first", "B00000001:a"}));
    EXPECT_TRUE(table->LoadFiles({list[1], list[2]}, false, [](size_t, const std::function<void()>& aLoad) {
        aLoad();
        return true;
    }));
    table->Complete();
    EXPECT_EQ(table->LineCount(), 2u + 300000u + 1u);
}

namespace {

uint64_t HintOf(const std::string& aPath) {
    const std::string bytes = test::ReadAll(aPath);
    return DecompressedSizeHint(CompressionOf(bytes), bytes.size(), [&](uint64_t aOffset, char* aBuffer, size_t aMax) {
        if (aOffset >= bytes.size()) return size_t{0};
        const size_t n = std::min<size_t>(aMax, bytes.size() - static_cast<size_t>(aOffset));
        std::memcpy(aBuffer, bytes.data() + aOffset, n);
        return n;
    });
}

} // namespace

// The text's length as the formats record it: exact for one gzip member, a zstd frame that
// states its size and an xz stream; the last member's alone for several; nothing where the
// format or the file tells none.
TEST(CompressedSizeHint, WhatTheFormatsRecord) {
    test::TempDir dir;
    const std::string text = ::Lines(3000), more = ::Lines(100);
    const std::string plain = dir.Write("plain.log", text), other = dir.Write("other.log", more);
    const auto run = [&](const std::string& aCommand, const std::string& aOut) {
        const std::string command = aCommand + " > '" + dir.File(aOut) + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return dir.File(aOut);
    };
    const struct {
        std::string command, name;
        uint64_t hint;
    } cases[] = {
        {"gzip -c '" + plain + "'", "one.gz", text.size()},
        {"(gzip -c '" + plain + "'; gzip -c '" + other + "')", "two.gz", more.size()},
        {"zstd -q -c '" + plain + "'", "sized.zst", text.size()},
        {"zstd -q -c < '" + plain + "'", "piped.zst", 0},
        {"xz -0 -c '" + plain + "'", "one.xz", text.size()},
        {"bzip2 -c '" + plain + "'", "one.bz2", 0},
        {"printf '\\037\\213\\010'", "short.gz", 0},
        {"printf '\\375\\067zXZ\\000\\000\\004\\346\\326\\264\\106'", "short.xz", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HintOf(run(c.command, c.name)), c.hint);
    }
}

// A hint only decides where the text's block starts: a hint too small (several members), too
// large (a forged length) or beyond the limit gives the same text, and a block that is not much
// longer than it.
TEST(CompressedSizeHint, IsOnlyAHint) {
    test::TempDir dir;
    const std::string text = ::Lines(200000);
    std::string packed = Compressed(dir, kFormats[0], text);
    const auto decompress = [&](uint64_t aHint, size_t aLimit) {
        size_t at = 0;
        return Decompress(TCompression::Gzip, u"x.gz", [&](char* aBuffer, size_t aMax, UString&) {
            const size_t n = std::min(aMax, packed.size() - at);
            std::memcpy(aBuffer, packed.data() + at, n);
            at += n;
            return n;
        }, aLimit, aHint);
    };
    const struct {
        const char* what;
        uint64_t hint;
        size_t limit;
    } cases[] = {
        {"none", 0, SIZE_MAX},
        {"exact", text.size(), SIZE_MAX},
        {"too small", 1000, SIZE_MAX},
        {"forged", uint64_t{3} << 30, SIZE_MAX},
        {"beyond the limit", uint64_t{1} << 40, text.size() + 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TDecompressed r = decompress(c.hint, c.limit);
        EXPECT_TRUE(r.error.empty()) << ToUtf8(r.error);
        ASSERT_TRUE(r.data);
        EXPECT_EQ(std::string(r.data.get(), r.size), text);
        EXPECT_GT(r.data.capacity(), r.size);
        EXPECT_LE(r.data.capacity(), r.size + r.size / 16 + (size_t{64} << 10) + 1);
    }
    // Beyond the limit the text is refused, whatever the hint says.
    EXPECT_FALSE(decompress(text.size(), text.size() / 2).data);
}

namespace {

uint32_t Crc32(const std::string& aBytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : aBytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string Little16(uint32_t aValue) {
    return {static_cast<char>(aValue & 0xFF), static_cast<char>((aValue >> 8) & 0xFF)};
}

class GzipMembers : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { DecodeGzipWithZlib(GetParam()); }
    void TearDown() override { DecodeGzipWithZlib(false); }
};

} // namespace

// The parts of a gzip member around its compressed data: the optional fields of its header
// (name, comment, extra field, the header's own check) are passed over, and a member whose
// trailer does not match its text (check or length), whose header is damaged or that names
// another method is a fault after the text before it. Both decoders read them alike.
TEST_P(GzipMembers, HeaderFieldsAndTrailerChecks) {
    test::TempDir dir;
    const std::string text = ::Lines(5000);
    const std::string packed = Compressed(dir, kFormats[0], text);
    ASSERT_EQ(packed.substr(0, 4), std::string("\x1F\x8B\x08\x00", 4));
    const std::string body = packed.substr(10);  // the deflate data, the text's check and length
    const auto header = [](char aFlags, char aMethod = 8) {
        return std::string("\x1F\x8B", 2) + aMethod + aFlags + std::string("\0\0\0\0\0\x03", 6);
    };
    const auto flipped = [&](size_t aFromEnd) {
        std::string b = body;
        b[b.size() - aFromEnd] = static_cast<char>(b[b.size() - aFromEnd] ^ 0x01);
        return b;
    };
    std::string fields = header(0x04 | 0x10 | 0x02) + Little16(6) + std::string("AB\x02\0xy", 6) + "rotated" + '\0';
    const std::string checked = fields + Little16(Crc32(fields) & 0xFFFF);
    const std::string badlyChecked = fields + Little16(~Crc32(fields) & 0xFFFF);
    const struct {
        const char* what;
        std::string bytes;
        const char* fault;  // empty: the whole text twice
    } cases[] = {
        {"a name", header(0x08) + "syslog.2" + '\0' + body, ""},
        {"extra field, comment, header check", checked + body, ""},
        {"wrong text check", flipped(8), "Corrupt gzip data"},
        {"wrong length", flipped(4), "Corrupt gzip data"},
        {"wrong header check", badlyChecked + body, "Corrupt gzip data"},
        {"another method", header(0, 7) + body, "Corrupt gzip data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // After a whole member, so that the fault comes after text that is kept.
        const std::string bytes = packed + (std::string(c.what) == "wrong text check" || std::string(c.what) == "wrong length"
                                                ? header(0) + c.bytes
                                                : c.bytes);
        for (const size_t piece : {size_t{5}, bytes.size()}) {
            const TDecompressed r = InPieces(TCompression::Gzip, bytes, piece);
            if (*c.fault == 0) {
                EXPECT_EQ(ToUtf8(r.error), "");
                EXPECT_TRUE(Text(r) == text + text) << r.size;
            } else {
                EXPECT_NE(ToUtf8(r.error).find(c.fault), std::string::npos) << ToUtf8(r.error);
                EXPECT_GE(r.size, text.size());
                EXPECT_TRUE(Text(r) == (text + text).substr(0, r.size));
            }
        }
    }
}

// Damaged data that has a decoder take more than it was given is a fault, not a move past the
// input (found by fuzzing: ISA-L takes a byte beyond it when it is given at once; the sanitizer
// build tells a move past it).
TEST_P(GzipMembers, DamagedDataThatReachesPastTheInputIsAFault) {
    const std::string bytes("\x1F\x8B\x08\x00\x00\x00\x3D\x32\x30\x32\xD3\x35\x34\x2E\xCA\xCB\xAA\x95\xCB"
                            "\xDF\xFF\x33\x00\x5C\x95\xCB\xDF\xFF\x33\x00\x5C\x62\x62\x61\x3A\x00\x00\x00",
                            38);
    for (const size_t piece : {size_t{1}, size_t{7}, bytes.size()}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        const TDecompressed r = InPieces(TCompression::Gzip, bytes, piece);
        EXPECT_NE(ToUtf8(r.error).find("Corrupt gzip data"), std::string::npos) << ToUtf8(r.error);
        ASSERT_TRUE(r.data);
        EXPECT_LT(r.size, r.data.capacity());
    }
}

INSTANTIATE_TEST_SUITE_P(Decoders, GzipMembers, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& aInfo) { return aInfo.param ? "zlib" : "default"; });

// A zstd frame whose header states the wrong length of its text is a fault after the text before
// it, whether the text is decoded straight into its block (the length leaves room) or not.
TEST(CompressedZstd, AFrameThatMisstatesItsLengthIsAFault) {
    test::TempDir dir;
    const std::string text = ::Lines(20000);
    const std::string packed = Compressed(dir, kFormats[5], text);
    const auto descriptor = static_cast<unsigned char>(packed[4]);
    const unsigned fieldFlag = descriptor >> 6;
    const bool singleSegment = (descriptor >> 5) & 1;
    ASSERT_EQ(fieldFlag, 2u) << "the length is not told in four bytes";
    const size_t at = 5 + (singleSegment ? 0 : 1) + std::array<size_t, 4>{0, 1, 2, 4}[descriptor & 3];
    uint32_t stated = 0;
    for (size_t i = 0; i < 4; ++i) stated |= uint32_t{static_cast<unsigned char>(packed[at + i])} << (8 * i);
    ASSERT_EQ(stated, text.size());
    const struct {
        const char* what;
        int64_t change;
    } cases[] = {{"right", 0}, {"too short", -1000}, {"too long", 1000}, {"far too long", 1 << 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = packed;
        const auto value = static_cast<uint32_t>(static_cast<int64_t>(stated) + c.change);
        for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        for (const bool twice : {false, true}) {
            const std::string file = dir.Write(std::string("forged") + (twice ? "2" : "1") + ".zst", twice ? bytes + bytes : bytes);
            const TReadResult r = ReadWholeFile(FromUtf8(file));
            if (c.change == 0) {
                EXPECT_EQ(ToUtf8(r.error), "");
                EXPECT_TRUE(Text(r) == (twice ? text + text : text)) << r.size;
            } else {
                EXPECT_NE(ToUtf8(r.error).find("Corrupt zstd data"), std::string::npos) << ToUtf8(r.error);
                EXPECT_TRUE(Text(r) == text.substr(0, r.size)) << r.size;
            }
        }
    }
}

namespace {

// Numbered lines with bytes put over them at awkward places for a text looked through in blocks
// of TTextBytesByBlock::kBlock bytes as it is decompressed.
struct TAwkwardText {
    const char* name;
    size_t at;
    const char* bytes;
};
const TAwkwardText kAwkwardTexts[] = {
    {"Ascii", 0, ""},
    {"Utf8AcrossABlock", TTextBytesByBlock::kBlock - 1, "\xC3\xA9\xE2\x82\xAC"},
    {"CrLfAcrossABlock", 2 * TTextBytesByBlock::kBlock - 1, "\r\n"},
    {"EofInALaterBlock", 3 * TTextBytesByBlock::kBlock + 5, "\x1A\r\n"},
    {"InvalidUtf8Late", 4 * TTextBytesByBlock::kBlock + 1, "\xC3\xA9;\xE9t\xE9"},
    {"Utf8Mark", 0, "\xEF\xBB\xBF"},
};

std::string AwkwardText(const TAwkwardText& aCase) {
    std::string text = ::Lines(60000);
    text.replace(aCase.at, std::strlen(aCase.bytes), aCase.bytes);
    return text;
}

} // namespace

// What the text was found to hold as it was decompressed is what a look at the whole text finds,
// also for the text kept before a fault.
TEST_P(CompressedFiles, WhatTheTextHoldsIsFoundAsItIsDecompressed) {
    for (const TAwkwardText& c : kAwkwardTexts) {
        SCOPED_TRACE(c.name);
        const std::string text = AwkwardText(c);
        const std::string packed = Compressed(dir, GetParam(), text);
        for (const bool cut : {false, true}) {
            const TReadResult r = Read(cut ? "cut" : "whole", cut ? packed.substr(0, packed.size() * 2 / 3) : packed);
            ASSERT_TRUE(r.data);
            EXPECT_EQ(r.error.empty(), !cut);
            ASSERT_TRUE(r.facts.known);
            const std::string got = Text(r);
            EXPECT_TRUE(got == text.substr(0, got.size()));
            EXPECT_EQ(r.facts.utf8Kind, Utf8Kind(got));
            const TTextBytes whole = ScanTextBytes(got.data(), got.data() + got.size());
            EXPECT_EQ(r.facts.bytes.Whole(), got.size());
            EXPECT_EQ(r.facts.bytes.Found().eof, whole.eof);
            EXPECT_EQ(r.facts.bytes.Found().cr, whole.cr);
            EXPECT_EQ(r.facts.bytes.Found().lineFeeds, whole.lineFeeds);
        }
    }
}

// A compressed file and the plain file of its text give the same lines and encoding.
TEST_F(CompressedTable, TheLinesAndEncodingOfTheTextAsOfThePlainFile) {
    for (const TAwkwardText& c : kAwkwardTexts) {
        for (const TFormat& f : {kFormats[0], kFormats[5]}) {
            SCOPED_TRACE(std::string(c.name) + f.suffix);
            SetUp();
            const std::string text = AwkwardText(c);
            const TLogFileInfo& plain = Add("plain.log", text);
            const TLogFileInfo& packed = Add(std::string("packed.log") + f.suffix, Compressed(dir, f, text));
            table->Complete();
            TFileSource plainSource, packedSource;
            ASSERT_TRUE(table->FileSource(plain.FileId(), plainSource));
            ASSERT_TRUE(table->FileSource(packed.FileId(), packedSource));
            EXPECT_EQ(packedSource.Encoding, plainSource.Encoding);
            EXPECT_EQ(packed.LineCount(), plain.LineCount());
            std::vector<std::string> ofPlain, ofPacked;
            for (const std::string& line : Lines())
                (line[0] == 'A' ? ofPlain : ofPacked).push_back(line.substr(1));
            EXPECT_TRUE(ofPlain == ofPacked) << ofPlain.size() << " " << ofPacked.size();
        }
    }
}
