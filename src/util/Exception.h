#pragma once
// The program's general error: a message text. Every error the program raises derives from it,
// and the top-level handler of the GUI shows its message.

#include <exception>
#include <string>

#include "util/UString.h"

namespace mirvan {

class Exception : public std::exception {
public:
    explicit Exception(UString aMessage);
    const UString& Message() const { return FsMessage; }
    const char* what() const noexcept override { return fUtf8.c_str(); }

private:
    UString FsMessage;
    std::string fUtf8;
};

// A text that could not be converted to a number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file that could not be opened or read; the message names the file and the reason.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

} // namespace mirvan
