// Automatic removal of a vessel some time after it came to rest on the ground.
#pragma once

#include <functional>

#include "hl/hostapi.h"

class AutoRemoval {
public:
    static constexpr double Delay = 30.0;      // from the first step with the conditions holding
    static constexpr double RetryDelay = 3.0;  // after the host refused or failed the deletion

    // One post-step. The timer runs down by dt only while `enabled` (the module's own conditions, such as
    // removal allowed and no payload aboard) holds and the vessel has ground contact; it is not reset when
    // they stop holding. When it has run out, the vessel looks its own object up by name and asks the host
    // to delete it. Returns true when the host deleted it: the caller must not touch the vessel further.
    // A refusal, a failed lookup or an error thrown by the host sets the timer to RetryDelay. beforeDelete,
    // when given, runs once the timer has run out, just before the lookup (an error it throws counts as a
    // failed attempt).
    bool Step(VESSEL* vessel, bool enabled, double dt, const std::function<void()>& beforeDelete = {});

    double autoDeleteTimer = Delay;  // seconds
};
