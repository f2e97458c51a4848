// The core's resume lines: what its scenario lines round or do not carry and a flight under way goes by, so
// that a flight loaded from its save flies on as the straight flight did. A file without them loads as
// before.
#include <cmath>

#include "core_stage.h"
#include "scenario_text.h"

namespace {

constexpr char kStepKey[] = "STEPDATA";

}  // namespace

void CoreStage::SaveResumeLines(FILEHANDLE scn) {
    std::string text;
    auto put = [&](double v) {
        if (!text.empty()) text += ' ';
        text += ExactText(v);
    };
    // The clock before its rounding: the countdown's steps go by it.
    put(missionClock);
    // The step data: after the ground impact they are no longer refreshed, and the sequences run on them.
    for (double v : {stepLength, altitude, corePropellant, coreFuelFraction, boosterFuelFraction}) put(v);
    put(coreTrim);
    put(boosterTrim);
    // The boosters' forces added for the next integration: a flag, then per booster a flag and the force.
    const PendingBoosterForces& f = pendingBoosterForces;
    put(f.valid ? 1 : 0);
    for (int i = 0; i < core::BoosterCount; ++i) {
        put(f.valid && f.added[i] ? 1 : 0);
        for (int k = 0; k < 3; ++k) put(f.valid && f.added[i] ? f.force[i][k] : 0.0);
    }
    oapiWriteScenario_string(scn, kStepKey, text.c_str());
    autopilot.SaveFlightState(scn);
}

bool CoreStage::ParseResumeLine(const char* line) {
    if (autopilot.ParseFlightLine(line)) return true;
    if (!KeyMatches(line, kStepKey)) return false;
    ScenarioLineReader in(GetName(), line, line + sizeof kStepKey - 1);
    constexpr double Far = 1e13;
    RefineRounded(in, missionClock, 5e-7, -Far, Far, "exact mission clock");
    in.Within(stepLength, 0, 1e6, "step length");
    in.Within(altitude, -Far, Far, "step altitude");
    in.Within(corePropellant, 0, 1e9, "core propellant");
    in.Within(coreFuelFraction, 0, 1e3, "core fuel fraction");
    in.Within(boosterFuelFraction, 0, 1e3, "booster fuel fraction");
    // The trims count as carried when both are numbers; a line may end before them and the forces.
    auto trim = [&](double& field, const char* what) {
        if (in.Ended()) return false;
        double v = NAN;
        const bool read = in.Rest().Double(v);
        if (read && v >= -1 && v <= 1)
            field = v;
        else
            in.Refuse(what);
        return read;
    };
    loadedTrims.valid = trim(loadedTrims.core, "core trim") && trim(loadedTrims.booster, "booster trim");
    PendingBoosterForces f;
    int any = -1;
    if (!in.Ended()) in.Int(any, 0, 1, "booster forces added");
    bool whole = any != -1;
    f.valid = any == 1;
    for (int i = 0; i < core::BoosterCount; ++i) {
        int added = -1;
        if (!in.Ended()) in.Int(added, 0, 1, LineText("booster %d force added", i + 1).c_str());
        whole = whole && added != -1;
        f.added[i] = added == 1;
        for (int k = 0; k < 3; ++k) {
            double v = NAN;
            if (!in.Ended())
                in.Within(v, -1e12, 1e12, LineText("booster %d force %c", i + 1, "xyz"[k]).c_str());
            whole = whole && std::isfinite(v);
            f.force[i][k] = std::isfinite(v) ? v : 0.0;
        }
    }
    boosterForcesLoaded = whole;
    loadedBoosterForces = f;
    payloadNoticeDue = true;
    return true;
}

void CoreStage::AddLoadedBoosterForces() {
    const PendingBoosterForces& f = loadedBoosterForces;
    if (f.valid)
        for (int i = 0; i < core::BoosterCount; ++i)
            if (f.added[i]) AddForce(f.force[i], boosterPoints[i]);
    pendingBoosterForces = f;
    loadedBoosterForces = {};
    boosterForcesLoaded = false;
}

void CoreStage::DeliverLoadedPayloadNotice() {
    if (!payloadNoticeDue) return;
    payloadNoticeDue = false;
    // A notice on an empty Stowmaster always leaves None: payloads counted aboard or separating with none
    // left means the notice had not come yet.
    if ((payloadStatus == PayloadStatus::Aboard || payloadStatus == PayloadStatus::Separating) &&
        stowmaster.IsEmpty()) {
        UpdatePayloadStatus();
        // As the notice itself would: the stage's inertia and cross sections go by the payload state.
        ApplyStageConfig();
    }
}

void CoreStage::RestoreLoadedTrims() {
    if (!loadedTrims.valid) return;
    loadedTrims.valid = false;
    coreTrim = loadedTrims.core;
    boosterTrim = loadedTrims.booster;
}
