#pragma once
// 1976 US Standard Atmosphere: its layers to 86 km, its upper atmosphere from 86 to 1000 km, and a
// density that keeps falling beyond.

namespace hl::world {

struct AtmState {
    double p = 0, rho = 0, T = 0, a = 0;  // Pa, kg/m^3, K, m/s
};

// Geometric altitude above the mean surface (m). Below the surface the sea-level layer continues.
AtmState atmosphere(double alt);
double viscosity(double T);  // Sutherland's law, Pa s

}  // namespace hl::world
