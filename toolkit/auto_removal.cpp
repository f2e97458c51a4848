#include "toolkit/auto_removal.h"

bool AutoRemoval::Step(VESSEL* vessel, bool enabled, double dt, const std::function<void()>& beforeDelete) {
    if (vessel == nullptr || !enabled || !vessel->GroundContact()) return false;
    autoDeleteTimer -= dt;
    if (autoDeleteTimer > 0.0) return false;

    bool deleted = false;
    try {
        if (beforeDelete) beforeDelete();
        // The name must lead back to this very vessel: never delete another object of the same name.
        OBJHANDLE self = oapiGetObjectByName(vessel->GetName());
        if (self != nullptr && self == vessel->GetHandle()) deleted = oapiDeleteVessel(self, nullptr);
    } catch (...) {
        deleted = false;
    }
    if (!deleted) autoDeleteTimer = RetryDelay;
    return deleted;
}
