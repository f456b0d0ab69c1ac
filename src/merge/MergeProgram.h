#pragma once
// mirvan-merge: the merged, highlighted and filtered view of log files on the command line,
// from the same configuration, line table and rules as the program's window.

#include <cstdio>
#include <vector>

#include "util/UString.h"

namespace mirvan {

struct TMergeStreams {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool outIsTerminal = false;
};

// aArgs[0] is the program. Returns the exit status: 0 success, 1 a file could not be read,
// 2 bad usage.
int RunMerge(const std::vector<UString>& aArgs, const UString& aProgramPath, const TMergeStreams& aStreams);

} // namespace mirvan
