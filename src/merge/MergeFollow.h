#pragma once
// mirvan-merge --follow: after the view, the lines that are appended to the files, as they
// arrive, in the view's form and through the same rules.

#include <vector>

#include "merge/MergeProgram.h"
#include "util/UString.h"

namespace mirvan {

class TLineRules;
class TLineTable;
class TLogFileInfo;
class TUtf8Output;
struct TViewFormat;

// Lets a closed output show as a failed write instead of ending the program; call before the
// view is written.
void PrepareFollowing();

// Prints the lines that arrive in the table's files (the lines that reach their line end) until
// SIGINT or SIGTERM comes or the output is closed. A file that shrinks or is replaced is read
// from its start again, with a note on the error stream. Returns the exit status: 0, or 1 when
// the output could not be written for another reason than being closed.
int PrintFollowedLines(const TLineTable& aTable, const std::vector<const TLogFileInfo*>& aFiles, const TLineRules& aRules,
                       const TViewFormat& aFormat, TUtf8Output& aOut, const TMergeStreams& aStreams);

} // namespace mirvan
