// The attitude controller's carried state as a scenario line of its own: six levels, three errors and three
// angular rates, each with the fewest digits that read back the same double.
#pragma once

#include <array>
#include <string>

#include "toolkit/attitude_controller.h"
#include "toolkit/line_values.h"
#include "toolkit/scenario_line_reader.h"

// True when the controller carries nothing a fresh one would not (it never ran): no line is needed then.
inline bool ControllerStateIsFresh(const AttitudeController& c) {
    for (double l : c.levels())
        if (l != 0.0) return false;
    const VECTOR3& e = c.errors();
    const VECTOR3& w = c.angularVelocity();
    return e.x == 0.0 && e.y == 0.0 && e.z == 0.0 && w.x == 0.0 && w.y == 0.0 && w.z == 0.0;
}

inline std::string ControllerStateText(const AttitudeController& c) {
    std::string text;
    auto add = [&](double v) {
        if (!text.empty()) text += ' ';
        text += ExactText(v);
    };
    for (double l : c.levels()) add(l);
    for (double v : {c.errors().x, c.errors().y, c.errors().z}) add(v);
    for (double v : {c.angularVelocity().x, c.angularVelocity().y, c.angularVelocity().z}) add(v);
    return text;
}

// Reads the twelve numbers; the controller takes them only when every one is usable (levels 0..1, errors
// within the free-axis marker, finite rates), else it stays as it is and the line is reported.
inline bool ReadControllerState(ScenarioLineReader& in, AttitudeController& c) {
    std::array<double, 6> levels{};
    VECTOR3 errors{0, 0, 0}, rates{0, 0, 0};
    bool ok = true;
    for (double& l : levels) ok = in.Within(l, 0.0, 1.0, "controller level") && ok;
    for (double* e : {&errors.x, &errors.y, &errors.z})
        ok = in.Within(*e, -AttitudeController::FreeAxis, AttitudeController::FreeAxis, "controller error") &&
             ok;
    for (double* w : {&rates.x, &rates.y, &rates.z}) ok = in.Finite(*w, "controller rate") && ok;
    if (ok) c.RestoreCarriedState(levels, errors, rates);
    return ok;
}
