#pragma once
// A widget that can stand still while the data behind it changes: it shows the picture it showed
// when it was frozen and reads no data meanwhile. The grids are; TFrozenGrids freezes them all.

namespace mirvan {

class IFreezable {
public:
    virtual ~IFreezable() = default;
    virtual void SetFrozen(bool aOn) = 0;
    virtual bool Frozen() const = 0;
};

} // namespace mirvan
