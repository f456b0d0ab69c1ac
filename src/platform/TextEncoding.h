#pragma once
// The encodings of log files: which one a file is written in, and turning UTF-16 and damaged
// UTF-8 into the UTF-8 that a UTF-8 file's text is kept in. A file in the 8-bit code page stays
// in its bytes (see CodePage.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/BigMemory.h"
#include "util/UString.h"

namespace mirvan {

class TextCodec;

// The configured encoding of the log files ([LineView] Encoding).
enum class TEncodingSetting : uint8_t { Auto, Ansi, Utf8, Utf16Le, Utf16Be };

// Reads the setting's name (case ignored); false for an unknown name.
bool ParseEncodingSetting(UStringView aName, TEncodingSetting& aSetting);

// The encoding a file is written in.
enum class TFileEncoding : uint8_t { Ansi, Utf8, Utf16Le, Utf16Be };

struct TEncodingOfFile {
    TFileEncoding encoding = TFileEncoding::Ansi;
    // The bytes of the byte-order mark at the file's start (no part of its text).
    size_t markSize = 0;
    // The bytes were found to be valid UTF-8 (without a mark, detected as UTF-8).
    bool validUtf8 = false;
    // Found out to be the 8-bit code page only for want of other bytes than ASCII: more bytes
    // may show the file to be UTF-8.
    bool asciiOnly = false;
    // The text is kept in memory as UTF-8 (all but the 8-bit code page).
    bool Utf8InMemory() const { return encoding != TFileEncoding::Ansi; }
};

// The encoding of a file that starts with these bytes. With Auto, a byte-order mark decides;
// otherwise bytes that are valid UTF-8 with at least one sequence of more than one byte are
// UTF-8, a first kilobytes with a NUL in every other byte are UTF-16 in that byte order, and
// everything else is the 8-bit code page. Ansi takes every file as the 8-bit code page, marks
// included; a named encoding skips its own mark only.
TEncodingOfFile DetectEncoding(std::string_view aBytes, TEncodingSetting aSetting);
// The same where Utf8Kind of the bytes is known already (aUtf8Kind).
TEncodingOfFile DetectEncoding(std::string_view aBytes, TEncodingSetting aSetting, int aUtf8Kind);

// True when the bytes hold no sequence that is invalid in UTF-8.
bool IsValidUtf8Text(std::string_view aBytes);
// -1: the bytes hold a sequence that is invalid in UTF-8; 0: they are ASCII; 1: valid UTF-8 with
// a sequence of more than one byte.
int Utf8Kind(std::string_view aBytes);

// Utf8Kind of a text that comes piece by piece into one block (which may move between pieces):
// Look at it each time it has grown, with the block and the text's length so far; a character
// that the end cuts is looked at with the next piece. Kind gives Utf8Kind of the whole.
class TUtf8Look {
public:
    void Look(const char* aText, size_t aSize);
    int Kind(const char* aText, size_t aSize);

private:
    size_t fDone = 0;  // the bytes looked at, up to a character's start
    int fKind = 0;
};

// The UTF-8 of the bytes with every invalid sequence (each byte that starts none) replaced by
// U+FFFD, as the text decoder shows it.
std::string RepairUtf8(std::string_view aBytes);

// Appends the UTF-8 of UTF-16 code units to aOut; unpaired surrogates become U+FFFD. With
// aFinal, a last odd byte becomes U+FFFD too; without it, an odd byte and a high surrogate at the
// end are left for more bytes to complete. Returns the number of bytes taken.
size_t AppendUtf16AsUtf8(std::string_view aBytes, bool aBigEndian, bool aFinal, std::string& aOut);
// The same into a buffer of at least Utf8SizeOfUtf16(aBytes.size()) bytes; aWritten is set to
// the bytes written.
size_t Utf16ToUtf8(std::string_view aBytes, bool aBigEndian, bool aFinal, char* aOut, size_t& aWritten);
inline size_t Utf8SizeOfUtf16(size_t aBytes) { return aBytes / 2 * 3 + 4; }

// Of a file's bytes from aFrom on (past a byte-order mark), in its encoding: where its text ends
// (at a character 0x1A, or with the bytes) and where the whole lines before that end (after the
// last line end; aFrom when there is none).
struct TTextEnds {
    size_t textEnd, wholeEnd;
    bool ended;  // a character 0x1A ended the text
};
TTextEnds TextEnds(std::string_view aBytes, size_t aFrom, TFileEncoding aEncoding);
// The same for bytes of UTF-8 or the 8-bit code page from their start, whose first 0x1A is known
// (aEof; SIZE_MAX: none).
TTextEnds TextEndsAt(std::string_view aBytes, size_t aEof);
// Turns bytes of whole characters of a file in aEncoding into the form its text is kept in:
// UTF-16 into UTF-8, UTF-8 with invalid sequences repaired, 8-bit text of a multi-byte code page
// (aCodec) into UTF-8; other 8-bit text stays as it is.
void ToTextInMemory(std::string& aBytes, TFileEncoding aEncoding, const TextCodec& aCodec);
// The same for a file read whole: aSize bytes in aData, the first aEncoding.markSize of them its
// mark, which is no text. The text takes their place. Without aFinal the bytes may end inside a
// UTF-16 character, which is left out. False when the memory for the text is missing.
bool ToTextInMemory(BigBytes& aData, size_t& aSize, const TEncodingOfFile& aEncoding, bool aFinal,
                    const TextCodec& aCodec);

} // namespace mirvan
