/*
 * Turns a vessel's parent attachments and the elapsed time into a release state and a counter. A
 * step settles the attachment first, then runs the countdown on the state that results. State code
 * and counter are public and may come from a saved scenario, so the tests here must cope with odd
 * values.
 */
#include "toolkit/release_state.h"

bool IsAttachedToCarrier(const VESSEL* vessel) {
    if (vessel == nullptr) return false;
    const DWORD n = vessel->AttachmentCount(true);
    for (DWORD i = 0; i < n; ++i) {
        ATTACHMENTHANDLE a = vessel->GetAttachmentHandle(true, i);
        if (a != nullptr && vessel->GetAttachmentStatus(a) != nullptr) return true;
    }
    return false;
}

ReleaseTransition ReleaseStateMachine::CheckAttachment(bool attached) {
    if (attached) {
        deployCounter = countdownLength;
        if (Is(ReleaseState::OnVehicle)) return ReleaseTransition::None;
        releaseState = static_cast<int>(ReleaseState::OnVehicle);
        return ReleaseTransition::Attached;
    }
    if (!Is(ReleaseState::OnVehicle)) return ReleaseTransition::None;
    releaseState = static_cast<int>(ReleaseState::Countdown);
    return ReleaseTransition::Released;
}

ReleaseTransition ReleaseStateMachine::RunCountdown(double dt) {
    if (!Is(ReleaseState::Countdown)) return ReleaseTransition::None;
    deployCounter -= dt;
    // The negated test keeps a NaN counter in Countdown, since NaN <= 0.0 is false.
    if (!(deployCounter <= 0.0)) return ReleaseTransition::None;
    releaseState = static_cast<int>(ReleaseState::Deployed);
    return ReleaseTransition::Deployed;
}

ReleaseTransition ReleaseStateMachine::Step(bool attached, double dt) {
    const ReleaseTransition first = CheckAttachment(attached);
    // Already takes dt off in the step that finds the release.
    const ReleaseTransition second = RunCountdown(dt);
    return second != ReleaseTransition::None ? second : first;
}
