#pragma once
// A log file's text in memory and its division into lines.
//
// The text is kept in the file's bytes (a multi-byte code page is turned into UTF-8). Lines end at
// LF or CR LF; a CR that no LF follows is dropped; a byte 0x1A ends the text. To let every line
// be a plain stretch of bytes that a line feed ends, the CR of a CR LF is overwritten with a line
// feed and a line with a lone CR is moved together in place; a line feed follows the last line.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/Line.h"
#include "platform/BigMemory.h"
#include "util/UString.h"

namespace mirvan {

class TLineTypeList;
class TextCodec;

class TFileText {
public:
    TFileText(UChar aFileId, BigBytes aData, size_t aSize)
        : fFileId(aFileId), fData(std::move(aData)), fSize(aSize) {}

    UChar FileId() const { return fFileId; }
    const char* Data() const { return fData.get(); }
    size_t Size() const { return fSize; }

private:
    UChar fFileId;
    BigBytes fData;  // fSize bytes of text and a line feed
    size_t fSize;
};

struct TReadResult {
    BigBytes data;  // the bytes read, with room for one more byte
    size_t size = 0;
    UString error;  // empty when the whole file was read
};

// Reads a whole regular file. Anything else (a folder, a pipe, a device) is refused before
// reading. On a failure `error` names the file and the reason, and `data` holds what was read.
TReadResult ReadWholeFile(const UString& aFileName);

struct TSplitResult {
    BigVector<TLine> lines;              // in line order, numbered from 1
    std::vector<uint32_t> lineTypeCounts; // per line type of the list
};

// Prepares the bytes as described above and divides them into lines. With aComplete false (the
// read failed), a last line without line end is left out. aLineTypes may be null.
TSplitResult SplitLines(char* aData, size_t& aSize, UChar aFileId, bool aComplete,
                        const TLineTypeList* aLineTypes);

} // namespace mirvan
