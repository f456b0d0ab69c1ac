/*
 * Checks how texts are built from placeholders and arguments, and how a message exception turns
 * its ID, parameter and value into text. The parameter is merged into the low byte of the ID
 * first, and the message then shows the resulting ID in hex, a colon and the value. A text given
 * to the constructor, plain or formatted, stands on a line before that short form.
 */
#include <gtest/gtest.h>

#include "util/Format.h"
#include "util/MsgExceptions.h"

using namespace mirvan;

TEST(Format, PlaceholdersAndWidths) {
    EXPECT_EQ(Format(u"%s V%s", {UString(u"Mirvan"), UString(u"1.00.00 ")}), u"Mirvan V1.00.00 ");
    // The precision fills up with zeros, and hex digits come out in upper case.
    EXPECT_EQ(Format(u"%.6x:%d", {0x03020A, -7}), u"03020A:-7");
    EXPECT_EQ(Format(u"%d%%", {50}), u"50%");
    EXPECT_EQ(Format(u"[%5d|%-3s]", {42, UString(u"a")}), u"[   42|a  ]");
    EXPECT_EQ(Format(u"%x", {-1}), u"FFFFFFFF");
    // Too few arguments, or one of the wrong kind, raise an exception rather than leave a gap in
    // the text.
    EXPECT_THROW(Format(u"%d", {}), Exception);
    EXPECT_THROW(Format(u"%d", {UString(u"x")}), Exception);
}

struct MsgCase {
    const char* name;
    EMsg error;
    const char16_t* message;
    uint32_t id;
};

TEST(EMsg, MessageForms) {
    // Where two numbers follow the ID, the first is the parameter and the second the value. The
    // parameter is held to 0..255 before it is added, so 300 gives 0302FF and cannot carry into
    // the next byte.
    const MsgCase cases[] = {
        {"short", EMsg(0x010100, 0), u"010100:0", 0x010100},
        {"negative value", EMsg(0x030100, -1), u"030100:-1", 0x030100},
        {"letter digits upper case", EMsg(0x03020A, 13), u"03020A:13", 0x03020A},
        {"type byte gives seven digits", EMsg(0x01030100, 0), u"1030100:0", 0x01030100},
        {"param clamped to 255", EMsg(0x030200, 300, 5), u"0302FF:5", 0x0302FF},
        {"negative param adds 0", EMsg(0x030200, -4, 5), u"030200:5", 0x030200},
        {"param added", EMsg(0x030200, 6, 6), u"030206:6", 0x030206},
        {"long form", EMsg(u"Bad line", 0x030100, 7), u"Bad line\r\nID: 030100:7", 0x030100},
        {"long form with param", EMsg(u"x", 0x020100, 2, 1), u"x\r\nID: 020102:1", 0x020102},
        {"formatted text", EMsg(u"col %d of %s", FormatArgs{3, UString(u"A")}, 0x030200, 3, 9),
         u"col 3 of A\r\nID: 030203:9", 0x030203},
        {"formatted text without param", EMsg(u"n=%d", FormatArgs{4}, 0x010100, 1), u"n=4\r\nID: 010100:1",
         0x010100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.Message(), c.message);
        EXPECT_EQ(c.error.Id().Value, c.id);
    }
}

TEST(EMsg, MsgNoIsTheShortFormWhateverTheConstructor) {
    const EMsg e(u"Bad line", 0x030100, 7);
    EXPECT_EQ(e.MsgNo(), u"030100:7");
    EXPECT_EQ(e.Text(), u"Bad line");
    EXPECT_EQ(e.Value(), 7);
    EXPECT_STREQ(e.what(), "Bad line\r\nID: 030100:7");
}

TEST(EMsg, IdBytes) {
    // Read from the lowest byte up, 0x01030205 splits into 05, 02, 03 and 01.
    const TMsgId id(0x01030205);
    EXPECT_EQ(id.Param(), 5);
    EXPECT_EQ(id.MethodeNo(), 2);
    EXPECT_EQ(id.UnitNo(), 3);
    EXPECT_EQ(id.TypeNo(), 1);
}
