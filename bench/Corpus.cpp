/*
 * Writes log files of pseudo-random lines, each file from a generator seeded with its index, so
 * that a later run can take up the files of an earlier one. ReadCorpusArgs comes first and puts
 * size and file count into the spec and its folder name; MakeCorpus then keeps a file of fitting
 * size or builds it line by line from the word tables. Lines are put together in Windows-1252 and
 * turned into UTF-8 just before writing if the spec asks for it.
 */
#include "Corpus.h"

#include <cstdio>
#include <filesystem>
#include <random>

namespace mirvan::bench {

namespace {
// Drawn with equal chance, so the repeats are weights: INFO 4 in 8, DEBUG 2 in 8, WARN and ERROR 1
// in 8 each.
const char* const kLevels[] = {"INFO", "INFO", "INFO", "INFO", "DEBUG", "DEBUG", "WARN", "ERROR"};
const char* const kComponents[] = {"http", "db", "cache", "auth", "scheduler", "ui", "mailer", "storage"};
// Bytes from 0x80 up are Windows-1252. The literal after \xDF is split because the hex escape
// would otherwise take the following "e" as one more digit.
const char* const kWords[] = {
    "request", "served", "from", "cache", "in", "ms", "user", "login", "accepted", "connection",
    "pool", "resized", "query", "took", "timeout", "after", "retry", "session", "renewed", "order",
    "item", "stock", "updated", "M\xFCller", "caf\xE9", "Stra\xDF" "e", "price", "\x80", "queued",
    "job", "finished", "with", "status", "200", "404", "500", "worker", "thread", "lock", "released"};
bool IsAscii(const char* word) {
    for (; *word != 0; ++word)
        if (static_cast<unsigned char>(*word) >= 0x80) return false;
    return true;
}

// The UTF-8 of Windows-1252 text that holds no byte from 0x81 to 0x9F but 0x80.
std::string Utf8Of(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out.push_back(ch);
        } else if (b == 0x80) {
            // In Windows-1252 the byte 0x80 is the euro sign, U+20AC, which takes three bytes in
            // UTF-8.
            out += "\xE2\x82\xAC";
        } else {
            // From 0xA0 up the byte equals its code point, so two bytes hold it: 0xFC gives 0xC0 |
            // 3 = 0xC3, then 0x80 | 0x3C = 0xBC.
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}
} // namespace

std::vector<std::string> MakeCorpus(const CorpusSpec& spec) {
    std::filesystem::create_directories(spec.folder);
    std::vector<std::string> paths;
    const uint64_t perFile = spec.totalBytes / static_cast<uint64_t>(spec.files);
    for (int f = 0; f < spec.files; ++f) {
        char name[64];
        std::snprintf(name, sizeof name, "/service-%c.log", 'a' + f);
        const std::string path = spec.folder + name;
        // Added before the size check, so a file that is kept is returned as well.
        paths.push_back(path);
        std::error_code ec;
        // UTF-8 takes a few more bytes for the same lines.
        const uint64_t slack = spec.utf8 ? perFile / 4 + 4096 : 4096;
        if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) >= perFile &&
            std::filesystem::file_size(path, ec) < perFile + slack)
            continue;
        std::mt19937_64 rng(1000 + static_cast<uint64_t>(f));
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) continue;
        std::vector<char> buf(1 << 22);
        std::setvbuf(out, buf.data(), _IOFBF, buf.size());
        // Each file starts within the first second after 08:00 and steps 0 to 19 ms a line, which
        // makes the files interleave.
        uint64_t written = 0, ms = 8ull * 3600 * 1000 + rng() % 1000, lineNo = 0;
        std::string line;
        while (written < perFile) {
            ms += rng() % 20;
            const uint64_t s = ms / 1000, day = 14 + s / 86400;
            // Room for snprintf: the longest prefix, with DEBUG or ERROR and "scheduler", is 40
            // characters. The second resize cuts the line back to what was printed.
            line.resize(64);
            const int n = std::snprintf(line.data(), line.size(), "2026-12-%02llu %02llu:%02llu:%02llu.%03llu\t%s\t%s\t",
                                        static_cast<unsigned long long>(day), static_cast<unsigned long long>((s / 3600) % 24),
                                        static_cast<unsigned long long>((s / 60) % 60), static_cast<unsigned long long>(s % 60),
                                        static_cast<unsigned long long>(ms % 1000), kLevels[rng() % 8],
                                        kComponents[rng() % 8]);
            line.resize(static_cast<size_t>(n));
            const size_t target = 20 + rng() % 181;
            const size_t start = line.size();
            // These 18 characters come first and the shortest message has 20, so the cut below
            // can't damage the search text.
            if (++lineNo % static_cast<uint64_t>(spec.searchEvery) == 0) line += std::string(kSearchText) + " ";
            const bool asciiOnly = spec.nonAsciiEvery > 0 && lineNo % static_cast<uint64_t>(spec.nonAsciiEvery) != 0;
            while (line.size() - start < target) {
                const char* word = kWords[rng() % (sizeof kWords / sizeof kWords[0])];
                if (asciiOnly && !IsAscii(word)) continue;
                line += word;
                line += ' ';
            }
            // Cuts the last word to reach the exact length. This happens on 8-bit text, so the
            // conversion below can't meet half a character.
            line.resize(start + target);
            line += '\n';
            // The same lines in either encoding: the size counts the 8-bit bytes.
            written += line.size();
            if (spec.utf8) line = Utf8Of(line);
            std::fwrite(line.data(), 1, line.size(), out);
        }
        std::fclose(out);
    }
    return paths;
}

void ReadCorpusArgs(int argc, char** argv, const std::string& aFolder, CorpusSpec& spec) {
    // Reads flag and value in pairs and passes over unknown pairs, so a program can have further
    // options as long as each has a value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--mb") spec.totalBytes = std::stoull(argv[i + 1]) << 20;
        if (a == "--files") spec.files = std::stoi(argv[i + 1]);
    }
    // Only size and count enter the name. Specs that differ in another field need their own
    // aFolder, or they would take each other's files.
    spec.folder = aFolder + "-" + std::to_string(spec.totalBytes >> 20) + "mb-" + std::to_string(spec.files);
}

} // namespace mirvan::bench
