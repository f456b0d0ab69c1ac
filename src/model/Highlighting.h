#pragma once
// A highlighting rule: a search text with a colour, a counter of the lines that contain the text,
// and a state that says whether matching lines are shown plainly, marked or hidden.

#include <cstdint>
#include <vector>

#include "model/TextPattern.h"
#include "util/UString.h"

namespace mirvan {

// The order matters: every state before esHide lets matching lines through the filter.
enum EStateValue : uint8_t { esNone, esNoneDone, esMark, esMarked, esHide, esHidden, esUnknown };

// Colour value: red in the lowest byte, then green, then blue.
using TColor = uint32_t;

// Everything after the first aChar up to, not including, the next one; empty without a second.
UString TextBetween(const UString& aText, UChar aChar);
// A six-character hexadecimal text as a number, else aDefault.
int32_t ColorFromHex(const UString& aText, int32_t aDefault);

class THighlighting {
public:
    // aText: the configuration key, holding the rule's text between double quotes, and after the
    // closing quote optionally a slash and the options' letters ("i" without Match case, "r" a
    // regular expression: "ERROR|FATAL"/ri); aColor: the colour as six hexadecimal digits, blue,
    // green, red.
    THighlighting(const UString& aText, const UString& aColor);

    const UString& Text() const { return FsText; }
    void SetText(const UString& s) { FsText = s; }
    TColor Color() const { return FColor; }
    // Match case and Regular expression; a key of the configuration gives them after its text's
    // closing quote (see the constructor).
    TMatchOptions Options() const { return fOptions; }
    void SetOptions(TMatchOptions aOptions) { fOptions = aOptions; }
    // The options the configuration key gave.
    TMatchOptions ConfiguredOptions() const { return fConfiguredOptions; }
    EStateValue State() const { return FeState; }

    void ResetCounter() { FuCounter = 0; }
    void IncCounter() { ++FuCounter; }
    void AddToCounter(int32_t n) { FuCounter += n; }
    int32_t Counter() const { return FuCounter; }
    UString CounterAsStr() const { return IntToStr(FuCounter); }

    // Records the user's choice of the three state buttons: 1 mark, 2 hide, anything else none.
    // (The rule takes the buttons' index as it stands; the toolbox owns the buttons.)
    void ChangeState(int aRadioButtonIndex);
    // Settles a requested state; true when lines entered or left hiding.
    bool UpdateState();

private:
    UString FsText;
    TColor FColor;
    int32_t FuCounter = 0;
    EStateValue feLastState = esNoneDone;
    EStateValue FeState = esNoneDone;
    TMatchOptions fOptions;
    TMatchOptions fConfiguredOptions;
};

// What applying the rules does first: every counter is reset and every requested state settled.
// Returns the rules that have a text, in order; aSort becomes true when one of them entered or
// left hiding.
std::vector<THighlighting*> SettleRules(const std::vector<THighlighting*>& aList, bool& aSort);

} // namespace mirvan
