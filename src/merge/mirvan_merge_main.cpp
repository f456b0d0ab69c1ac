#include <cstdio>
#include <vector>

#include "merge/MergeProgram.h"
#include "platform/Paths.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifdef _WIN32
namespace {
// The console shows UTF-8 and colour escapes only when told to; what it was told before comes
// back when the program ends, as the console outlives it.
class TConsoleOutput {
public:
    TConsoleOutput() : fHandle(GetStdHandle(STD_OUTPUT_HANDLE)) {
        fbConsole = GetConsoleMode(fHandle, &fMode) != 0;
        if (!fbConsole) return;
        fCodePage = GetConsoleOutputCP();
        SetConsoleOutputCP(CP_UTF8);
        fbEscapes = SetConsoleMode(fHandle, fMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    }
    ~TConsoleOutput() {
        if (!fbConsole) return;
        SetConsoleOutputCP(fCodePage);
        SetConsoleMode(fHandle, fMode);
    }
    TConsoleOutput(const TConsoleOutput&) = delete;
    TConsoleOutput& operator=(const TConsoleOutput&) = delete;

    // A console that understands colour escapes counts as a terminal.
    bool Terminal() const { return fbConsole && fbEscapes; }

private:
    HANDLE fHandle;
    DWORD fMode = 0;
    UINT fCodePage = 0;
    bool fbConsole = false;
    bool fbEscapes = false;
};
} // namespace
#endif

int main(int argc, char** argv) {
    using namespace mirvan;
    std::vector<UString> args;
#ifdef _WIN32
    int wargc = 0;
    wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
    for (int i = 0; i < wargc; ++i) args.push_back(UString(reinterpret_cast<const UChar*>(wargv[i])));
    LocalFree(wargv);
    // Lines end in LF as on every platform, not in the CR LF of text mode.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const TConsoleOutput console;
    const bool terminal = console.Terminal();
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
