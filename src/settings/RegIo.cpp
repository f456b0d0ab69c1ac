/*
 * Keeps per-user settings in the registry under two keys, a base key and a user key whose path
 * ends in gsUserKeyExtension. CurrentUserLoad and CurrentUserSave move a group of values between
 * the registry and the instance's properties, so setters take lasting effect only with a save. The
 * window placement, switches, texts and binary values bypass the instance: their static methods go
 * to the user key at each call. Exceptions from the registry are caught in these methods and
 * become a false or empty result.
 */
#include "settings/RegIo.h"

#include <array>

#include "platform/Registry.h"

namespace mirvan {

// Read afresh by each UserKey call: a change while the program runs sends later reads and writes
// to another key, while the properties already loaded stay.
UString gsUserKeyExtension;

std::unique_ptr<TRegIo> TRegIo::sInstance;
const UString TRegIo::kBaseKey = u"Software\\Quorvel Software Design\\Mirvan001";

namespace {

// The window rectangle MF: left, top, width, height, each 32 bits little-endian.
constexpr size_t kRectSize = 16;

int32_t Int32At(const std::vector<uint8_t>& aData, size_t aOffset) {
    // The bytes 40 01 00 00 give 320, and four bytes FF give -1, so negative positions survive.
    // The top byte is widened to unsigned first, since shifting a value of 128 or more by 24 would
    // overflow an int. The caller makes sure that four bytes exist at aOffset.
    const uint32_t u = aData[aOffset] | (aData[aOffset + 1] << 8) | (aData[aOffset + 2] << 16) |
                       (static_cast<uint32_t>(aData[aOffset + 3]) << 24);
    return static_cast<int32_t>(u);
}

void PutInt32(std::array<uint8_t, kRectSize>& aData, size_t aOffset, int32_t aValue) {
    const auto u = static_cast<uint32_t>(aValue);
    for (size_t k = 0; k < 4; ++k)
        aData[aOffset + k] = static_cast<uint8_t>(u >> (8 * k));
}

std::unique_ptr<TRegistry> Registry() {
    return TRegistry::CurrentUser(TRegIo::kBaseKey);
}

} // namespace

TRegIo& TRegIo::Instance() {
    if (!sInstance) sInstance = std::make_unique<TRegIo>();
    return *sInstance;
}

void TRegIo::InstanceRelease() {
    sInstance.reset();
}

UString TRegIo::UserKey() {
    // Without an extension both keys are the same, and SH lies beside the values of the
    // configuration.
    if (gsUserKeyExtension.empty()) return kBaseKey;
    return kBaseKey + u"\\" + gsUserKeyExtension;
}

bool TRegIo::CurrentUserLoad() {
    try {
        const auto registry = Registry();
        // A failed read keeps the property it was meant for and stops the load.
        if (const auto key = registry->OpenKeyReadOnly(kBaseKey)) {
            int32_t showHint = 0;
            // A failure here returns before the user key is opened, so none of its five values is
            // loaded. A base key that doesn't open is no failure: FbShowHint keeps its value and
            // the load goes on.
            if (!key->ReadInteger(u"SH", showHint)) return false;
            FbShowHint = showHint != 0;
        }
        const auto key = registry->OpenKeyReadOnly(UserKey());
        if (!key) return false;
        // The && chain reads from left to right and stops at the first failure: if NOSC fails, FVH
        // and TbW are already new while HLTH and HLTT keep their old values.
        return key->ReadInteger(u"FVH", FiFileViewHeight) &&
               key->ReadInteger(u"TbW", FiToolboxWidth) &&
               key->ReadInteger(u"NOSC", FiNumberOfSortedCols) &&
               key->ReadInteger(u"HLTH", FiHighlightingHeight) &&
               key->ReadString(u"HLTT", FsHighlightingTexts);
    } catch (...) {
        return false;
    }
}

bool TRegIo::CurrentUserSave() {
    try {
        const auto registry = Registry();
        if (const auto key = registry->OpenKey(kBaseKey)) {
            if (!key->WriteInteger(u"SH", FbShowHint ? 1 : 0)) return false;
        }
        const auto key = registry->OpenKey(UserKey());
        if (!key) return false;
        return key->WriteInteger(u"FVH", FiFileViewHeight) &&
               key->WriteInteger(u"TbW", FiToolboxWidth) &&
               key->WriteInteger(u"NOSC", FiNumberOfSortedCols) &&
               key->WriteInteger(u"HLTH", FiHighlightingHeight) &&
               key->WriteString(u"HLTT", FsHighlightingTexts);
    } catch (...) {
        return false;
    }
}

bool TRegIo::WindowSizeLoad(TWindowPlacement& aForm) {
    std::unique_ptr<TRegistry> registry;
    std::unique_ptr<TRegistryKey> key;
    try {
        registry = Registry();
        key = registry->OpenKeyReadOnly(UserKey());
    } catch (...) {
        return false;
    }
    if (!key) return false;
    // Once the key is open the result is true: a placement that can't be read stays partly
    // or wholly unapplied.
    try {
        std::vector<uint8_t> rect;
        if (!key->ReadBinary(u"MF", kRectSize, rect)) return true;
        // A shorter value passes the size limit of the read but can't fill four numbers; it is
        // skipped, and the window state below is still applied.
        if (rect.size() == kRectSize) {
            aForm.SetTop(Int32At(rect, 4));
            aForm.SetLeft(Int32At(rect, 0));
            aForm.SetWidth(Int32At(rect, 8));
            aForm.SetHeight(Int32At(rect, 12));
        }
        int32_t state = 0;
        if (!key->ReadInteger(u"WS", state)) return true;
        aForm.SetWindowState(state == wsMaximized ? wsMaximized : wsNormal);
    } catch (...) {
    }
    return true;
}

bool TRegIo::WindowSizeSave(const TWindowPlacement& aForm) {
    try {
        const auto registry = Registry();
        const auto key = registry->OpenKey(UserKey());
        if (!key) return false;
        const EWindowState state = aForm.WindowState();
        if (!key->WriteInteger(u"WS", state)) return false;
        // The rectangle of the last normal state stays stored while the window is maximized.
        if (state != wsNormal) return true;
        // The layout has to match the offsets in WindowSizeLoad: a width of 800 is stored at
        // offset 8 as 20 03 00 00.
        std::array<uint8_t, kRectSize> rect{};
        PutInt32(rect, 0, aForm.Left());
        PutInt32(rect, 4, aForm.Top());
        PutInt32(rect, 8, aForm.Width());
        PutInt32(rect, 12, aForm.Height());
        return key->WriteBinary(u"MF", rect);
    } catch (...) {
        return false;
    }
}

bool TRegIo::SwitchLoad(const char16_t* aName) {
    try {
        const auto registry = Registry();
        const auto key = registry->OpenKeyReadOnly(UserKey());
        int32_t on = 0;
        // A missing key, a missing value and a stored 0 all read as off, so the caller can't tell
        // them apart.
        return key && key->ReadInteger(aName, on) && on != 0;
    } catch (...) {
        return false;
    }
}

bool TRegIo::SwitchSave(const char16_t* aName, bool aOn) {
    try {
        const auto registry = Registry();
        int32_t stored = 0;
        // Switching off first looks, read-only, whether anything is stored, because opening for
        // writing would create the key. On a fresh store, off writes nothing and returns true; on
        // writes 1; a later off finds that value and writes 0.
        if (!aOn) {
            const auto key = registry->OpenKeyReadOnly(UserKey());
            if (!key || !key->ReadInteger(aName, stored)) return true;
        }
        const auto key = registry->OpenKey(UserKey());
        return key && key->WriteInteger(aName, aOn ? 1 : 0);
    } catch (...) {
        return false;
    }
}

UString TRegIo::TextLoad(const char16_t* aName) {
    try {
        const auto registry = Registry();
        const auto key = registry->OpenKeyReadOnly(UserKey());
        UString value;
        if (key && key->ReadString(aName, value)) return value;
    } catch (...) {
    }
    return UString();
}

bool TRegIo::TextSave(const char16_t* aName, const UString& aValue) {
    try {
        const auto registry = Registry();
        if (aValue.empty()) {
            const auto key = registry->OpenKeyReadOnly(UserKey());
            UString stored;
            // Clearing a text needs a write only if a non-empty one is stored; otherwise the store
            // already reads as empty and counts as saved.
            if (!key || !key->ReadString(aName, stored) || stored.empty()) return true;
        }
        const auto key = registry->OpenKey(UserKey());
        return key && key->WriteString(aName, aValue);
    } catch (...) {
        return false;
    }
}

// These names are the stored value names; load and save of a switch must use the same one, and a
// new name would leave users' stored choices unread.
bool TRegIo::FollowLoad() { return SwitchLoad(u"Follow"); }
bool TRegIo::FollowSave(bool aFollow) { return SwitchSave(u"Follow", aFollow); }
bool TRegIo::TimeStripLoad() { return SwitchLoad(u"TimeStrip"); }
bool TRegIo::TimeStripSave(bool aOn) { return SwitchSave(u"TimeStrip", aOn); }

bool TRegIo::ReadMemoryStream(const UString& aKey, std::vector<uint8_t>& aMS) {
    try {
        const auto registry = Registry();
        const auto key = registry->OpenKeyReadOnly(UserKey());
        if (!key) return false;
        std::vector<uint8_t> data;
        // The size of aMS on entry is the limit, so the caller sizes it beforehand; an empty
        // vector leaves no room for data. Reading into a separate buffer keeps aMS intact on
        // failure. After success it has the value's length: with 100 bytes of room and 12 stored,
        // it ends at 12 and must be enlarged before it is used for a longer value.
        if (!key->ReadBinary(aKey, aMS.size(), data)) return false;
        aMS = std::move(data);
        return true;
    } catch (...) {
        return false;
    }
}

bool TRegIo::WriteMemoryStream(const UString& aKey, const std::vector<uint8_t>& aMS) {
    try {
        const auto registry = Registry();
        const auto key = registry->OpenKey(UserKey());
        return key && key->WriteBinary(aKey, aMS);
    } catch (...) {
        return false;
    }
}

} // namespace mirvan
