#pragma once
// Helpers shared by the fuzz targets: texts of any UTF-16 units from the input, a scratch file
// for parsers that read files, and checks that stop the run with a message.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "model/Line.h"
#include "model/LineModel.h"
#include "util/UString.h"

namespace mirvan::fuzz {

[[noreturn]] inline void Fail(const char* aWhat, const char* aFile, int aLine) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", aFile, aLine, aWhat);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? (void)0 : ::mirvan::fuzz::Fail(#condition, __FILE__, __LINE__))

// A text of at most aMaxUnits UTF-16 units, two input bytes a unit: every unit can occur,
// lone surrogates and control characters included.
inline UString TakeText(FuzzedDataProvider& aInput, size_t aMaxUnits) {
    const std::string bytes = aInput.ConsumeRandomLengthString(aMaxUnits * 2);
    UString text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<UChar>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return text;
}

// A text of at most aMaxUnits characters taken from aAlphabet, which makes matches likely.
inline UString TakeTextFrom(FuzzedDataProvider& aInput, size_t aMaxUnits, UStringView aAlphabet) {
    UString text;
    const size_t n = aInput.ConsumeIntegralInRange<size_t>(0, aMaxUnits);
    for (size_t i = 0; i < n && aInput.remaining_bytes() > 0; ++i)
        text.push_back(aAlphabet[aInput.ConsumeIntegralInRange<size_t>(0, aAlphabet.size() - 1)]);
    return text;
}

// A file of this process in the temporary folder; it is removed when the process ends.
class ScratchFile {
public:
    ScratchFile() {
        const char* tmp = std::getenv("TMPDIR");
        fPath = std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/mirvan-fuzz-XXXXXX";
        const int fd = ::mkstemp(fPath.data());
        if (fd < 0) Fail("cannot make a scratch file", __FILE__, __LINE__);
        ::close(fd);
    }
    ~ScratchFile() { ::unlink(fPath.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    static ScratchFile& Instance() {
        static ScratchFile file;
        return file;
    }
    const std::string& Path() const { return fPath; }
    UString UPath() const { return FromUtf8(fPath); }
    void Write(const void* aData, size_t aSize) const {
        std::FILE* f = std::fopen(fPath.c_str(), "wb");
        if (f == nullptr || std::fwrite(aData, 1, aSize, f) != aSize || std::fclose(f) != 0)
            Fail("cannot write the scratch file", __FILE__, __LINE__);
    }

private:
    std::string fPath;
};

// Whether any column of the line contains the text, column by column; when the model finds in
// the line, whether the line's text as written or its line id, file id or line number does.
inline bool InSomeColumn(const TLine& aLine, const UString& aText, const TLineModel& aModel) {
    if (aText.empty()) return false;
    if (aModel.FindInLine()) {
        const UString ids[] = {aLine.GetCol(0, aModel), aLine.GetCol(1, aModel), UIntToStr(aLine.LineNo()),
                               aModel.Codec().Decode(aLine.Text())};
        for (const UString& t : ids)
            if (t.find(aText) != UString::npos) return true;
        return false;
    }
    for (int32_t c = 0; c < aModel.ColumnCount(); ++c)
        if (aLine.GetCol(static_cast<uint32_t>(c), aModel).find(aText) != UString::npos)
            return true;
    return false;
}

} // namespace mirvan::fuzz
