/*
 * Checks a highlighting rule built from a key and a colour text: the search text cut from the key,
 * the colour read from hex digits, the display state and the hit counter. A state change takes two
 * calls: ChangeState records the request, and UpdateState settles it and reports whether hiding
 * began or ended.
 */
#include <gtest/gtest.h>

#include "model/Highlighting.h"

using namespace mirvan;

// The text is what stands between the first two quotes, so "x"y" gives x; with fewer than two
// quotes it is empty.
TEST(Highlighting, TextFromTheKey) {
    struct Case {
        const char16_t* key;
        const char16_t* text;
    } cases[] = {
        {u"Orange", u""}, {u"\"ERROR\"", u"ERROR"}, {u"a\"b\"c", u"b"}, {u"\"only one", u""},
        {u"\"\"", u""},   {u"\"x\"y\"", u"x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.key));
        EXPECT_EQ(THighlighting(c.key, u"000000").Text(), c.text);
    }
}

// Exactly six hex digits of either case are accepted; a shorter, longer or otherwise unreadable
// text falls back to 255.
TEST(Highlighting, ColourFromHex) {
    struct Case {
        const char16_t* text;
        TColor color;
    } cases[] = {
        {u"407FFF", 0x407FFF}, {u"407fff", 0x407FFF}, {u"407ff", 255},   {u"GGGGGG", 255},
        {u"", 255},            {u"407FFF0", 255},     {u"000000", 0},   {u"FF0000", 0xFF0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        EXPECT_EQ(THighlighting(u"k", c.text).Color(), c.color);
    }
    // Red is the lowest byte, so the digits read blue, green, red: 40 is 64, 7F is 127, FF is 255.
    // The fallback 255 is therefore pure red.
    const TColor orange = THighlighting(u"k", u"407FFF").Color();
    EXPECT_EQ(orange & 0xFF, 255u);          // red
    EXPECT_EQ((orange >> 8) & 0xFF, 127u);   // green
    EXPECT_EQ((orange >> 16) & 0xFF, 64u);   // blue
}

TEST(Highlighting, StateMachine) {
    // Every state, each way to leave it, and what settling reports.
    struct Step {
        int change;  // -100: no ChangeState before UpdateState
        EStateValue requested;
        EStateValue settled;
        // True only when the step enters or leaves esHidden: hidden to marked gives true, marked
        // to none gives false.
        bool result;
    };
    THighlighting h(u"\"x\"", u"000000");
    EXPECT_EQ(h.State(), esNoneDone);
    // The steps share one object and each starts from the state the last one left, so their order
    // matters. Requests outside the known values, 7 and -1, count as none.
    const Step steps[] = {
        {-100, esNoneDone, esNoneDone, false},
        {2, esHide, esHidden, true},
        {-100, esHidden, esHidden, false},
        {2, esHide, esHidden, false},
        {1, esMark, esMarked, true},
        {1, esMark, esMarked, false},
        {0, esNone, esNoneDone, false},
        {2, esHide, esHidden, true},
        {0, esNone, esNoneDone, true},
        {7, esNone, esNoneDone, false},
        {-1, esNone, esNoneDone, false},
        {1, esMark, esMarked, false},
        {2, esHide, esHidden, true},
        {2, esHide, esHidden, false},
    };
    int i = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(i++);
        // Without a new request, UpdateState must leave a settled state alone and return false.
        if (s.change != -100) h.ChangeState(s.change);
        EXPECT_EQ(h.State(), s.requested);
        EXPECT_EQ(h.UpdateState(), s.result);
        EXPECT_EQ(h.State(), s.settled);
    }
}

TEST(Highlighting, Counter) {
    THighlighting h(u"\"x\"", u"000000");
    h.IncCounter();
    h.IncCounter();
    h.IncCounter();
    EXPECT_EQ(h.CounterAsStr(), u"3");
    h.ResetCounter();
    EXPECT_EQ(h.CounterAsStr(), u"0");
}
