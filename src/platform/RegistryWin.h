#pragma once
// The Windows registry under HKEY_CURRENT_USER, through the Win32 registry functions.
//
// A root key path (from $MIRVAN_REGISTRY_KEY in TRegistry::CurrentUser) makes a key below
// HKEY_CURRENT_USER stand in for it: every path is then opened below that key. That keeps a
// second set of settings apart from the user's own, as MIRVAN_REGISTRY_FILE does for the file.
//
// Key paths and value names follow the rules of the registry file (RegistryText.h: no empty part
// in a path, no CR, LF or NUL), so that the settings behave alike on every platform.

#ifdef _WIN32

#include "platform/Registry.h"

namespace mirvan {

class TWinRegistry : public TRegistry {
public:
    static constexpr const char* kKeyVariable = "MIRVAN_REGISTRY_KEY";

    // aRoot: a key path below HKEY_CURRENT_USER; empty for HKEY_CURRENT_USER itself.
    explicit TWinRegistry(UString aRoot = UString());

    const UString& Root() const { return fsRoot; }

    std::unique_ptr<TRegistryKey> OpenKeyReadOnly(const UString& aPath) override;
    std::unique_ptr<TRegistryKey> OpenKey(const UString& aPath) override;

    // The root from the environment; empty when the variable is unset.
    static UString RootFromEnvironment();

private:
    UString FullPath(const UString& aPath) const;

    UString fsRoot;
};

} // namespace mirvan

#endif
