/*
 * Turns a configuration key and colour into a highlighting rule, then carries the user's choices
 * through two steps. ChangeState only records a request; SettleRules later settles it through
 * UpdateState, zeroes the counters and gathers the rules that have a text. The returned pointers
 * are those of the list passed in.
 */
#include "model/Highlighting.h"

namespace mirvan {

UString TextBetween(const UString& aText, UChar aChar) {
    const size_t first = aText.find(aChar);
    if (first == UString::npos) return UString();
    const size_t second = aText.find(aChar, first + 1);
    if (second == UString::npos) return UString();
    return aText.substr(first + 1, second - first - 1);
}

// The first digit ends up most significant, so "0000FF" gives 255, which as a TColor is pure red.
int32_t ColorFromHex(const UString& aText, int32_t aDefault) {
    if (aText.size() != 6) return aDefault;
    int32_t v = 0;
    for (UChar c : aText) {
        const int d = HexValue(c);
        if (d < 0) return aDefault;
        v = v * 16 + d;
    }
    return v;
}

THighlighting::THighlighting(const UString& aText, const UString& aColor)
    : FsText(TextBetween(aText, u'"')), FColor(static_cast<TColor>(ColorFromHex(aColor, 255))) {
    const size_t open = aText.find(u'"');
    const size_t close = open == UString::npos ? UString::npos : aText.find(u'"', open + 1);
    // With "ERROR"/i the quotes are at 0 and 6, the slash at 7 and the options start at 8; a slash
    // that ends the key leaves them empty.
    if (close != UString::npos && close + 1 < aText.size() && aText[close + 1] == u'/')
        fOptions = MatchOptionsFromText(UStringView(aText).substr(close + 2));
    fConfiguredOptions = fOptions;
}

void THighlighting::ChangeState(int aRadioButtonIndex) {
    switch (aRadioButtonIndex) {
    case 1:
        FeState = esMark;
        break;
    case 2:
        FeState = esHide;
        break;
    default:
        FeState = esNone;
        break;
    }
}

// Choosing hide for a rule already hidden goes through esHide back to esHidden and returns false,
// as feLastState is still esHidden.
bool THighlighting::UpdateState() {
    bool changed = false;
    switch (FeState) {
    case esNone:
        FeState = esNoneDone;
        changed = feLastState == esHidden;
        break;
    case esMark:
        FeState = esMarked;
        changed = feLastState == esHidden;
        break;
    case esHide:
        FeState = esHidden;
        changed = feLastState != esHidden;
        break;
    case esNoneDone:
    case esMarked:
    case esHidden:
    case esUnknown:
        break;
    }
    feLastState = FeState;
    return changed;
}

std::vector<THighlighting*> SettleRules(const std::vector<THighlighting*>& aList, bool& aSort) {
    std::vector<THighlighting*> active;
    for (THighlighting* rule : aList) {
        rule->ResetCounter();
        // A rule without a text is settled too, but what it reports does not count.
        const bool changed = rule->UpdateState();
        if (rule->Text().empty()) continue;
        // Never set to false here, so the caller's earlier value survives.
        if (changed) aSort = true;
        active.push_back(rule);
    }
    return active;
}

} // namespace mirvan
