#pragma once
// A file written beside its target and put in its place only when it is complete: until then
// (and when writing fails) an existing file of that name stays as it was.

#include <cstdint>
#include <string_view>

#include "util/UString.h"

namespace mirvan {

class TSafeFile {
public:
    // Creates the new file in the target's folder. Raises EInOutError ("Cannot write file ...")
    // with the system's reason when it cannot.
    explicit TSafeFile(const UString& aTarget);
    // Without Commit the new file is removed and the target keeps its old content.
    ~TSafeFile();
    TSafeFile(const TSafeFile&) = delete;
    TSafeFile& operator=(const TSafeFile&) = delete;

    // Raises EInOutError with the system's reason (a full disk, a file size limit ...).
    void Write(std::string_view aBytes);
    // Flushes the new file to the disk and renames it over the target.
    void Commit();
    uint64_t BytesWritten() const { return fuWritten; }

private:
    [[noreturn]] void Fail(int aError);
    void Discard() noexcept;

    UString fsTarget;
#ifdef _WIN32
    UString fsTemp;
    void* fHandle = nullptr;
#else
    std::string fsTemp;
    int fFd = -1;
#endif
    uint64_t fuWritten = 0;
};

} // namespace mirvan
