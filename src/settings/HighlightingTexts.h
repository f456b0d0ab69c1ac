#pragma once
// The stored texts of the highlighting rules: each text followed by a semicolon, read back with
// the value-list splitter and trimmed. Texts that would not read back unchanged (a semicolon
// outside quotes, an odd double quote, blanks at an end, a backslash sequence that looks like an
// escape, a NUL, at which the stored value ends) are written as a quoted escaped stretch; all
// others keep exactly the plain form.

#include <vector>

#include "util/UString.h"

namespace mirvan {

UString HighlightingTextsValue(const std::vector<UString>& aTexts);
std::vector<UString> ParseHighlightingTexts(const UString& aValue);

} // namespace mirvan
