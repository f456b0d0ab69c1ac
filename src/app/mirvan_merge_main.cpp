/*
 * Turns the command line into UTF-16 strings, runs the merge with them and returns its status as
 * the exit code.
 */
#include <cstdio>
#include <vector>

#include "app/MergeProgram.h"
#include "platform/Paths.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

int main(int argc, char** argv) {
    using namespace mirvan;
    std::vector<UString> args;
#ifdef _WIN32
    int wargc = 0;
    // The narrow argv can lose characters outside the active code page, so the wide command line
    // is split instead.
    wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
    for (int i = 0; i < wargc; ++i) args.push_back(UString(reinterpret_cast<const UChar*>(wargv[i])));
    LocalFree(wargv);
    const bool terminal = _isatty(_fileno(stdout)) != 0;
#else
    for (int i = 0; i < argc; ++i) args.push_back(FromUtf8(argv[i]));
    const bool terminal = ::isatty(STDOUT_FILENO) != 0;
#endif
    (void)argc;
    (void)argv;
    TMergeStreams io;
    io.outIsTerminal = terminal;
    const int status = RunMerge(args, ProgramPath(), io);
    std::fflush(stdout);
    return status;
}
