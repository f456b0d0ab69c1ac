#pragma once
// mirvan-merge --follow: after the view, the lines that are appended to the files, as they
// arrive, in the view's form and through the same rules.

#include <vector>

#include "merge/MergeProgram.h"
#include "util/UString.h"

namespace mirvan {

class TOpenLogs;
class TUtf8Output;
struct TViewFormat;

// Lets a closed output show as a failed write instead of ending the program; call before the
// view is written.
void PrepareFollowing();

// Reads on the open logs as the window follows them and prints the lines that arrive (the lines
// that reach their line end), through the rules of the table, in the order they arrive, until
// SIGINT or SIGTERM comes or the output is closed. A file that shrinks or is replaced is read
// from its start again, with a note on the error stream. Returns the exit status: 0, or 1 when
// the output could not be written for another reason than being closed.
int PrintFollowedLines(TOpenLogs& aLogs, const TViewFormat& aFormat, TUtf8Output& aOut, const TMergeStreams& aStreams);

} // namespace mirvan
