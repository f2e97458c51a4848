#include "world/atmosphere.h"

#include <cmath>

namespace hl::world {
namespace {

constexpr double kR0 = 6356766.0;
constexpr double kG0 = 9.80665;
constexpr double kM = 0.0289644;
constexpr double kRgas = 8.31432;
constexpr double kGMR = kG0 * kM / kRgas;  // K/m

struct Layer {
    double h, T, lapse, p;
};

// Base pressures follow from the layer laws; filled once.
struct Table {
    Layer l[8];
    Table() {
        const double hb[8] = {0, 11000, 20000, 32000, 47000, 51000, 71000, 84852};
        const double lp[8] = {-0.0065, 0, 0.001, 0.0028, 0, -0.0028, -0.002, 0};
        double T = 288.15, p = 101325.0;
        for (int i = 0; i < 8; ++i) {
            l[i] = {hb[i], T, lp[i], p};
            if (i == 7) break;
            double dh = hb[i + 1] - hb[i];
            double T1 = T + lp[i] * dh;
            p = lp[i] == 0 ? p * std::exp(-kGMR * dh / T) : p * std::pow(T / T1, kGMR / lp[i]);
            T = T1;
        }
    }
};
const Table& table() {
    static const Table t;
    return t;
}

}  // namespace

AtmState atmosphere(double alt) {
    const Table& t = table();
    double H = kR0 * alt / (kR0 + alt);
    int i = 7;
    while (i > 0 && H < t.l[i].h) --i;
    const Layer& L = t.l[i];
    double dh = H - L.h;
    AtmState s;
    if (L.lapse == 0) {
        s.T = L.T;
        s.p = L.p * std::exp(-kGMR * dh / L.T);
    } else {
        s.T = L.T + L.lapse * dh;
        s.p = L.p * std::pow(L.T / s.T, kGMR / L.lapse);
    }
    if (!(s.p > 1e-300)) s.p = 0;  // underflow far out
    s.rho = s.p * kM / (kRgas * s.T);
    s.a = std::sqrt(1.4 * 287.053 * s.T);
    return s;
}

double viscosity(double T) { return 1.458e-6 * std::pow(T, 1.5) / (T + 110.4); }

}  // namespace hl::world
