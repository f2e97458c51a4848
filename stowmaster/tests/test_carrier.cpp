/*
 * Puts a Stowmaster inside a VESSEL2 so that payload handling and jettison can be flown from a
 * scenario. The settings start from the defaults, may be replaced by the scenario's CARRIER_CFG
 * line, and reach the stow through ApplySettings. The pre-step and post-step callbacks pass it the
 * step length, and the J key starts the jettison. ovcInit and ovcExit keep ownVessels equal to the
 * living carriers, which is where the editor page finds them through FindTestCarrier.
 */
#include "test_carrier.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <strings.h>

namespace {

std::set<TestCarrier*> ownVessels;
HINSTANCE moduleInstance = nullptr;

const double CarrierMass = 5000.0;

}  // namespace

void TestStowmaster::OnPayloadsChanged() {
    ++changeNotices;
    // An empty notice before anything was aboard leaves the status Unset; Released needs an
    // earlier Aboard.
    if (!IsEmpty())
        payloadStatus = TestPayloadStatus::Aboard;
    else if (payloadStatus == TestPayloadStatus::Aboard)
        payloadStatus = TestPayloadStatus::Released;
}

TestCarrier::TestCarrier(OBJHANDLE hVessel, int flightmodel) : VESSEL2(hVessel, flightmodel), stow(hVessel) {}

void TestCarrier::ApplySettings() {
    stow.SetAttachPoint(_V(0, 0, 5), _V(0, 0, 1), _V(0, 1, 0));
    stow.SetJettisonInterval(interval);
    stow.SetJettisonSpeed(speed);
    stow.SetFocusOnRelease(focusOnRelease);
    stow.SetBaseEmptyMass(CarrierMass);
    stow.SetBasePMI(_V(4, 5, 6));
    stow.SetBaseCrossSections(_V(10, 10, 10), _V(0, 0, 0));
}

void TestCarrier::clbkSetClassCaps(FILEHANDLE) {
    SetSize(10);
    SetEmptyMass(CarrierMass);
    SetPMI(_V(4, 5, 6));
    SetCrossSections(_V(10, 10, 10));
    ApplySettings();
}

void TestCarrier::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    char* line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) {
        if (!strncasecmp(line, "CARRIER_CFG", 11)) {
            int focus = 1;
            // A short line is accepted: "3 10" gives speed 3, interval 10 and focus on, since
            // unread fields keep the values they had.
            std::sscanf(line + 11, "%lf%lf%d", &speed, &interval, &focus);
            focusOnRelease = focus != 0;
        } else if (!stow.ParseScenarioLine(line)) {
            ParseScenarioLineEx(line, status);
        }
    }
    // Needed again because clbkSetClassCaps applied the settings before the scenario was read.
    ApplySettings();
}

void TestCarrier::clbkSaveState(FILEHANDLE scn) {
    VESSEL2::clbkSaveState(scn);
    char text[96];
    std::snprintf(text, sizeof text, "%g %g %d", speed, interval, focusOnRelease ? 1 : 0);
    oapiWriteScenario_string(scn, "CARRIER_CFG", text);
    stow.SaveState(scn);
}

void TestCarrier::clbkPreStep(double, double simdt, double) { stow.PreStep(simdt); }

void TestCarrier::clbkPostStep(double, double simdt, double) { stow.JettisonStep(simdt); }

int TestCarrier::clbkConsumeBufferedKey(DWORD key, bool down, char*) {
    if (key != OAPI_KEY_J) return 0;
    if (down) stow.StartJettison();
    return 1;
}

StowmasterCarrier* FindTestCarrier(VESSEL* vessel) {
    for (TestCarrier* c : ownVessels)
        if (static_cast<VESSEL*>(c) == vessel) return c;
    return nullptr;
}

DLLCLBK void InitModule(HINSTANCE hModule) { moduleInstance = hModule; }

DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) {
    TestCarrier* c = new TestCarrier(hvessel, flightmodel);
    ownVessels.insert(c);
    return c;
}

DLLCLBK void ovcExit(VESSEL* vessel) {
    for (TestCarrier* c : ownVessels) {
        if (static_cast<VESSEL*>(c) == vessel) {
            // The loop must end after this, since erase invalidates the iterator it would advance
            // next.
            ownVessels.erase(c);
            delete c;
            return;
        }
    }
}

DLLCLBK void secInit(HWND hEditor) {
    AddStowmasterPage(hEditor, moduleInstance, StowmasterPageProc<&FindTestCarrier>);
}
