#pragma once
// A deterministic corpus of log files whose time stamps interleave: TAB-separated time stamp,
// level, component and a message of 20 to 200 characters with some 8-bit characters.

#include <cstdint>
#include <string>
#include <vector>

namespace mirvan::bench {

struct CorpusSpec {
    std::string folder;
    int files = 4;
    uint64_t totalBytes = 64ull << 20;
    // One line in this many holds the search text.
    int searchEvery = 100;
    // With a value, only one line in this many draws from the words with 8-bit characters.
    int nonAsciiEvery = 0;
    // The files in UTF-8 rather than Windows-1252 (the same characters).
    bool utf8 = false;
};

inline const char* kSearchText = "checksum mismatch";

// Takes --mb N and --files K from the command line and names the corpus folder after them
// (aFolder plus "-<N>mb-<K>").
void ReadCorpusArgs(int argc, char** argv, const std::string& aFolder, CorpusSpec& spec);

// Writes the files (unless they exist with the right size) and returns their paths.
std::vector<std::string> MakeCorpus(const CorpusSpec& spec);

} // namespace mirvan::bench
