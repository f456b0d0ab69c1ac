#pragma once
// What the settings store needs of a window to keep its placement between runs.

#include <cstdint>

namespace mirvan {

enum EWindowState : int32_t { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

class TWindowPlacement {
public:
    virtual ~TWindowPlacement() = default;

    // Position and outer size in screen pixels, in the normal state.
    virtual int32_t Left() const = 0;
    virtual int32_t Top() const = 0;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual EWindowState WindowState() const = 0;

    virtual void SetLeft(int32_t aLeft) = 0;
    virtual void SetTop(int32_t aTop) = 0;
    virtual void SetWidth(int32_t aWidth) = 0;
    virtual void SetHeight(int32_t aHeight) = 0;
    virtual void SetWindowState(EWindowState aState) = 0;
};

} // namespace mirvan
