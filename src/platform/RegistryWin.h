#pragma once
// The Windows registry under HKEY_CURRENT_USER, through the Win32 registry functions.

#ifdef _WIN32

#include "platform/Registry.h"

namespace mirvan {

class TWinRegistry : public TRegistry {
public:
    std::unique_ptr<TRegistryKey> OpenKeyReadOnly(const UString& aPath) override;
    std::unique_ptr<TRegistryKey> OpenKey(const UString& aPath) override;
};

} // namespace mirvan

#endif
