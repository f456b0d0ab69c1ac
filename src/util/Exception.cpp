/*
 * Stores an error's message together with its UTF-8 form for what().
 */
#include "util/Exception.h"

namespace mirvan {

// FsMessage must stay declared before fUtf8, which is converted from it.
Exception::Exception(UString aMessage) : FsMessage(std::move(aMessage)), fUtf8(ToUtf8(FsMessage)) {}

} // namespace mirvan
