#pragma once
// Reading log files: a whole file (a compressed one as its text, see files/CompressedText.h), or
// the bytes added to its end since; both beside the programs that write the file.

#include <cstdint>
#include <functional>
#include <string>

#include "files/CompressedText.h"
#include "platform/BigMemory.h"
#include "util/UString.h"

namespace mirvan {

// What tells a file apart from another one of the same name: its volume and its number there.
struct TFileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
    bool operator==(const TFileIdentity&) const = default;
};

struct TReadResult {
    BigBytes data;  // the bytes read, with room for one more byte
    size_t size = 0;
    UString error;  // empty when the whole file was read
    TFileIdentity identity;  // of the file that was opened
    int64_t modified = 0;    // its last modification, in seconds since 1970 (UTC)
    TCompression compression = TCompression::None;  // the file's; data holds its text
    TTextFacts facts;  // of a compressed file's text, found as it was decompressed
    bool stopped = false;  // the watch stopped the read
};

// Watches a long read, on the reading thread: told after each piece the bytes of the file taken
// so far and its size; returning false stops the read.
using TReadWatch = std::function<bool(uint64_t aTaken, uint64_t aSize)>;

// Reads a whole regular file; a compressed one gives its text (see files/CompressedText.h).
// Anything else (a folder, a pipe, a device) is refused before reading. On a failure `error`
// names the file and the reason, and `data` holds what was read (null when it was refused).
// A read that aWatch stopped gives no data and `stopped`.
TReadResult ReadWholeFile(const UString& aFileName, const TReadWatch& aWatch = {});
// "Cannot read file "NAME". REASON"
UString ReadFileError(const UString& aFileName, const UString& aReason);

// The message of a file whose text or lines (aWhat) need more memory than is left; aBytes is
// what they need, 0 when that is not known.
UString NoMemoryError(const UString& aFileName, const UString& aWhat, uint64_t aBytes);

struct TTailRead {
    bool opened = false;  // false: the file is missing, unreadable or no regular file
    TFileIdentity identity;
    uint64_t size = 0;    // the file's size when it was opened
    std::string bytes;    // the bytes from the offset on (at most the asked-for number)
};

// Reads the bytes of a regular file from aOffset on, at most aMax of them, without keeping
// others from writing, renaming or deleting the file. A file shorter than aOffset gives no bytes.
TTailRead ReadFileTail(const UString& aFileName, uint64_t aOffset, size_t aMax);

} // namespace mirvan
