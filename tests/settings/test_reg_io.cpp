/*
 * Runs the settings store TRegIo against a registry that belongs to the running test and checks
 * what it reads, writes and leaves alone. A test fills the store from a registry export body or
 * through one store object, then looks at it through another object, the static functions or the
 * store's canonical text. The global gsUserKeyExtension selects the user key below the base key,
 * so it has to be set before the call it is meant for. The base fixture hides whether the store is
 * the Windows registry or a file. Tests of file bytes, the lock and files that can't be read are
 * compiled only where the store is a file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <thread>

#include "RegTestSupport.h"
#include "settings/IniFileIo.h"
#include "settings/RegIo.h"

using namespace mirvan;
using test::kBaseSection;
using test::kUserSection;

namespace {

// The six properties of a store, to compare them at once.
struct Props {
    // The braces in Of and in the expected values below fill the fields in this order. Swapping
    // two of the integers would still compile, but put the numbers into the wrong properties.
    bool ShowHint;
    int32_t FileViewHeight, ToolboxWidth, NumberOfSortedCols, HighlightingHeight;
    UString HighlightingTexts;

    static Props Of(const TRegIo& io) {
        return {io.ShowHint(),           io.FileViewHeight(),     io.ToolboxWidth(),
                io.NumberOfSortedCols(), io.HighlightingHeight(), io.HighlightingTexts()};
    }
    // Changes the object in memory only; nothing reaches the store before CurrentUserSave. The
    // load tests rely on this when they fill an object with kHeld after the store has been
    // written.
    void ApplyTo(TRegIo& io) const {
        io.SetShowHint(ShowHint);
        io.SetFileViewHeight(FileViewHeight);
        io.SetToolboxWidth(ToolboxWidth);
        io.SetNumberOfSortedCols(NumberOfSortedCols);
        io.SetHighlightingHeight(HighlightingHeight);
        io.SetHighlightingTexts(HighlightingTexts);
    }
    // Compares member by member, so a property added to the struct takes part in each comparison
    // at once. It then also has to go into Of, ApplyTo and the output below.
    bool operator==(const Props&) const = default;
    // gtest finds this through the argument's type and prints both sides of a failed comparison
    // with it; otherwise it would show raw bytes. The labels are the value names used in the
    // store.
    friend std::ostream& operator<<(std::ostream& os, const Props& p) {
        return os << "{SH " << p.ShowHint << ", FVH " << p.FileViewHeight << ", TbW "
                  << p.ToolboxWidth << ", NOSC " << p.NumberOfSortedCols << ", HLTH "
                  << p.HighlightingHeight << ", HLTT \"" << ToUtf8(p.HighlightingTexts) << "\"}";
    }
};

// What a new TRegIo holds before any load. NumberOfSortedCols starts at 3, not 0, which also tells
// a new object from one that was changed.
const Props kInitial{true, 0, 0, 3, 0, u""};
// Distinct from every value the tests store, to see which properties a load changed.
const Props kHeld{false, 11, 12, 13, 14, u"held"};

// A window that records how the store places it.
class TestWindow : public TWindowPlacement {
public:
    // A window the store hasn't placed is recognised by these numbers.
    // EmptyKeyExtensionPutsEverythingIntoTheBaseKey also expects them as bytes: 727 is 0x2D7,
    // stored as d7,02,00,00.
    int32_t fLeft = 100, fTop = 50, fWidth = 727, fHeight = 515;
    EWindowState fState = wsNormal;
    // The setters called so far, in order. It tells a setter called with the value already there
    // from one not called at all, which the fields alone can't show.
    std::string fsCalls;

    int32_t Left() const override { return fLeft; }
    int32_t Top() const override { return fTop; }
    int32_t Width() const override { return fWidth; }
    int32_t Height() const override { return fHeight; }
    EWindowState WindowState() const override { return fState; }
    void SetLeft(int32_t a) override { fLeft = a, Log("left"); }
    void SetTop(int32_t a) override { fTop = a, Log("top"); }
    void SetWidth(int32_t a) override { fWidth = a, Log("width"); }
    void SetHeight(int32_t a) override { fHeight = a, Log("height"); }
    void SetWindowState(EWindowState a) override {
        fState = a;
        Log(a == wsMaximized ? "maximized" : a == wsMinimized ? "minimized" : "normal");
    }

private:
    // Puts a space only between words, so SetTop followed by SetLeft gives "top left" and can be
    // compared with a plain literal.
    void Log(const char* s) { fsCalls += fsCalls.empty() ? s : std::string(" ") + s; }
};

// The base class has pointed the store at the test's own registry by the time SetUp runs, and
// takes that away only after TearDown.
class RegIoTest : public test::RegStoreTest {
protected:
    // The extension has to match the last part of kUserSection. Otherwise WriteReg would fill one
    // key and the store would read another.
    void SetUp() override { gsUserKeyExtension = u"Mirvan"; }
    // The extension and the single instance outlive the fixture object. Left as they are, they
    // would carry one test's key and properties into the next test of the same process.
    void TearDown() override {
        gsUserKeyExtension.clear();
        TRegIo::InstanceRelease();
    }
};

// In decimal 80, 157, 1 and 120, as kAllLoaded expects them. SH is missing here because it belongs
// to the base key, so a body needs it under kBaseSection for a complete load.
const std::string kAllUserValues = "\"FVH\"=dword:00000050\n"
                                   "\"TbW\"=dword:0000009d\n"
                                   "\"NOSC\"=dword:00000001\n"
                                   "\"HLTH\"=dword:00000078\n"
                                   "\"HLTT\"=\"ERR;Timeout;;\"\n";
const Props kAllLoaded{true, 80, 157, 1, 120, u"ERR;Timeout;;"};

} // namespace

// Nothing is written first, so not even the base key exists. A missing key makes each read return
// false, unlike an existing key without values, for which WindowSizeLoad and ReadMemoryStream
// return true.
TEST_F(RegIoTest, FirstStartWithoutAnyKey) {
    TestWindow window;
    EXPECT_FALSE(TRegIo::WindowSizeLoad(window));
    EXPECT_EQ(window.fsCalls, "");

    EXPECT_EQ(Props::Of(TRegIo::Instance()), kInitial);
    EXPECT_FALSE(TRegIo::Instance().CurrentUserLoad());
    EXPECT_EQ(Props::Of(TRegIo::Instance()), kInitial);

    // The filler shows that a failed read changes neither the size nor the bytes of the buffer.
    std::vector<uint8_t> buffer(8, 0xEE);
    EXPECT_FALSE(TRegIo::ReadMemoryStream(u"LVCW", buffer));
    EXPECT_EQ(buffer, std::vector<uint8_t>(8, 0xEE));
    EXPECT_FALSE(StoreExists()) << "reading created a key";
}

// The reference is dangling once the instance is released, so it isn't used after that. The new
// object is recognised by its properties, 3 columns instead of 7, since its address could be the
// same again.
TEST_F(RegIoTest, InstanceIsOneObjectUntilReleased) {
    TRegIo& first = TRegIo::Instance();
    first.SetNumberOfSortedCols(7);
    EXPECT_EQ(&TRegIo::Instance(), &first);
    TRegIo::InstanceRelease();
    EXPECT_EQ(Props::Of(TRegIo::Instance()), kInitial);
}

TEST_F(RegIoTest, SaveWritesTheRegistryExport) {
    TRegIo io;
    // The text holds quotes and backslashes, which the export has to escape, and a letter outside
    // ASCII. The -1 has to come out as dword:ffffffff.
    Props{false, 80, 157, -1, 100, u"ERR;\"x\";C:\\temp;Gr\u00FCn;"}.ApplyTo(io);
    ASSERT_TRUE(io.CurrentUserSave());
    TestWindow window;
    window.fLeft = 10, window.fTop = 20, window.fWidth = 800, window.fHeight = 600;
    ASSERT_TRUE(TRegIo::WindowSizeSave(window));
    ASSERT_TRUE(TRegIo::WriteMemoryStream(u"LVCW", {3, 0, 80, 0}));

    // MF is left, top, width and height as four little-endian 32-bit integers: 800 is 0x320 and
    // gives 20,03,00,00; 600 is 0x258 and gives 58,02,00,00. The two empty keys at the top matter
    // for the byte comparison of the file only, as the canonical form adds parent keys by itself.
    // For that comparison the values also have to stand in the order of the three calls above.
    const std::string expected = "[HKEY_CURRENT_USER\\Software]\n"
                                 "\n"
                                 "[HKEY_CURRENT_USER\\Software\\Quorvel Software Design]\n"
                                 "\n" +
                                 kBaseSection +
                                 "\"SH\"=dword:00000000\n"
                                 "\n" +
                                 kUserSection +
                                 "\"FVH\"=dword:00000050\n"
                                 "\"TbW\"=dword:0000009d\n"
                                 "\"NOSC\"=dword:ffffffff\n"
                                 "\"HLTH\"=dword:00000064\n"
                                 "\"HLTT\"=\"ERR;\\\"x\\\";C:\\\\temp;Grün;\"\n"
                                 "\"WS\"=dword:00000000\n"
                                 "\"MF\"=hex:0a,00,00,00,14,00,00,00,20,03,00,00,"
                                 "58,02,00,00\n"
                                 "\"LVCW\"=hex:03,00,50,00\n"
                                 "\n";
    EXPECT_EQ(StoreText(), test::CanonicalRegBody(expected));
#ifndef _WIN32
    // The file lists keys and values in the order they were written.
    EXPECT_EQ(FileBytes(), test::RegFileBytes(expected)) << FileText();
#endif
}

TEST_F(RegIoTest, AnotherStoreObjectReadsWhatOneSaved) {
    // Covers the limits of the integers, characters inside and outside the 16-bit range, and texts
    // that look like the syntax of the export itself. The text with line breaks has to stay last:
    // each case overwrites the one before, and the checks after the loop look at what the file
    // holds then.
    const Props saved[] = {
        {false, 80, 157, 5, 120, u"ERR;Timeout;;"},
        {true, INT32_MIN, INT32_MAX, -1, 0, u""},
        {true, 1, 2, 3, 4, u"Gr\u00FC\u00DFe;\u4E2D\u6587;\U0001F600;\u00BB \u20AC;"},
        {true, 1, 2, 3, 4, u"  \"quoted; text\";C:\\dir\\;back\\\\slash\\\";"},
        {true, 1, 2, 3, 4, u"=@[HKEY_CURRENT_USER\\x];\"y\"=dword:1;hex:00\\"},
        {true, 1, 2, 3, 4, u"two\r\nlines;tab\there;cr\ronly;lf\nonly;"},
    };
    // Writer and reader are separate objects, so a property that was never saved can't pass by
    // still being in memory.
    for (const Props& p : saved) {
        TRegIo writer;
        p.ApplyTo(writer);
        ASSERT_TRUE(writer.CurrentUserSave()) << p;
        TRegIo reader;
        EXPECT_TRUE(reader.CurrentUserLoad()) << p;
        EXPECT_EQ(Props::Of(reader), p) << StoreText();
    }
#ifndef _WIN32
    // The last text has line breaks, which can't stand between quotes: it goes as UTF-16LE bytes.
    EXPECT_NE(FileText().find("\"HLTT\"=hex(1):"), std::string::npos) << FileText();
    EXPECT_EQ(FileText().find("lines"), std::string::npos) << FileText();
#endif
}

// Without an extension the user key is the base key itself, with no backslash at the end. SH and
// the other values then share one key without getting in each other's way.
TEST_F(RegIoTest, EmptyKeyExtensionPutsEverythingIntoTheBaseKey) {
    gsUserKeyExtension.clear();
    EXPECT_EQ(TRegIo::UserKey(), u"Software\\Quorvel Software Design\\Mirvan001");
    TRegIo writer;
    kHeld.ApplyTo(writer);
    ASSERT_TRUE(writer.CurrentUserSave());
    TestWindow window;
    ASSERT_TRUE(TRegIo::WindowSizeSave(window));
    EXPECT_EQ(StoreText(), test::CanonicalRegBody(kBaseSection +
                                                  "\"SH\"=dword:00000000\n"
                                                  "\"FVH\"=dword:0000000b\n"
                                                  "\"TbW\"=dword:0000000c\n"
                                                  "\"NOSC\"=dword:0000000d\n"
                                                  "\"HLTH\"=dword:0000000e\n"
                                                  "\"HLTT\"=\"held\"\n"
                                                  "\"WS\"=dword:00000000\n"
                                                  "\"MF\"=hex:64,00,00,00,32,00,00,00,d7,02,00,00,03,02,00,00\n"));
    TRegIo reader;
    EXPECT_TRUE(reader.CurrentUserLoad());
    EXPECT_EQ(Props::Of(reader), kHeld);
}

// The key is worked out from the global at the time of the call, so the extension set here
// replaces the one from SetUp.
TEST_F(RegIoTest, UserKeyHasTheExtensionBelowTheBaseKey) {
    gsUserKeyExtension = u"site";
    EXPECT_EQ(TRegIo::UserKey(), u"Software\\Quorvel Software Design\\Mirvan001\\site");
}

// The expected values show the order of reading: SH from the base key, then FVH, TbW, NOSC, HLTH
// and HLTT from the user key. What was read before a failure stays loaded, and what comes after
// keeps its held value. HLTT is the exception: when it is missing, the text becomes empty and the
// load still succeeds.
TEST_F(RegIoTest, LoadStopsAtTheFirstFailedRead) {
    struct Case {
        const char* what;
        std::string body;
        bool result;
        // With FVH 0x50 present and TbW missing, for example, the result is 80, 12, 13, 14 and
        // "held": NOSC and HLTH are in the store too, but are no longer read.
        Props expected;
    } cases[] = {
        {"every value", kBaseSection + "\"SH\"=dword:00000001\n" + kUserSection + kAllUserValues,
         true, kAllLoaded},
        {"SH 0 turns tooltips off",
         kBaseSection + "\"SH\"=dword:00000000\n" + kUserSection + kAllUserValues,
         true,
         {false, 80, 157, 1, 120, u"ERR;Timeout;;"}},
        {"any SH but 0 means on",
         kBaseSection + "\"SH\"=dword:ffffffff\n" + kUserSection + kAllUserValues, true,
         kAllLoaded},
        {"base key without SH", kBaseSection + kUserSection + kAllUserValues, false, kHeld},
        {"SH of the wrong type", kBaseSection + "\"SH\"=\"1\"\n" + kUserSection + kAllUserValues,
         false, kHeld},
        {"SH of two bytes", kBaseSection + "\"SH\"=hex(4):01,00\n" + kUserSection + kAllUserValues,
         false, kHeld},
        {"no user key",
         kBaseSection + "\"SH\"=dword:00000001\n",
         false,
         {true, 11, 12, 13, 14, u"held"}},
        {"FVH present, TbW missing",
         kBaseSection + "\"SH\"=dword:00000001\n" + kUserSection +
             "\"FVH\"=dword:00000050\n\"NOSC\"=dword:00000001\n\"HLTH\"=dword:00000078\n",
         false,
         {true, 80, 12, 13, 14, u"held"}},
        {"NOSC as text",
         kBaseSection + "\"SH\"=dword:00000001\n" + kUserSection +
             "\"FVH\"=dword:00000050\n\"TbW\"=dword:0000009d\n\"NOSC\"=\"1\"\n"
             "\"HLTH\"=dword:00000078\n\"HLTT\"=\"a;\"\n",
         false,
         {true, 80, 157, 13, 14, u"held"}},
        {"HLTT missing",
         kBaseSection + "\"SH\"=dword:00000001\n" + kUserSection +
             "\"FVH\"=dword:00000050\n\"TbW\"=dword:0000009d\n\"NOSC\"=dword:00000001\n"
             "\"HLTH\"=dword:00000078\n",
         true,
         {true, 80, 157, 1, 120, u""}},
        {"HLTT binary",
         kBaseSection + "\"SH\"=dword:00000001\n" + kUserSection +
             "\"FVH\"=dword:00000050\n\"TbW\"=dword:0000009d\n\"NOSC\"=dword:00000001\n"
             "\"HLTH\"=dword:00000078\n\"HLTT\"=hex:41,00,00,00\n",
         false,
         {true, 80, 157, 1, 120, u"held"}},
        {"HLTT expandable, not expanded",
         kBaseSection + "\"SH\"=dword:00000001\n" + kUserSection +
             "\"FVH\"=dword:00000050\n\"TbW\"=dword:0000009d\n\"NOSC\"=dword:00000001\n"
             "\"HLTH\"=dword:00000078\n\"HLTT\"=hex(2):25,00,58,00,25,00,3b,00,00,00\n",
         true,
         {true, 80, 157, 1, 120, u"%X%;"}},
        {"HLTT up to its first NUL",
         kBaseSection + "\"SH\"=dword:00000001\n" + kUserSection +
             "\"FVH\"=dword:00000050\n\"TbW\"=dword:0000009d\n\"NOSC\"=dword:00000001\n"
             "\"HLTH\"=dword:00000078\n\"HLTT\"=hex(1):61,00,3b,00,00,00,62,00,00,00\n",
         true,
         {true, 80, 157, 1, 120, u"a;"}},
        {"names in other letter case",
         "[hkey_current_user\\software\\QUORVEL software DESIGN\\mirvan001]\n\"sh\"=dword:0\n"
         "[HKEY_CURRENT_USER\\Software\\Quorvel Software Design\\Mirvan001\\MIRVAN]\n"
         "\"fvh\"=dword:1\n\"TBW\"=dword:2\n\"nosc\"=dword:3\n\"hlth\"=dword:4\n\"hltt\"=\"t\"\n",
         true,
         {false, 1, 2, 3, 4, u"t"}},
    };
    for (const Case& c : cases) {
        WriteReg(c.body);
        TRegIo io;
        // Each property starts with a value that no case stores, so one that was left alone can be
        // told from one that was loaded.
        kHeld.ApplyTo(io);
        EXPECT_EQ(io.CurrentUserLoad(), c.result) << c.what;
        EXPECT_EQ(Props::Of(io), c.expected) << c.what;
    }
}

// MF is handled before WS. An MF that is missing or too short is skipped and WS still applies; one
// that is too long or of text type ends the load, so the state isn't set either. A WS that is
// missing or of the wrong type leaves the state as it was.
TEST_F(RegIoTest, WindowSizeLoadAppliesWhatItCanRead) {
    const std::string mf16 = "\"MF\"=hex:0a,00,00,00,14,00,00,00,20,03,00,00,58,02,00,00\n";
    // The setters are called with top before left, although left comes first in the bytes of MF.
    const char* kPlaced = "top left width height";
    struct Case {
        const char* what;
        std::string values;
        std::string calls;
        // Only its rectangle and state are compared. Its own log stays empty, as the fields are
        // set directly, which is why the expected calls are given separately.
        TestWindow expected;
    };
    // The rectangle held by mf16: 0x0a, 0x14, 0x320 and 0x258 are 10, 20, 800 and 600.
    auto placed = [](EWindowState state) {
        TestWindow w;
        w.fLeft = 10, w.fTop = 20, w.fWidth = 800, w.fHeight = 600, w.fState = state;
        return w;
    };
    // Keeps the initial rectangle of TestWindow, for cases where MF isn't applied.
    auto unplaced = [](EWindowState state) {
        TestWindow w;
        w.fState = state;
        return w;
    };
    const Case cases[] = {
        {"normal", mf16 + "\"WS\"=dword:00000000\n", std::string(kPlaced) + " normal",
         placed(wsNormal)},
        {"maximized", mf16 + "\"WS\"=dword:00000002\n", std::string(kPlaced) + " maximized",
         placed(wsMaximized)},
        {"saved minimized, restored normal", mf16 + "\"WS\"=dword:00000001\n",
         std::string(kPlaced) + " normal", placed(wsNormal)},
        {"MF of 12 bytes is ignored",
         "\"MF\"=hex:0a,00,00,00,14,00,00,00,20,03,00,00\n\"WS\"=dword:00000002\n", "maximized",
         unplaced(wsMaximized)},
        {"MF of 20 bytes stops the load",
         "\"MF\"=hex:0a,00,00,00,14,00,00,00,20,03,00,00,58,02,00,00,00,00,00,00\n"
         "\"WS\"=dword:00000002\n",
         "", unplaced(wsNormal)},
        {"MF as text stops the load", "\"MF\"=\"0a\"\n\"WS\"=dword:00000002\n", "",
         unplaced(wsNormal)},
        {"MF without type", "\"MF\"=hex(0):0a,00,00,00,14,00,00,00,20,03,00,00,58,02,00,00\n",
         kPlaced, placed(wsNormal)},
        {"MF missing", "\"WS\"=dword:00000002\n", "maximized", unplaced(wsMaximized)},
        {"WS missing", mf16, kPlaced, placed(wsNormal)},
        {"WS as text", mf16 + "\"WS\"=\"2\"\n", kPlaced, placed(wsNormal)},
        {"empty user key", "", "", unplaced(wsNormal)},
    };
    for (const Case& c : cases) {
        WriteReg(kUserSection + c.values);
        TestWindow window;
        // True in every case, even when MF stops the load: the result says that the user key could
        // be opened, not that its values were usable.
        EXPECT_TRUE(TRegIo::WindowSizeLoad(window)) << c.what;
        EXPECT_EQ(window.fsCalls, c.calls) << c.what;
        EXPECT_EQ(window.fLeft, c.expected.fLeft) << c.what;
        EXPECT_EQ(window.fTop, c.expected.fTop) << c.what;
        EXPECT_EQ(window.fWidth, c.expected.fWidth) << c.what;
        EXPECT_EQ(window.fHeight, c.expected.fHeight) << c.what;
        EXPECT_EQ(window.fState, c.expected.fState) << c.what;
    }
}

// The numbers are signed and aren't fitted to a screen. 80,f8,ff,ff is 0xFFFFF880, that is -1920,
// as on a monitor to the left of the main one; a width of 0 and the largest height pass unchanged
// too.
TEST_F(RegIoTest, WindowPlacementIsAppliedAsStored) {
    WriteReg(kUserSection + "\"MF\"=hex:80,f8,ff,ff,fb,ff,ff,ff,00,00,00,00,ff,ff,ff,7f\n");
    TestWindow window;
    EXPECT_TRUE(TRegIo::WindowSizeLoad(window));
    EXPECT_EQ(window.fLeft, -1920);
    EXPECT_EQ(window.fTop, -5);
    EXPECT_EQ(window.fWidth, 0);
    EXPECT_EQ(window.fHeight, INT32_MAX);
}

// Only a window in normal state writes MF; the other two states write WS alone. The rectangle
// saved first therefore has to survive both cases, as the second runs on the store the first one
// left.
TEST_F(RegIoTest, MaximizedOrMinimizedKeepsTheLastNormalRectangle) {
    TestWindow normal;
    normal.fLeft = -1900, normal.fTop = 30, normal.fWidth = 1024, normal.fHeight = 700;
    ASSERT_TRUE(TRegIo::WindowSizeSave(normal));

    const struct {
        EWindowState saved;
        const char* ws;
        EWindowState restored;
    } cases[] = {{wsMaximized, "00000002", wsMaximized}, {wsMinimized, "00000001", wsNormal}};
    for (const auto& c : cases) {
        TestWindow window;
        // Differs from the saved rectangle in all four numbers, so it would show up below if the
        // save had replaced MF.
        window.fLeft = 0, window.fTop = 0, window.fWidth = 1920, window.fHeight = 1080;
        window.fState = c.saved;
        ASSERT_TRUE(TRegIo::WindowSizeSave(window));
        EXPECT_NE(StoreText().find(std::string("\"WS\"=dword:") + c.ws), std::string::npos)
            << StoreText();

        // Minimized is stored as 1 but comes back as normal, so the program doesn't start with its
        // window out of sight.
        TestWindow restored;
        EXPECT_TRUE(TRegIo::WindowSizeLoad(restored));
        EXPECT_EQ(restored.fLeft, -1900);
        EXPECT_EQ(restored.fTop, 30);
        EXPECT_EQ(restored.fWidth, 1024);
        EXPECT_EQ(restored.fHeight, 700);
        EXPECT_EQ(restored.fState, c.restored);
    }
}

// The buffer's size on entry is the limit. On success the buffer is cut to the length of the
// value, so 2 bytes read into 4 leave a vector of 2; a missing value counts as one of 0 bytes. A
// value that is too long, a text or an integer makes the call fail.
TEST_F(RegIoTest, ReadMemoryStreamTakesAtMostTheBufferSize) {
    const std::vector<uint8_t> kFilled(4, 0xEE);
    struct Case {
        const char* what;
        std::string value; // the LVCW line
        size_t size;
        bool result;
        std::vector<uint8_t> after; // empty: unchanged
        // Decides which buffer is expected. When set, it is the filler at its full size; otherwise
        // it is exactly the bytes of after, so that an empty list there means a buffer that was
        // emptied, as for a missing value.
        bool unchanged;
    } cases[] = {
        {"exactly the size", "\"LVCW\"=hex:01,02,03,04\n", 4, true, {1, 2, 3, 4}, false},
        {"less than the size", "\"LVCW\"=hex:01,02\n", 4, true, {1, 2}, false},
        {"longer than the size", "\"LVCW\"=hex:01,02,03,04,05\n", 4, false, {}, true},
        {"missing", "", 4, true, {}, false},
        {"empty", "\"LVCW\"=hex:\n", 4, true, {}, false},
        {"without type", "\"LVCW\"=hex(0):09\n", 4, true, {9}, false},
        {"of a type the store doesn't know",
         "\"LVCW\"=hex(7):41,00,00,00\n",
         4,
         true,
         {0x41, 0, 0, 0},
         false},
        {"text", "\"LVCW\"=\"ab\"\n", 4, false, {}, true},
        {"expandable text", "\"LVCW\"=hex(2):41,00,00,00\n", 4, false, {}, true},
        {"integer", "\"LVCW\"=dword:00000001\n", 4, false, {}, true},
        {"buffer of 0 bytes, value missing", "", 0, true, {}, false},
        {"buffer of 0 bytes, value of 1 byte", "\"LVCW\"=hex:07\n", 0, false, {}, true},
    };
    for (const Case& c : cases) {
        // The user key is written in each case, even when the value line is empty. Without the
        // key, the cases with a missing value would return false.
        WriteReg(kUserSection + c.value);
        std::vector<uint8_t> buffer(c.size, 0xEE);
        EXPECT_EQ(TRegIo::ReadMemoryStream(u"LVCW", buffer), c.result) << c.what;
        EXPECT_EQ(buffer, c.unchanged ? std::vector<uint8_t>(c.size, 0xEE) : c.after) << c.what;
    }
}

TEST_F(RegIoTest, MemoryStreamRoundTrip) {
    // Long enough to be wrapped in the file, and with every byte value in it: multiples of 7
    // modulo 256 run through all 256 values before they repeat.
    std::vector<uint8_t> layout(600);
    for (size_t i = 0; i < layout.size(); ++i)
        layout[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(TRegIo::WriteMemoryStream(u"LVCW", layout));
    ASSERT_TRUE(TRegIo::WriteMemoryStream(u"Empty", {}));

    // Larger than the value, so the comparison below also checks that the read cuts the buffer to
    // 600 bytes.
    std::vector<uint8_t> buffer(1024);
    EXPECT_TRUE(TRegIo::ReadMemoryStream(u"LVCW", buffer));
    EXPECT_EQ(buffer, layout);
    // Filled again, so that only the read of the empty value can have emptied it.
    buffer.assign(16, 1);
    EXPECT_TRUE(TRegIo::ReadMemoryStream(u"Empty", buffer));
    EXPECT_TRUE(buffer.empty());

    EXPECT_NE(StoreText().find("\"Empty\"=hex:\n"), std::string::npos) << StoreText();
#ifndef _WIN32
    // Long lists are wrapped like regedit's: no line longer than 80 characters.
    const std::string text = FileText();
    // Steps from one line feed to the next and counts on the file ending in one, as the export in
    // SaveWritesTheRegistryExport does. RegFileText has already removed the carriage returns, so
    // they don't count towards the 80.
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
        start = end + 1;
    }
#endif
}

// Neither the folder nor what follows the first dot of the file name distinguishes the keys:
// a.test.ini and a.ini in different folders share one, while b.ini has its own.
TEST_F(RegIoTest, ConfigurationsWithTheSameFirstNameShareTheirKey) {
    TIniFileIo config;
    config.SetFileName(u"/etc/mirvan/a.test.ini");
    gsUserKeyExtension = config.UserKeyExtension();
    TRegIo writer;
    writer.SetNumberOfSortedCols(5);
    ASSERT_TRUE(writer.CurrentUserSave());

    config.SetFileName(u"/home/user/a.ini");
    gsUserKeyExtension = config.UserKeyExtension();
    TRegIo reader;
    EXPECT_TRUE(reader.CurrentUserLoad());
    EXPECT_EQ(reader.NumberOfSortedCols(), 5);

    config.SetFileName(u"/home/user/b.ini");
    gsUserKeyExtension = config.UserKeyExtension();
    TRegIo other;
    // The base key with SH exists by now, but the user key of b doesn't. The load fails there and
    // the column count keeps its initial 3.
    EXPECT_FALSE(other.CurrentUserLoad());
    EXPECT_EQ(other.NumberOfSortedCols(), 3);
}

// The two extensions take turns, so each write happens while the other key already has content
// that has to survive it.
TEST_F(RegIoTest, StoresSharingTheFileKeepEachOthersValues) {
    gsUserKeyExtension = u"a";
    TRegIo first;
    first.SetNumberOfSortedCols(1);
    ASSERT_TRUE(first.CurrentUserSave());

    gsUserKeyExtension = u"b";
    TRegIo second;
    second.SetNumberOfSortedCols(2);
    // The first store saved SH as on. The base key is common to both, so this later save wins, and
    // readerA sees it as well.
    second.SetShowHint(false);
    ASSERT_TRUE(second.CurrentUserSave());
    ASSERT_TRUE(TRegIo::WriteMemoryStream(u"LVCW", {2, 2}));

    gsUserKeyExtension = u"a";
    ASSERT_TRUE(TRegIo::WriteMemoryStream(u"LVCW", {1, 1}));
    TRegIo readerA;
    EXPECT_TRUE(readerA.CurrentUserLoad());
    EXPECT_EQ(readerA.NumberOfSortedCols(), 1);
    EXPECT_FALSE(readerA.ShowHint()) << "SH is shared by all configurations";
    std::vector<uint8_t> layout(4);
    EXPECT_TRUE(TRegIo::ReadMemoryStream(u"LVCW", layout));
    EXPECT_EQ(layout, (std::vector<uint8_t>{1, 1}));

    gsUserKeyExtension = u"b";
    TRegIo readerB;
    EXPECT_TRUE(readerB.CurrentUserLoad());
    EXPECT_EQ(readerB.NumberOfSortedCols(), 2);
    // The read before cut the buffer to 2 bytes. As its size limits the next read, it gets its
    // room back first.
    layout.resize(4);
    EXPECT_TRUE(TRegIo::ReadMemoryStream(u"LVCW", layout));
    EXPECT_EQ(layout, (std::vector<uint8_t>{2, 2}));
}

// With a file as the store, a write that started from an old copy of the content would drop what
// the other thread had just added. Both threads only read the global extension, which mustn't
// change while they run.
TEST_F(RegIoTest, ConcurrentWritersLoseNothing) {
    constexpr int kWrites = 15;
    auto writer = [](char aName) {
        for (int i = 0; i < kWrites; ++i) {
            // Gives A0 to A14 and B0 to B14, so no thread overwrites a name of the other and each
            // of the 30 values has to be there at the end.
            const UString name = UString(1, static_cast<UChar>(aName)) + IntToStr(i);
            EXPECT_TRUE(TRegIo::WriteMemoryStream(name, {static_cast<uint8_t>(i)}));
        }
    };
    std::thread a(writer, 'A');
    std::thread b(writer, 'B');
    a.join();
    b.join();
    for (const char name : {'A', 'B'}) {
        for (int i = 0; i < kWrites; ++i) {
            // A lost value would still be read with success, as a missing one counts as empty. It
            // is the comparison of the contents that finds it, with the filler ruling out a buffer
            // left untouched.
            std::vector<uint8_t> value(1, 0xEE);
            const UString valueName = UString(1, static_cast<UChar>(name)) + IntToStr(i);
            EXPECT_TRUE(TRegIo::ReadMemoryStream(valueName, value));
            EXPECT_EQ(value, std::vector<uint8_t>(1, static_cast<uint8_t>(i))) << ToUtf8(valueName);
        }
    }
}

#ifndef _WIN32
TEST_F(RegIoTest, UnreadableFileIsKeptAsideAndReadAsEmpty) {
    // A file that reads well, from which two of the cases are cut. One loses its last byte and so
    // half a character; the other ends 20 bytes, or 10 characters, after the start of the FVH
    // line, at "FVH"=dwor.
    const std::string valid = test::RegFileBytes(kBaseSection + "\"SH\"=dword:00000001\n" +
                                                 kUserSection + kAllUserValues);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"garbage", std::string("\x00\x01\x02garbage\xFF\xFE\n", 13)},
        {"UTF-16 cut in a character", valid.substr(0, valid.size() - 1)},
        {"cut in a line", valid.substr(0, valid.find(std::string("\"\0F\0V\0H\0", 8)) + 20)},
        {"no version line", "[HKEY_CURRENT_USER\\Software]\n"},
        {"value before any key", "Windows Registry Editor Version 5.00\n\n\"SH\"=dword:1\n"},
        {"list continued past the end",
         "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\x]\n\"MF\"=hex:01,02,\\\n"},
        {"unknown value form",
         "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\x]\n\"SH\"=qword:1\n"},
        {"invalid UTF-8", "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\\xFC]\n"},
    };
    for (const auto& c : cases) {
        // Frees the name for the copy of this case. With the copy of the previous case still
        // there, the new one would get the next name, .broken.2.
        std::filesystem::remove(fsFile + ".broken");
        fDir.Write("Mirvan001.reg", c.bytes);

        TestWindow window;
        EXPECT_FALSE(TRegIo::WindowSizeLoad(window)) << c.what;
        TRegIo io;
        kHeld.ApplyTo(io);
        EXPECT_FALSE(io.CurrentUserLoad()) << c.what;
        EXPECT_EQ(Props::Of(io), kHeld) << c.what;
        // Loading treats the content as an empty store but leaves the file alone. Only the save
        // below sets it aside and starts a new one.
        EXPECT_EQ(FileBytes(), c.bytes) << c.what << ": reading changed the file";

        ASSERT_TRUE(io.CurrentUserSave()) << c.what;
        EXPECT_EQ(test::ReadAll(fsFile + ".broken"), c.bytes) << c.what;
        TRegIo reader;
        EXPECT_TRUE(reader.CurrentUserLoad()) << c.what;
        EXPECT_EQ(Props::Of(reader), kHeld) << c.what;
    }
    // Only a file that couldn't be read is copied, and an earlier copy stays.
    EXPECT_FALSE(std::filesystem::exists(fsFile + ".broken.2"));
    // The copy from the last case still has the name .broken, so this one has to go to .broken.2
    // and leave the first as it is.
    fDir.Write("Mirvan001.reg", "junk");
    ASSERT_TRUE(TRegIo::WriteMemoryStream(u"LVCW", {1}));
    EXPECT_EQ(test::ReadAll(fsFile + ".broken.2"), "junk");
    EXPECT_NE(test::ReadAll(fsFile + ".broken"), "junk");
}

#endif

// No key exists yet, so each write fails on creating one and each load on opening it. Neither may
// touch the properties or the window.
TEST_F(RegIoTest, FailedWritesReportFalse) {
    BlockNewKeys();
    TRegIo io;
    kHeld.ApplyTo(io);
    EXPECT_FALSE(io.CurrentUserSave());
    TestWindow window;
    EXPECT_FALSE(TRegIo::WindowSizeSave(window));
    EXPECT_FALSE(TRegIo::WriteMemoryStream(u"LVCW", {1}));
    EXPECT_FALSE(io.CurrentUserLoad());
    EXPECT_FALSE(TRegIo::WindowSizeLoad(window));
    EXPECT_EQ(Props::Of(io), kHeld);
    EXPECT_EQ(window.fsCalls, "");
}

#ifndef _WIN32
// Here the keys can be opened and the failure comes at the first value. The file has to stay the
// same to the byte, so that no half of a save remains: kHeld would have turned SH to 0.
TEST_F(RegIoTest, FailedWriteStopsTheSave) {
    const std::string before = test::RegFileBytes(kBaseSection + "\"SH\"=dword:00000001\n" +
                                                  kUserSection + kAllUserValues);
    fDir.Write("Mirvan001.reg", before);
    // The keys exist, so they open; every value write needs the lock, which can't be taken.
    std::filesystem::create_directory(fsFile + ".lock");
    TRegIo io;
    kHeld.ApplyTo(io);
    EXPECT_FALSE(io.CurrentUserSave());
    TestWindow window;
    EXPECT_FALSE(TRegIo::WindowSizeSave(window));
    EXPECT_FALSE(TRegIo::WriteMemoryStream(u"LVCW", {1}));
    EXPECT_EQ(FileBytes(), before);

    TRegIo reader;
    EXPECT_TRUE(reader.CurrentUserLoad()) << "reading needs no lock";
    EXPECT_EQ(Props::Of(reader), kAllLoaded);
}

// A directory takes the place of the file, so there is no content to set aside. Unlike a file with
// broken content, this makes saving fail as well, and the directory stays where it is.
TEST_F(RegIoTest, FileThatCannotBeReadOpensNoKey) {
    std::filesystem::create_directory(fsFile);
    TRegIo io;
    EXPECT_FALSE(io.CurrentUserLoad());
    EXPECT_FALSE(io.CurrentUserSave());
    TestWindow window;
    EXPECT_FALSE(TRegIo::WindowSizeLoad(window));
    EXPECT_FALSE(TRegIo::WindowSizeSave(window));
    EXPECT_TRUE(std::filesystem::is_directory(fsFile));
}
#endif
