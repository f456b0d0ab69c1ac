#pragma once
// mirvan-merge --histogram: the number of shown lines per span of time, per rule, as a
// TAB-separated table.

#include <vector>

#include "util/UString.h"

namespace mirvan {

class THighlighting;
class TLineTable;
class TUtf8Output;
struct TMergeStreams;

// The width of "--histogram=WIDTH" (empty: chosen), or false when it can't be read.
bool ParseHistogramOption(const UString& aValue, UString& aWidth);
// Prints the table of the shown lines; returns the exit status (2 when the table has no time
// column or the width makes too many buckets, with a message on the error stream).
int PrintHistogram(const TLineTable& aTable, const std::vector<THighlighting*>& aRules, const UString& aWidth,
                   TUtf8Output& aOut, const TMergeStreams& aStreams);

} // namespace mirvan
