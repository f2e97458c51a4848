// The core stage's sequence state for the runner's flight record: what its scenario block writes of its
// status codes, mission clock, service data and rocket error, read without a save.
#include "core_module.h"
#include "core_stage.h"
#include "hl/sequence_state.h"

DLLCLBK bool hlSequenceState(VESSEL* vessel, HlSequenceState* out) {
    const CoreStage* core = CoreVessels().Find(vessel);
    if (!core || !out) return false;
    // The keys in the order the block writes them.
    const HlSequenceCode codes[] = {
        {"MAINSTATUS", Code(core->mainStatus)},       {"FLIGHTSTATUS", Code(core->flightStatus)},
        {"PLSTATUS", Code(core->payloadStatus)},      {"STAGESTATUS", Code(core->stageStatus)},
        {"APSTATUS", Code(core->autopilotMode)},      {"PRESTARTSTATUS", Code(core->prestartStatus)},
        {"ENGINESSTATUS", Code(core->enginesStatus)}, {"BOOSTERSSTATUS", Code(core->boostersStatus)},
    };
    static_assert(sizeof codes / sizeof codes[0] <= HlSequenceState::kMaxCodes);
    out->codeCount = 0;
    for (const HlSequenceCode& c : codes) out->codes[out->codeCount++] = c;
    out->missionClock = core->missionClock;
    const ServiceData& d = core->serviceData;
    const double service[6] = {d.boosterLevelA, d.boosterLevelB,  d.coreLevelA,
                               d.coreLevelB,    d.boosterReserve, d.coreReserve};
    for (int i = 0; i < 6; ++i) out->serviceData[i] = service[i];
    out->error = core->rocketError;
    return true;
}
