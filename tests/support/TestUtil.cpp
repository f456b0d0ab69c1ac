/*
 * Gives tests temporary folders, file reading and writing, scoped environment variables and the
 * system's own error texts, on Windows and POSIX alike. Paths travel as UTF-8 strings and become
 * filesystem paths only at each call. Folders and variables are tied to object lifetime: the
 * destructor removes the folder or restores the old value.
 */
#include "support/TestUtil.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

namespace mirvan::test {

namespace fs = std::filesystem;

namespace {
// Paths are UTF-8 in the tests; Windows would read a narrow path in its ANSI code page.
fs::path FsPath(const std::string& aUtf8) { return fs::path(FromUtf8(aUtf8)); }
std::string Utf8(const fs::path& aPath) { return ToUtf8(aPath.u16string()); }
} // namespace

// Tries up to 100 random names and keeps the first folder it creates itself, so two test runs
// never share one. A taken name leads to another try; a real error ends the loop and throws.
TempDir::TempDir() {
    std::random_device seed;
    std::mt19937_64 rng((uint64_t{seed()} << 32) ^ seed());
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = base / ("mirvan-test-" + std::to_string(rng() % 1000000000000u));
        std::error_code ec;
        // create_directory reports false, not an error, for a folder that is already there.
        if (fs::create_directory(candidate, ec)) {
            // Replaces the mode outright, so group and others lose whatever access the umask had
            // left them.
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, ec);
            fPath = Utf8(candidate);
            return;
        }
        if (ec) break;
    }
    throw std::runtime_error("cannot make a temporary folder in " + Utf8(base));
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken rights away from the folder, and without them its entries could not be
    // deleted. Errors go into ec because a destructor must not throw.
    fs::permissions(FsPath(fPath), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(FsPath(fPath), ec);
}

std::string TempDir::File(const std::string& name) const {
    return Utf8(FsPath(fPath) / FsPath(name).make_preferred());
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
    const std::string path = File(name);
    // Allows names with folders in them, such as "real/settings.reg".
    fs::create_directories(FsPath(path).parent_path());
    std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(FsPath(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

namespace {
void SetVariable(const std::string& aName, const char* aValue) {
#ifdef _WIN32
    // The C runtime keeps its own copy of the environment beside the system's: set both.
    _putenv((aName + "=" + (aValue ? aValue : "")).c_str());
    // A null value deletes the variable, as "NAME=" does for _putenv, so on Windows an empty value
    // and a null one both leave it unset.
    SetEnvironmentVariableA(aName.c_str(), aValue && *aValue ? aValue : nullptr);
#else
    if (aValue != nullptr)
        ::setenv(aName.c_str(), aValue, 1);
    else
        ::unsetenv(aName.c_str());
#endif
}
} // namespace

ScopedEnv::ScopedEnv(const char* aName, const char* aValue) : fName(aName) {
    // Copied before the change, since setting the variable may invalidate the pointer from getenv.
    // An empty fOld records that it was unset, and the destructor then unsets it again.
    if (const char* old = std::getenv(aName)) fOld = old;
    SetVariable(fName, aValue);
}

ScopedEnv::~ScopedEnv() {
    SetVariable(fName, fOld ? fOld->c_str() : nullptr);
}

std::string BuildTreePath(const std::string& path) {
#ifdef _WIN32
    // For example, "/src/a" becomes "Z:\src\a".
    if (!path.empty() && path[0] == '/') return Utf8(FsPath("Z:" + path).make_preferred());
#endif
    return path;
}

std::string SystemErrorText(int code) {
#ifdef _WIN32
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the call stores the address of its own buffer in text, hence the cast;
    // the text is copied before LocalFree releases it.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const UString reason = text ? TrimRight(reinterpret_cast<const UChar*>(text)) : UString();
    if (text) LocalFree(text);
    return ToUtf8(reason);
#else
    return std::strerror(code);
#endif
}

std::string MissingFileReason() {
#ifdef _WIN32
    return SystemErrorText(ERROR_FILE_NOT_FOUND);
#else
    return SystemErrorText(ENOENT);
#endif
}

} // namespace mirvan::test
