#pragma once
// File names and paths of the platform.

#include "util/UString.h"

namespace mirvan {

#ifdef _WIN32
inline constexpr UChar kPathDelim = u'\\';
inline bool IsPathDelimiter(UChar c) { return c == u'\\' || c == u'/'; }
#else
inline constexpr UChar kPathDelim = u'/';
inline bool IsPathDelimiter(UChar c) { return c == u'/'; }
#endif

// The folder part of a path: everything up to and including its last path separator.
UString ExtractFilePath(UStringView aPath);
// The name part: the text after the last path separator (or drive colon).
UString ExtractFileName(UStringView aPath);
// The extension of the name part, dot included; empty when the name holds no dot.
UString ExtractFileExt(UStringView aPath);
// The path with the extension of its name part replaced (or appended when it has none).
UString ChangeFileExt(UStringView aPath, UStringView aExt);

// Combines the folder part of aBase with aPath into one normalised path ("." and ".." resolved);
// an absolute aPath stands alone. Empty when they cannot be combined or the result would be
// longer than 259 characters.
UString CombinePath(UStringView aBase, UStringView aPath);

// True when the path names an existing regular file (a folder doesn't count).
bool FileExists(UStringView aPath);

// The full path of the running program.
UString ProgramPath();

// Native file-system path for opening files.
#ifdef _WIN32
inline const wchar_t* NativePath(const UString& p) { return reinterpret_cast<const wchar_t*>(p.c_str()); }
#else
std::string NativePath(const UString& p);
#endif

// The system's text for an error code: a Win32 error on Windows, an errno value elsewhere.
UString SystemReason(int aCode);

} // namespace mirvan
