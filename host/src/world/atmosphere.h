#pragma once
// 1976 standard atmosphere to 86 km, isothermal hydrostatic decay above.

namespace hl::world {

struct AtmState {
    double p = 0, rho = 0, T = 0, a = 0;  // Pa, kg/m^3, K, m/s
};

// Geometric altitude above the mean surface (m). Below the surface the sea-level layer continues.
AtmState atmosphere(double alt);
double viscosity(double T);  // Sutherland's law, Pa s

}  // namespace hl::world
