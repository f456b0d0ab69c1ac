#pragma once
// A deterministic corpus of five files in the layouts users open most, about the same span of
// time each, so that their lines interleave: an RFC 3164 syslog and an Apache access log with
// one-second stamps, a log4j-style Java log with stack traces, JSON lines and logfmt with
// millisecond stamps. What the installed configuration does with real logs is measured on it.

#include <cstdint>
#include <string>
#include <vector>

namespace mirvan::bench {

// The five layouts in the order of the files: syslog, access, java, json, logfmt.
inline const char* const kLayoutNames[] = {"syslog", "access", "java", "json", "logfmt"};

// Writes the files of about aBytesEach bytes each into aFolder (unless they are there with that
// size) and returns their paths. aOnly, when not empty, names the one layout to write and return.
std::vector<std::string> MakeLayoutCorpus(const std::string& aFolder, uint64_t aBytesEach,
                                          const std::string& aOnly = {});

} // namespace mirvan::bench
