/*
 * Takes paths apart, joins them, and asks the system about files, the program's own path and error
 * texts. The path functions work on the text alone and rest on LastDelimiter, which finds where
 * the folder part ends. CombinePath takes the folder of its first argument as the base and gives
 * an empty text when the result exceeds 259 characters.
 */
#include "platform/Paths.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "util/Format.h"

#ifdef _WIN32
#include <windows.h>
#include <shlwapi.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace mirvan {

namespace {
size_t LastDelimiter(UStringView p, bool withDrive) {
    // Runs one ahead of the index it reads, so the unsigned counter can stop at 0 without
    // wrapping.
    for (size_t i = p.size(); i > 0; --i) {
        const UChar c = p[i - 1];
        if (IsPathDelimiter(c)) return i - 1;
#ifdef _WIN32
        // In "C:a.txt" the colon ends the folder part, which gives "C:" and "a.txt".
        if (withDrive && c == u':') return i - 1;
#else
        (void)withDrive;
#endif
    }
    return UStringView::npos;
}
} // namespace

// The delimiter stays with the folder: "logs/a.txt" gives "logs/", and ExtractFileName gives
// "a.txt".
UString ExtractFilePath(UStringView aPath) {
    const size_t d = LastDelimiter(aPath, true);
    return d == UStringView::npos ? UString() : UString(aPath.substr(0, d + 1));
}

UString ExtractFileName(UStringView aPath) {
    const size_t d = LastDelimiter(aPath, true);
    return UString(d == UStringView::npos ? aPath : aPath.substr(d + 1));
}

// Includes the dot and starts at the last one, so "a.tar.gz" gives ".gz". Searching the name alone
// keeps a dot in a folder from counting.
UString ExtractFileExt(UStringView aPath) {
    const UString name = ExtractFileName(aPath);
    const size_t dot = name.rfind(u'.');
    return dot == UString::npos ? UString() : name.substr(dot);
}

UString ChangeFileExt(UStringView aPath, UStringView aExt) {
    const size_t d = LastDelimiter(aPath, true);
    const size_t nameStart = d == UStringView::npos ? 0 : d + 1;
    const size_t dot = aPath.rfind(u'.');
    // In "v1.2/readme" the dot at 2 lies before the name, which starts at 5, so the extension is
    // appended instead of cutting the folder.
    if (dot != UStringView::npos && dot >= nameStart) return UString(aPath.substr(0, dot)) + UString(aExt);
    return UString(aPath) + UString(aExt);
}

// The base is a file path, and whatever follows its last delimiter is dropped: "logs/main.txt"
// with "../b.txt" is joined to "logs/../b.txt" and resolves to "b.txt".
UString CombinePath(UStringView aBase, UStringView aPath) {
    const UString folder = ExtractFilePath(aBase);
#ifdef _WIN32
    if (folder.empty() && aPath.empty()) return UString();
    wchar_t out[MAX_PATH] = {};
    // PathCombineW knows only backslashes as separators.
    UString f(folder), p(aPath);
    std::replace(f.begin(), f.end(), u'/', u'\\');
    std::replace(p.begin(), p.end(), u'/', u'\\');
    if (PathCombineW(out, f.empty() ? nullptr : reinterpret_cast<const wchar_t*>(f.c_str()),
                     p.empty() ? nullptr : reinterpret_cast<const wchar_t*>(p.c_str())) == nullptr)
        return UString();
    UString result(reinterpret_cast<const UChar*>(out));
    return result.size() > 259 ? UString() : result;
#else
    UString joined;
    // A path from the root ignores the base.
    if (!aPath.empty() && IsPathDelimiter(aPath[0])) {
        joined = UString(aPath);
    } else {
        joined = folder;
        if (!joined.empty() && !IsPathDelimiter(joined.back()) && !aPath.empty())
            joined.push_back(kPathDelim);
        joined += aPath;
    }
    if (joined.empty()) return UString();
    const bool absolute = IsPathDelimiter(joined[0]);
    const bool trailing = IsPathDelimiter(joined.back());
    std::vector<UString> segments;
    size_t i = 0;
    // After a trailing delimiter i equals the size, which gives one last empty segment that is
    // skipped.
    while (i <= joined.size()) {
        size_t j = i;
        while (j < joined.size() && !IsPathDelimiter(joined[j])) ++j;
        UString seg = joined.substr(i, j - i);
        if (seg.empty() || seg == u".") {
            // nothing
        } else if (seg == u"..") {
            // A relative path keeps the ".." it cannot resolve, so "../../a" stays as it is.
            if (!segments.empty() && segments.back() != u"..")
                segments.pop_back();
            else if (!absolute)
                segments.push_back(seg);
            // A ".." at the root is dropped.
        } else {
            segments.push_back(std::move(seg));
        }
        i = j + 1;
    }
    UString result = absolute ? UString(1, kPathDelim) : UString();
    for (size_t k = 0; k < segments.size(); ++k) {
        if (k > 0) result.push_back(kPathDelim);
        result += segments[k];
    }
    // Without segments nothing is added: "a/../" gives an empty text, and a delimiter would turn
    // it into the root.
    if (trailing && !segments.empty()) result.push_back(kPathDelim);
    if (result.size() > 259) return UString();
    return result;
#endif
}

#ifndef _WIN32
std::string NativePath(const UString& p) { return ToUtf8(p); }
#endif

bool FileExists(UStringView aPath) {
    if (aPath.empty()) return false;
#ifdef _WIN32
    const UString p(aPath);
    const DWORD attr = GetFileAttributesW(reinterpret_cast<const wchar_t*>(p.c_str()));
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts as a file and a folder does
    // not.
    return ::stat(NativePath(UString(aPath)).c_str(), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

UString ProgramPath() {
#ifdef _WIN32
    std::vector<wchar_t> buf(32768);
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    return UString(reinterpret_cast<const UChar*>(buf.data()), n);
#else
    std::string buf(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0) return UString();
    // readlink writes no terminating zero; the returned length alone tells where the path ends.
    buf.resize(static_cast<size_t>(n));
    return FromUtf8(buf);
#endif
}

UString SystemReason(int aCode) {
#ifdef _WIN32
    wchar_t* buf = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, static_cast<DWORD>(aCode), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    UString s = buf ? UString(reinterpret_cast<const UChar*>(buf)) : Format(u"System error %d", {aCode});
    // The system allocated this buffer, and it may only be freed once s has its copy.
    if (buf) LocalFree(buf);
    while (!s.empty() && (s.back() == u'\n' || s.back() == u'\r' || s.back() == u' ')) s.pop_back();
    return s;
#else
    return FromUtf8(std::strerror(aCode));
#endif
}

} // namespace mirvan
