// Test vessel: six attitude groups of pure couples, flown by an AttitudeController
// toward a target attitude, plus one scenario-editor page with a clamped value.
#pragma once

#include <string>

#include "hl/hostapi.h"
#include "toolkit/attitude_controller.h"
#include "toolkit/page_protocol.h"

class TkTestVessel : public VESSEL2 {
public:
    static constexpr double Mass = 1000.0;
    static constexpr double Pmi = 4.0;  // inertia 4000 kg m^2 per axis
    static constexpr double ArmLength = 2.0;
    static constexpr double ThrusterForce = 100.0;
    static constexpr double MaxTorque = 2.0 * ThrusterForce * ArmLength;  // 400 N m

    TkTestVessel(OBJHANDLE hVessel, int flightmodel);
    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkPostStep(double simt, double simdt, double mjd) override;
    bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, HDC hDC) override;

    // What the display draws: one fuel gauge.
    struct Gauge {
        int x = 10, y = 20, width = 200, height = 100;
        std::string label = "Main";
        double mass = 1234.56;
        double fraction = 0.5;
        bool whiteText = false;  // else the display's own text colour
    };
    void SetGauge(const Gauge& g) { gauge = g; }

    // Target: the start attitude (the rotation at the call) turned by the angle about one body axis
    // (x pitch, y yaw, z bank), in the sense of a positive angular velocity on that axis.
    void SetTarget(int axis, double angle);
    void SetActive(bool on) { active = on; }
    // Rotation vector from the target to the current attitude, on the body axes, in the sense of
    // positive angular velocity: the attitude errors the controller gets.
    VECTOR3 AttitudeErrors() const;
    AttitudeController& Controller() { return controller; }

    // Page value: 0 to 100; false when it had to clamp.
    bool SetValue(double v);
    double GetValue() const { return value; }
    void SetArmed(bool on) { armed = on; }
    bool GetArmed() const { return armed; }

private:
    AttitudeController controller;
    MATRIX3 target = identity3();
    bool active = false;
    double value = 50.0;
    bool armed = false;
    Gauge gauge;
};

// The page's help file and topic.
inline constexpr char TkHelpFile[] = "html/vessels/TkTest.chm";
inline constexpr char TkHelpTopic[] = "TK_conf.htm";
inline constexpr char TkPageLabel[] = "Test settings";

// The module's own vessel objects and page procedure, for tests.
extern "C" INT_PTR TkTestPageProc(HWND hPage, UINT msg, WPARAM wParam, LPARAM lParam);
extern "C" const WORD* TkTestModuleVersion();
extern "C" std::size_t TkTestVesselCount();
extern "C" HINSTANCE TkTestModuleInstance();
