/*
 * Keeps printing what is added to the open logs after the view is out. Each round reads on through
 * TOpenLogs, appends the lines to the table so that its rules decide which are shown, prints
 * those, then reads changed files again from their start. The round ends with a flush and a check
 * of the output, and a signal handler ends the loop through gStop.
 */
#include "merge/MergeFollow.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "logs/OpenLogs.h"
#include "table/ViewWriter.h"
#include "util/Exception.h"

#ifndef _WIN32
#include <poll.h>
#endif

namespace mirvan {

namespace {

volatile std::sig_atomic_t gStop = 0;

extern "C" void OnStopSignal(int) { gStop = 1; }

// How long to wait between two looks at the files, in steps that look for a signal.
constexpr auto kPollStep = std::chrono::milliseconds(50);
// Five steps of 50 ms make 250 ms between looks, while a signal is noticed after one step.
constexpr int kPollSteps = 5;

// True when the reading end of the output has gone, though nothing was written to it.
bool OutputClosed([[maybe_unused]] std::FILE* aOut) {
#ifdef _WIN32
    return false;
#else
    // No events are asked for, since poll reports POLLERR and POLLHUP regardless; the timeout of 0
    // keeps it from waiting.
    pollfd p{::fileno(aOut), 0, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
#endif
}

void Note(const TMergeStreams& io, const UString& aText) {
    const std::string u = ToUtf8(u"mirvan-merge: " + aText + u"\n");
    std::fwrite(u.data(), 1, u.size(), io.err);
    std::fflush(io.err);
}

// Prints the shown lines of the file from line index aFrom on.
void PrintLines(const TLineTable& aTable, UChar aFileId, size_t aFrom, const TViewFormat& aFormat, TUtf8Output& aOut) {
    const std::span<const TLine> lines = aTable.LinesOf(aFileId);
    for (size_t i = aFrom; i < lines.size(); ++i)
        if (aTable.IsShown(lines[i])) WriteViewLine(aTable, aFormat, lines[i], aOut);
}

} // namespace

void PrepareFollowing() {
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

int PrintFollowedLines(TOpenLogs& aLogs, const TViewFormat& aFormat, TUtf8Output& aOut, const TMergeStreams& io) {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    TLineTable& table = aLogs.Table();
    while (gStop == 0) {
        const TReadOnOutcome outcome = aLogs.ReadOn([&](TLogFileInfo& aRecord, TAppendedLines&& aLines) {
            // Taken before Append: with 120 lines there and 3 arriving, printing starts at index
            // 120.
            const size_t before = table.LinesOf(aRecord.FileId()).size();
            table.Append(aRecord, std::move(aLines));
            PrintLines(table, aRecord.FileId(), before, aFormat, aOut);
        });
        for (const TReadOnOutcome::TChanged& changed : outcome.changed) {
            TLogFileInfo& record = *changed.record;
            Note(io, record.FileName() +
                         (changed.why == TFollowStatus::Truncated ? u" was truncated"
                          : changed.why == TFollowStatus::Recoded ? u" holds UTF-8 text"
                                                                  : u" was replaced") +
                         u"; reading it from its start");
            try {
                aLogs.Reload(record, true);
            } catch (const Exception& e) {
                Note(io, e.Message());
            }
            // Runs after a failed reload too, so the lines read before the failure are printed.
            PrintLines(table, record.FileId(), 0, aFormat, aOut);
        }
        aOut.Flush();
        if (std::fflush(io.out) != 0 || std::ferror(io.out)) {
            // Saved at once, as the calls in Note may change errno.
            const int error = errno;
            if (error == EPIPE) return 0;
            Note(io, u"cannot write the output: " + FromUtf8(std::strerror(error)));
            return 1;
        }
        if (OutputClosed(io.out)) return 0;
        // Skips the wait while a file has more lines ready.
        for (int step = 0; !outcome.more && step < kPollSteps && gStop == 0; ++step) std::this_thread::sleep_for(kPollStep);
    }
    return 0;
}

} // namespace mirvan
