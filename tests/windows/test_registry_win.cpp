// The Windows registry backend on Wine's or Windows' real registry, below a key of the test's
// own that stands in for HKEY_CURRENT_USER.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/RegistryWin.h"
#include "settings/RegTestSupport.h"

using namespace mirvan;

namespace {

// Gives each test its own root key and a registry backend that works below it. fKey is declared
// before fRegistry because the backend is built from its root, and members are destroyed in
// reverse order, so the backend goes first. The tests put values in through the backend or
// directly through fKey, then check them through the other side or through Query.
class WinRegistryTest : public ::testing::Test {
protected:
    test::TestRegistryKey fKey;
    TWinRegistry fRegistry{fKey.Root()};

    // Opens the key read-only, so that looking never creates it. A missing key and any query
    // result other than rqFound both give nullopt, so a test that expects nullopt can't tell them
    // apart.
    std::optional<TRegValue> Query(const UString& aPath, const UString& aName) {
        const auto key = fRegistry.OpenKeyReadOnly(aPath);
        if (!key) return std::nullopt;
        TRegValue value;
        if (key->QueryValue(aName, value) != rqFound) return std::nullopt;
        return value;
    }
};

TRegValue Sz(const UString& s) {
    return {rtSz, RegStringBytes(s)};
}

} // namespace

TEST_F(WinRegistryTest, CurrentUserFollowsTheEnvironment) {
    EXPECT_EQ(TWinRegistry::RootFromEnvironment(), fKey.Root());
    const auto registry = TRegistry::CurrentUser(u"Software\\Quorvel Software Design\\Mirvan001");
    const auto key = registry->OpenKey(u"Software\\Quorvel Software Design\\Mirvan001");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->WriteInteger(u"SH", 1));
    EXPECT_TRUE(fKey.Exists(u"Software\\Quorvel Software Design\\Mirvan001"));
    // Path and name are spelled in other case than when written, and the integer 1 comes back as
    // four bytes, lowest first.
    EXPECT_EQ(Query(u"software\\QUORVEL Software Design\\mirvan001", u"sh"), (TRegValue{rtDword, {1, 0, 0, 0}}));

    // Comes last, because from here the environment no longer leads to the test's key. The object
    // ends with the test body, before the fixture destroys fKey.
    test::ScopedEnv unset(TWinRegistry::kKeyVariable, nullptr);
    EXPECT_EQ(TWinRegistry::RootFromEnvironment(), u"");
}

TEST_F(WinRegistryTest, ValuesComeBackWithTheirTypeAndBytes) {
    std::vector<uint8_t> big(1 << 20);
    // The product alone repeats every 256 bytes; adding i >> 16 makes each 64 KiB block differ, so
    // a repeated or misplaced block shows. Byte 0 is 0, while byte 65536 is 0 + 1 = 1.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 13 + (i >> 16));
    const struct {
        const char16_t* name;
        TRegValue value;
    } cases[] = {
        {u"dword", {rtDword, {1, 2, 3, 4}}},
        {u"text", Sz(u"Gr\u00FC\u00DFe \u4E2D \U0001F600")},
        {u"expandable", {rtExpandSz, RegStringBytes(u"%TEMP%\\x")}},
        {u"list", {rtMultiSz, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}}},
        {u"empty binary", {rtBinary, {}}},
        {u"no type", {rtNone, {9}}},
        {u"odd type", {0x123abc, {0xff}}},
        {u"dword of two bytes", {rtDword, {1, 0}}},
        {u"a megabyte", {rtBinary, big}},
        {u"", Sz(u"the value without a name")},
        {u"\"quoted\" \\ name", Sz(u"x")},
    };
    const auto key = fRegistry.OpenKey(u"K");
    ASSERT_TRUE(key);
    // All values are written before the first is read back, so a write that disturbed another
    // value is noticed.
    for (const auto& c : cases) ASSERT_TRUE(key->SetValue(c.name, c.value)) << ToUtf8(c.name);
    for (const auto& c : cases) EXPECT_EQ(Query(u"K", c.name), c.value) << ToUtf8(c.name);
    EXPECT_EQ(Query(u"K", u"\"QUOTED\" \\ NAME"), Sz(u"x")) << "names ignore case";
    EXPECT_EQ(Query(u"K", u"missing"), std::nullopt);
}

