/*
 * Writes up to five log files, one for each layout, whose time stamps run over the same half day.
 * MakeLayoutCorpus keeps a file of fitting size or else derives a mean time step from the layout's
 * line length and calls AddLine with a rising time until the size is reached. AddLine gets the
 * calendar fields from Civil and the message from AddWords. One generator per file serves the time
 * steps and the texts, so one draw more or less changes everything after it in that file.
 */
#include "LayoutCorpus.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>

namespace mirvan::bench {

namespace {

// Some draws take the whole table and others only the first 16 words, up to "shard", so the order
// of the entries matters.
const char* const kWords[] = {"cache", "request", "order", "timeout", "user", "session", "payment", "queue",
                              "worker", "retry", "connection", "index", "disk", "checksum", "token", "shard",
                              "accepted", "closed", "from", "port", "refused", "reset", "started", "stopped"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kPrograms[] = {"sshd", "CRON", "kernel", "systemd", "dhclient", "postfix/smtpd", "nginx", "dockerd"};
// Runs parallel to kLowLevels: the same index means the same level in either spelling, and INFO
// has 4 of the 8 places.
const char* const kJavaLevels[] = {"INFO", "INFO", "INFO", "DEBUG", "WARN", "ERROR", "TRACE", "INFO"};
const char* const kLowLevels[] = {"info", "info", "info", "debug", "warn", "error", "trace", "info"};
const char* const kPaths[] = {"/", "/index.html", "/api/v1/orders", "/api/v1/users/42", "/static/app.js",
                              "/login", "/images/logo.png", "/api/v1/search?q=disk"};
// The repeats are weights: 200 has 5 of the 10 places.
const int kStatuses[] = {200, 200, 200, 200, 304, 301, 404, 500, 200, 403};

// The span every file covers: the files end about 12 hours after 2026-12-14 00:00:00 UTC.
constexpr int64_t kStart = 1797206400;  // 2026-12-14T00:00:00Z
constexpr int64_t kSpanSeconds = 12 * 3600;

// Words of a message, about aWords of them.
void AddWords(std::string& aOut, std::mt19937& aRng, int aWords) {
    // The blank goes before each word but the first, so the text has none at its end; a count of
    // zero appends nothing.
    for (int w = 0; w < aWords; ++w) {
        if (w > 0) aOut += ' ';
        aOut += kWords[aRng() % (sizeof kWords / sizeof kWords[0])];
    }
}

void Civil(int64_t aSeconds, std::tm& aTm) {
    const std::time_t t = static_cast<std::time_t>(aSeconds);
    // UTC whatever the time zone of the machine, which the fixed "+0000" and "Z" in the layouts
    // rely on. The result goes into the caller's struct.
    gmtime_r(&t, &aTm);
}

// One line (or record) of a layout at time aMs (milliseconds since 1970), appended to aOut.
void AddLine(size_t aLayout, int64_t aMs, std::mt19937& aRng, std::string& aOut) {
    std::tm tm{};
    Civil(aMs / 1000, tm);
    // The syslog and access layouts leave the milliseconds out, so neighbouring lines there can
    // carry equal stamps.
    const int milli = static_cast<int>(aMs % 1000);
    char head[256];
    std::string message;
    // From 3 to 14 words. Message and level are drawn before the switch for every layout, so the
    // access log uses up these draws too although it prints neither.
    AddWords(message, aRng, 3 + static_cast<int>(aRng() % 12));
    const size_t level = aRng() % 8;
    switch (aLayout) {
    case 0:  // syslog: "Dec 14 09:00:01 host program[pid]: message"
        std::snprintf(head, sizeof head, "%s %2d %02d:%02d:%02d web%u %s[%u]: ", kMonths[tm.tm_mon], tm.tm_mday,
                      tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<unsigned>(aRng() % 4),
                      kPrograms[aRng() % 8], 1000 + static_cast<unsigned>(aRng() % 9000));
        aOut += head;
        aOut += message;
        aOut += '\n';
        break;
    case 1: {  // access log, combined format
        // tm_year counts from 1900 and needs the addition; tm_mon counts from 0 and so indexes
        // kMonths directly, 11 giving "Dec".
        std::snprintf(head, sizeof head,
                      "10.%u.%u.%u - - [%02d/%s/%04d:%02d:%02d:%02d +0000] \"GET %s HTTP/1.1\" %d %u \"-\" "
                      "\"Mozilla/5.0 (X11; Linux x86_64) %s\"\n",
                      static_cast<unsigned>(aRng() % 256), static_cast<unsigned>(aRng() % 256),
                      static_cast<unsigned>(aRng() % 256), tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900,
                      tm.tm_hour, tm.tm_min, tm.tm_sec, kPaths[aRng() % 8], kStatuses[aRng() % 10],
                      static_cast<unsigned>(aRng() % 50000), kWords[aRng() % 16]);
        aOut += head;
        break;
    }
    case 2:  // log4j, one record in 40 with a stack trace
        std::snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d,%03d %-5s [worker-%u] com.example.%s.Service - ",
                      tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, milli,
                      kJavaLevels[level], static_cast<unsigned>(aRng() % 8), kWords[aRng() % 16]);
        aOut += head;
        aOut += message;
        aOut += '\n';
        // The lines of the trace have no time stamp: they belong to the record above them. There
        // are 3 to 10 frames, each starting with a tab.
        if (aRng() % 40 == 0) {
            aOut += "java.lang.IllegalStateException: ";
            aOut += kWords[aRng() % 16];
            aOut += " failed\n";
            const int frames = 3 + static_cast<int>(aRng() % 8);
            for (int f = 0; f < frames; ++f) {
                std::snprintf(head, sizeof head, "\tat com.example.%s.Handler.run(Handler.java:%u)\n",
                              kWords[aRng() % 16], 10 + static_cast<unsigned>(aRng() % 400));
                aOut += head;
            }
        }
        break;
    case 3:  // JSON lines
        std::snprintf(head, sizeof head,
                      "{\"ts\":\"%04d-%02d-%02dT%02d:%02d:%02d.%03dZ\",\"level\":\"%s\",\"logger\":\"%s\",\"msg\":\"",
                      tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, milli,
                      kLowLevels[level], kWords[aRng() % 16]);
        aOut += head;
        // The message goes straight to aOut, so head has to hold only the parts around it. The
        // words are plain lower-case letters, so the JSON string needs no escaping.
        aOut += message;
        std::snprintf(head, sizeof head, "\",\"request_id\":%u}\n", static_cast<unsigned>(aRng() % 1000000));
        aOut += head;
        break;
    default:  // logfmt
        std::snprintf(head, sizeof head, "time=%04d-%02d-%02dT%02d:%02d:%02d.%03dZ level=%s component=%s msg=\"",
                      tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, milli,
                      kLowLevels[level], kWords[aRng() % 16]);
        aOut += head;
        aOut += message;
        // Closes the quote that the first part opened around the message.
        std::snprintf(head, sizeof head, "\" duration=%ums\n", static_cast<unsigned>(aRng() % 5000));
        aOut += head;
        break;
    }
}

// Bytes a line of each layout takes on average, so that the stamps spread over the span.
constexpr double kLineBytes[] = {95, 190, 135, 155, 150};

} // namespace

std::vector<std::string> MakeLayoutCorpus(const std::string& aFolder, uint64_t aBytesEach, const std::string& aOnly) {
    std::filesystem::create_directories(aFolder);
    std::vector<std::string> paths;
    for (size_t k = 0; k < 5; ++k) {
        // A name that matches no layout leaves the returned list empty. k stays the layout's own
        // index, so a file written alone gets the same seed as in the full set.
        if (!aOnly.empty() && aOnly != kLayoutNames[k]) continue;
        const std::string path = aFolder + "/" + kLayoutNames[k] + ".log";
        paths.push_back(path);
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        // ec is set when the file is missing, and size means nothing then, so it is tested first.
        // Writing stops after the record that reaches aBytesEach, hence the small allowance above
        // it.
        if (!ec && size >= aBytesEach && size < aBytesEach + 4096) continue;
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) continue;
        std::mt19937 rng(static_cast<unsigned>(31 + k));
        // The mean step between two lines that spreads them over the span.
        const double lines = static_cast<double>(aBytesEach) / kLineBytes[k];
        // At 160 MiB and 95 bytes a line, syslog gets about 1.77 million lines; 43,200,000 ms over
        // these is 24.5, cut to 24. The access log, with 190 bytes a line, gets 48.
        const auto meanStep = static_cast<int64_t>(static_cast<double>(kSpanSeconds) * 1000 / lines);
        int64_t ms = kStart * 1000 + static_cast<int64_t>(rng() % 1000);
        uint64_t written = 0;
        std::string text;
        while (written < aBytesEach) {
            text.clear();
            // Collects about 1 MiB of text for each write. The second condition counts the text
            // not yet written, so the last batch ends at the wanted size and not at a full MiB.
            while (text.size() < (1u << 20) && written + text.size() < aBytesEach) {
                // A step from 0 to twice the mean, so the time never runs backwards: a mean of 24
                // gives 0 to 48 ms. The + 1 includes the upper end and keeps the divisor above
                // zero when the mean was cut to 0.
                ms += static_cast<int64_t>(rng() % static_cast<unsigned>(2 * meanStep + 1));
                AddLine(k, ms, rng, text);
            }
            std::fwrite(text.data(), 1, text.size(), out);
            written += text.size();
        }
        std::fclose(out);
    }
    return paths;
}

} // namespace mirvan::bench
