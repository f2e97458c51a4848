// Release from a carrier: the state machine a payload vessel runs from riding on its carrier, through the
// countdown after release, to its deployment. Saved under TUGSTATE (state) and DEPCOUNTER (counter).
#pragma once

#include "hl/hostapi.h"

enum class ReleaseState : int { OnVehicle = 0, Countdown = 1, Deployed = 2 };

inline constexpr char ReleaseStateKey[] = "TUGSTATE";
inline constexpr char DeployCounterKey[] = "DEPCOUNTER";

// What a step changed, so that the module can act on it (open shutters, create thrusters, ...).
enum class ReleaseTransition { None, Attached, Released, Deployed };

// True when any of the vessel's to-parent attachments is attached to a parent. False for no vessel.
// Used also by vessels whose TUGSTATE codes are their own (tug, extension module).
bool IsAttachedToCarrier(const VESSEL* vessel);

class ReleaseStateMachine {
public:
    // countdownLength: seconds from release to deployment, and the value the counter is held at while
    // the vessel is attached.
    explicit ReleaseStateMachine(double countdownLength)
        : deployCounter(countdownLength), countdownLength(countdownLength) {}

    // Attached: counter back to its full length and state OnVehicle (Attached when it was not OnVehicle).
    // Not attached: OnVehicle becomes Countdown (Released); other states stay.
    ReleaseTransition CheckAttachment(bool attached);
    // In Countdown only: the counter runs down by dt; at or below 0 the state becomes Deployed.
    ReleaseTransition RunCountdown(double dt);
    // CheckAttachment, then RunCountdown, as the post-step does them. Returns the later of the two
    // transitions (a release and a deployment in the same step give Deployed).
    ReleaseTransition Step(bool attached, double dt);
    // Step with IsAttachedToCarrier(vessel).
    ReleaseTransition Step(const VESSEL* vessel, double dt) { return Step(IsAttachedToCarrier(vessel), dt); }

    bool Is(ReleaseState s) const { return releaseState == static_cast<int>(s); }
    double CountdownLength() const { return countdownLength; }

    // As loaded and saved; a loaded code outside the three stays as it is (the display draws nothing
    // for it) until an attachment makes it OnVehicle.
    int releaseState = static_cast<int>(ReleaseState::OnVehicle);
    double deployCounter;  // seconds

private:
    double countdownLength;
};