// The typed reads follow the same rules as on the registry file.
TEST_F(WinRegistryTest, TypedReadsCheckTypeAndSize) {
    fKey.SetRaw(u"K", u"D2", {rtDword, {1, 0}});
    fKey.SetRaw(u"K", u"D4", {rtDword, {1, 0, 0, 0x80}});
    fKey.SetRaw(u"K", u"S", {rtSz, {'A', 0, 'B', 0}});
    fKey.SetRaw(u"K", u"S3", {rtSz, {'A', 0, 'B'}});
    fKey.SetRaw(u"K", u"SN", {rtSz, {'A', 0, 0, 0, 'B', 0, 0, 0}});
    fKey.SetRaw(u"K", u"E", {rtExpandSz, RegStringBytes(u"%X%")});
    fKey.SetRaw(u"K", u"M", {rtMultiSz, {'A', 0, 0, 0, 0, 0}});
    fKey.SetRaw(u"K", u"B", {rtBinary, {1, 2, 3}});
    const auto key = fRegistry.OpenKeyReadOnly(u"K");
    ASSERT_TRUE(key);

    // The 7 shows that a refused read leaves the caller's variable alone, whether the size, the
    // name or the type is wrong.
    int32_t i = 7;
    EXPECT_FALSE(key->ReadInteger(u"D2", i));
    EXPECT_FALSE(key->ReadInteger(u"Missing", i));
    EXPECT_FALSE(key->ReadInteger(u"S", i));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(key->ReadInteger(u"D4", i));
    // The bytes 1, 0, 0, 0x80 are 0x80000001 lowest byte first, which as a signed number is
    // -2147483647.
    EXPECT_EQ(i, INT32_MIN + 1);

    UString s = u"kept";
    EXPECT_FALSE(key->ReadString(u"M", s));
    EXPECT_FALSE(key->ReadString(u"D4", s));
    EXPECT_EQ(s, u"kept");
    const struct {
        const char16_t* name;
        // S has no terminator and is read whole; S3 loses its odd last byte; SN ends at its first
        // zero character; E is not expanded. A missing string counts as a successful read of empty
        // text, unlike a missing integer, and it must clear the text left by E.
        const char16_t* text;
    } texts[] = {{u"S", u"AB"}, {u"S3", u"A"}, {u"SN", u"A"}, {u"E", u"%X%"}, {u"Missing", u""}};
    for (const auto& t : texts) {
        EXPECT_TRUE(key->ReadString(t.name, s)) << ToUtf8(t.name);
        EXPECT_EQ(s, t.text) << ToUtf8(t.name);
    }

    std::vector<uint8_t> data(1, 0xEE);
    // The number is the largest size accepted: the three bytes of B fail with 2 and pass with 3. S
    // and D4 fit within 100 and are refused for their type.
    EXPECT_FALSE(key->ReadBinary(u"B", 2, data));
    EXPECT_FALSE(key->ReadBinary(u"S", 100, data));
    EXPECT_FALSE(key->ReadBinary(u"D4", 100, data));
    EXPECT_EQ(data, std::vector<uint8_t>(1, 0xEE));
    EXPECT_TRUE(key->ReadBinary(u"B", 3, data));
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(key->ReadBinary(u"M", 6, data));
    EXPECT_EQ(data.size(), 6u);
    // A missing value reads as empty data even with a limit of 0, and replaces the six bytes from
    // M.
    EXPECT_TRUE(key->ReadBinary(u"Missing", 0, data));
    EXPECT_TRUE(data.empty());
}

// Key paths and value names follow the rules of the registry file.
TEST_F(WinRegistryTest, OpeningKeys) {
    EXPECT_FALSE(fRegistry.OpenKeyReadOnly(u"A\\B"));
    EXPECT_FALSE(fKey.Exists()) << "reading created a key";

    const auto created = fRegistry.OpenKey(u"A\\B]\\C");
    ASSERT_TRUE(created);
    EXPECT_TRUE(fKey.Exists(u"A\\B]\\C"));
    EXPECT_TRUE(fRegistry.OpenKeyReadOnly(u"a\\b]"));

    const auto readOnly = fRegistry.OpenKeyReadOnly(u"A");
    ASSERT_TRUE(readOnly);
    EXPECT_FALSE(readOnly->WriteInteger(u"D", 1));

    // Refused are the empty path, empty parts between backslashes, line breaks and zero
    // characters. The last path needs its length given, since a plain literal would end at "A".
    for (const UString& path :
         std::vector<UString>{u"", u"\\A", u"A\\", u"A\\\\B", u"A\nB", UString(u"A\0B", 3)}) {
        EXPECT_FALSE(fRegistry.OpenKey(path)) << ToUtf8(path);
        EXPECT_FALSE(fRegistry.OpenKeyReadOnly(path)) << ToUtf8(path);
    }
    EXPECT_FALSE(fKey.Exists(u"A\nB"));
    EXPECT_FALSE(created->WriteInteger(u"line\nbreak", 1));
    EXPECT_FALSE(created->WriteInteger(u"cr\r", 1));
    EXPECT_FALSE(created->WriteInteger(UString(u"nul\0cut", 7), 1));
    // Had the name been cut at its zero character, the refused write would have left a value
    // called "nul".
    EXPECT_EQ(Query(u"A\\B]\\C", u"nul"), std::nullopt);
    ASSERT_TRUE(created->WriteInteger(u"nul", 1));
    TRegValue value;
    // Now that "nul" exists, a lookup that cut the longer name would find it.
    EXPECT_EQ(created->QueryValue(UString(u"nul\0cut", 7), value), rqMissing);
}
