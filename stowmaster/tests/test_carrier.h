// A minimal carrier vessel for flying Stowmaster in the host stand-in (a test fixture).
#pragma once

#include "stowmaster/stowmaster.h"

// Like the core stage, it learns of its payload only through the change notice.
enum class TestPayloadStatus { Unset, Aboard, Released };

class TestStowmaster : public Stowmaster {
public:
    using Stowmaster::Stowmaster;
    void OnPayloadsChanged() override;

    int changeNotices = 0;
    TestPayloadStatus payloadStatus = TestPayloadStatus::Unset;
};

// Scenario key of its own: "CARRIER_CFG speed interval focus" sets the jettison settings.
class TestCarrier : public VESSEL2, public StowmasterCarrier {
public:
    TestCarrier(OBJHANDLE hVessel, int flightmodel);

    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkPreStep(double simt, double simdt, double mjd) override;
    void clbkPostStep(double simt, double simdt, double mjd) override;
    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override;

    Stowmaster* GetStowmaster() override { return &stow; }

    void ApplySettings();

    TestStowmaster stow;
    double speed = 2.0;
    double interval = 5.0;
    bool focusOnRelease = true;
};

// The test carrier's own vessels; the page finds carriers only here.
StowmasterCarrier* FindTestCarrier(VESSEL* vessel);
