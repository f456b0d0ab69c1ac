#pragma once
// Writing the shown lines of the line table, in the table's order, as UTF-8: the lines' texts as
// in their files, or the view's columns separated by TABs under a header row. mirvan-merge
// prints the view with it and the window saves the view with it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "util/UString.h"

namespace mirvan {

class TLine;
class TLineTable;
class TextCodec;

// UTF-8 text gathered in a buffer and handed to a sink in large pieces.
class TUtf8Output {
public:
    using TSink = std::function<void(std::string_view)>;
    explicit TUtf8Output(TSink aSink, size_t aBufferSize = size_t{1} << 20);
    // Hands on what is left; errors of the sink are lost here, so call Flush before.
    ~TUtf8Output();
    TUtf8Output(const TUtf8Output&) = delete;
    TUtf8Output& operator=(const TUtf8Output&) = delete;

    void Add(std::string_view aUtf8);
    void Add(UStringView aText);
    void Char(char c);
    // Line text in its file's in-memory form.
    void AddText(std::string_view aBytes, const TextCodec& aCodec);
    void Flush();

private:
    void FlushIfFull() {
        if (fBuffer.size() >= fiLimit) Flush();
    }
    TSink fSink;
    std::string fBuffer;
    size_t fiLimit;
};

struct TViewFormat {
    // The view's columns (from the first after the row numbers), TAB-separated (a TAB, line feed,
    // CR or backslash in a field written as \t, \n, \r or \\), under a header
    // row; otherwise each line's text as it stands in its file.
    bool Columns = false;
    // Without columns: the file id and a TAB before each text (mirvan-merge's plain form).
    bool FileIdPrefix = false;
    // Writes what goes before and after a line (mirvan-merge's colours); may stay empty.
    std::function<void(const TLine&, TUtf8Output&, bool aBefore)> Decorate;
    // Called every few thousand lines with the lines written so far; returning false stops
    // writing (WriteView then returns false).
    std::function<bool(size_t aDone, size_t aTotal)> Progress;
};

// Writes the shown lines of the table; returns false when Progress stopped it.
bool WriteView(const TLineTable& aTable, const TViewFormat& aFormat, TUtf8Output& aOut);

// Writes one line as WriteView does; the line need not be in the table (one that arrived later).
void WriteViewLine(const TLineTable& aTable, const TViewFormat& aFormat, const TLine& aLine, TUtf8Output& aOut);

// The text of a line as it stands in its file, and the text of one of its view columns.
UString LineText(const TLineTable& aTable, const TLine& aLine);

} // namespace mirvan
