#include "Corpus.h"

#include <cstdio>
#include <filesystem>
#include <random>

namespace mirvan::bench {

namespace {
const char* const kLevels[] = {"INFO", "INFO", "INFO", "INFO", "DEBUG", "DEBUG", "WARN", "ERROR"};
const char* const kComponents[] = {"http", "db", "cache", "auth", "scheduler", "ui", "mailer", "storage"};
const char* const kWords[] = {
    "request", "served", "from", "cache", "in", "ms", "user", "login", "accepted", "connection",
    "pool", "resized", "query", "took", "timeout", "after", "retry", "session", "renewed", "order",
    "item", "stock", "updated", "M\xFCller", "caf\xE9", "Stra\xDF" "e", "price", "\x80", "queued",
    "job", "finished", "with", "status", "200", "404", "500", "worker", "thread", "lock", "released"};
} // namespace

std::vector<std::string> MakeCorpus(const CorpusSpec& spec) {
    std::filesystem::create_directories(spec.folder);
    std::vector<std::string> paths;
    const uint64_t perFile = spec.totalBytes / static_cast<uint64_t>(spec.files);
    for (int f = 0; f < spec.files; ++f) {
        char name[64];
        std::snprintf(name, sizeof name, "/service-%c.log", 'a' + f);
        const std::string path = spec.folder + name;
        paths.push_back(path);
        std::error_code ec;
        if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) >= perFile &&
            std::filesystem::file_size(path, ec) < perFile + 4096)
            continue;
        std::mt19937_64 rng(1000 + static_cast<uint64_t>(f));
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) continue;
        std::vector<char> buf(1 << 22);
        std::setvbuf(out, buf.data(), _IOFBF, buf.size());
        uint64_t written = 0, ms = 8ull * 3600 * 1000 + rng() % 1000, lineNo = 0;
        std::string line;
        while (written < perFile) {
            ms += rng() % 20;
            const uint64_t s = ms / 1000, day = 14 + s / 86400;
            line.resize(64);
            const int n = std::snprintf(line.data(), line.size(), "2026-12-%02llu %02llu:%02llu:%02llu.%03llu\t%s\t%s\t",
                                        static_cast<unsigned long long>(day), static_cast<unsigned long long>((s / 3600) % 24),
                                        static_cast<unsigned long long>((s / 60) % 60), static_cast<unsigned long long>(s % 60),
                                        static_cast<unsigned long long>(ms % 1000), kLevels[rng() % 8],
                                        kComponents[rng() % 8]);
            line.resize(static_cast<size_t>(n));
            const size_t target = 20 + rng() % 181;
            const size_t start = line.size();
            if (++lineNo % static_cast<uint64_t>(spec.searchEvery) == 0) line += std::string(kSearchText) + " ";
            while (line.size() - start < target) {
                line += kWords[rng() % (sizeof kWords / sizeof kWords[0])];
                line += ' ';
            }
            line.resize(start + target);
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), out);
            written += line.size();
        }
        std::fclose(out);
    }
    return paths;
}

void ReadCorpusArgs(int argc, char** argv, const std::string& aFolder, CorpusSpec& spec) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--mb") spec.totalBytes = std::stoull(argv[i + 1]) << 20;
        if (a == "--files") spec.files = std::stoi(argv[i + 1]);
    }
    spec.folder = aFolder + "-" + std::to_string(spec.totalBytes >> 20) + "mb-" + std::to_string(spec.files);
}

} // namespace mirvan::bench
