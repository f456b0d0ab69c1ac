/*
 * Turns the shown lines of a line table into UTF-8 and passes them in large pieces to a sink.
 * WriteView walks the table and leaves each line to WriteViewLine, which writes either escaped
 * columns or the line's own text through the codec of its file. All of it gathers in the one
 * buffer of TUtf8Output, which is emptied whenever it reaches its limit. WriteView does not flush
 * at the end, so the caller must call Flush to learn of a failing sink.
 */
#include "table/ViewWriter.h"

#include <cstring>

#include "table/LineTable.h"
#include "platform/CodePage.h"

namespace mirvan {

TUtf8Output::TUtf8Output(TSink aSink, size_t aBufferSize) : fSink(std::move(aSink)), fiLimit(aBufferSize) {
    // The limit is checked only after an append, so the spare bytes let a short piece run past it
    // without a reallocation.
    fBuffer.reserve(aBufferSize + 64);
}

TUtf8Output::~TUtf8Output() {
    try {
        Flush();
    } catch (...) {
    }
}

void TUtf8Output::Add(std::string_view aUtf8) {
    fBuffer.append(aUtf8);
    FlushIfFull();
}

void TUtf8Output::Add(UStringView aText) { Add(ToUtf8(aText)); }

void TUtf8Output::Char(char c) {
    fBuffer.push_back(c);
    FlushIfFull();
}

void TUtf8Output::AddText(std::string_view aBytes, const TextCodec& aCodec) {
    size_t i = 0;
    while (i < aBytes.size()) {
        size_t j = i;
        // Runs of ASCII go over eight bytes at a time.
        while (j + 8 <= aBytes.size()) {
            uint64_t word;
            std::memcpy(&word, aBytes.data() + j, 8);
            // The mask picks the top bit of each of the eight bytes, so the test does not depend
            // on byte order.
            if ((word & 0x8080808080808080ull) != 0) break;
            j += 8;
        }
        while (j < aBytes.size() && static_cast<unsigned char>(aBytes[j]) < 0x80) ++j;
        fBuffer.append(aBytes.data() + i, j - i);
        if (j == aBytes.size()) break;
        if (aCodec.SingleByte()) {
            const UChar c = aCodec.DecodeByte(static_cast<unsigned char>(aBytes[j]));
            fBuffer += ToUtf8(UStringView(&c, 1));
        } else {
            // Bytes of other codecs pass through unchanged; with a single-byte codec that decodes
            // E9 to U+00E9, that byte becomes C3 A9.
            fBuffer.push_back(aBytes[j]);
        }
        i = j + 1;
    }
    FlushIfFull();
}

void TUtf8Output::Flush() {
    if (fBuffer.empty()) return;
    // Emptied also when the sink fails: it is not handed the same bytes again.
    try {
        // The sink gets a view of the buffer, which is valid only during the call.
        fSink(fBuffer);
    } catch (...) {
        fBuffer.clear();
        throw;
    }
    fBuffer.clear();
}

namespace {
// A field of the TAB-separated view: TAB, line feed, CR and the backslash written as \t, \n,
// \r and \\, so that each row stays one line of as many fields as the header.
void AddField(UStringView aText, TUtf8Output& aOut) {
    // Start of the stretch not yet written: for a, TAB, b the output is a, then \t, then b from
    // index 2.
    size_t from = 0;
    for (size_t i = 0; i < aText.size(); ++i) {
        const UChar c = aText[i];
        if (c != u'\t' && c != u'\n' && c != u'\r' && c != u'\\') continue;
        aOut.Add(aText.substr(from, i - from));
        aOut.Char('\\');
        aOut.Char(c == u'\t' ? 't' : c == u'\n' ? 'n' : c == u'\r' ? 'r' : '\\');
        from = i + 1;
    }
    aOut.Add(aText.substr(from));
}
} // namespace

bool WriteView(const TLineTable& aTable, const TViewFormat& aFormat, TUtf8Output& aOut) {
    const auto& columns = aTable.Columns();
    if (aFormat.Columns) {
        for (size_t c = 1; c < columns.size(); ++c) {
            if (c > 1) aOut.Char('\t');
            AddField(columns[c].Header(), aOut);
        }
        aOut.Char('\n');
    }
    const size_t total = aTable.VisibleLines();
    constexpr size_t kProgressStep = 16384;
    for (size_t i = 0; i < total; ++i) {
        // With 40,000 lines the calls come at 16,384 and 32,768, then at 40,000 after the loop.
        // Stopping leaves the lines already added in aOut.
        if (aFormat.Progress && i % kProgressStep == 0 && i > 0 && !aFormat.Progress(i, total)) return false;
        WriteViewLine(aTable, aFormat, aTable.Entry(i), aOut);
    }
    if (aFormat.Progress && !aFormat.Progress(total, total)) return false;
    return true;
}

void WriteViewLine(const TLineTable& aTable, const TViewFormat& aFormat, const TLine& aLine, TUtf8Output& aOut) {
    if (aFormat.Decorate) aFormat.Decorate(aLine, aOut, true);
    if (aFormat.Columns) {
        const auto& columns = aTable.Columns();
        for (size_t c = 1; c < columns.size(); ++c) {
            if (c > 1) aOut.Char('\t');
            AddField(aTable.ColumnText(aLine, columns[c].IdIndex()), aOut);
        }
    } else {
        if (aFormat.FileIdPrefix) {
            const UChar id = aLine.FileId();
            aOut.Add(UStringView(&id, 1));
            aOut.Char('\t');
        }
        aOut.AddText(aLine.Text(), aTable.Model().For(aLine.FileId()).Codec());
    }
    if (aFormat.Decorate) aFormat.Decorate(aLine, aOut, false);
    aOut.Char('\n');
}

UString LineText(const TLineTable& aTable, const TLine& aLine) {
    return aTable.Model().For(aLine.FileId()).Codec().Decode(aLine.Text());
}

} // namespace mirvan
