#include "world/atmosphere.h"

#include <algorithm>
#include <cmath>
#include <iterator>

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

// Above 86 km: the four temperature layers of the 1976 standard by its own equations (kinetic
// temperature, geometric altitude in km).
double upperTemperature(double z) {
    constexpr double kT7 = 186.8673, kTc = 263.1905, kA = -76.3232, kSmallA = -19.9429;
    constexpr double kT9 = 240, kL9 = 12, kT10 = 360, kTinf = 1000, kR0km = 6356.766;
    if (z < 91) return kT7;
    if (z < 110) {
        double x = (z - 91) / kSmallA;
        return kTc + kA * std::sqrt(std::max(0.0, 1 - x * x));
    }
    if (z < 120) return kT9 + kL9 * (z - 110);
    double xi = (z - 120) * (kR0km + 120) / (kR0km + z);
    return kTinf - (kTinf - kT10) * std::exp(-kL9 / (kTinf - kT10) * xi);
}

// Pressure and density above 86 km come from the diffusive separation of the species, which the
// standard integrates numerically; its published values (km, Pa, kg/m^3) are interpolated here by
// cubic Hermite segments in their logarithms. The first row is replaced by the lower model's own
// values at 86 km so that both join without a step.
struct UpperRow {
    double z, p, rho;
};
constexpr UpperRow kUpper[] = {
    {86, 3.7338e-1, 6.958e-6},   {88, 2.6173e-1, 4.875e-6},   {90, 1.8359e-1, 3.416e-6},
    {92, 1.2887e-1, 2.393e-6},   {94, 9.0560e-2, 1.670e-6},   {96, 6.3765e-2, 1.162e-6},
    {98, 4.5052e-2, 8.071e-7},   {100, 3.2011e-2, 5.604e-7},  {102, 2.2978e-2, 3.893e-7},
    {104, 1.6647e-2, 2.709e-7},  {110, 7.1042e-3, 9.708e-8},  {115, 4.0096e-3, 4.289e-8},
    {120, 2.5381e-3, 2.222e-8},  {130, 1.2505e-3, 8.152e-9},  {140, 7.2028e-4, 3.831e-9},
    {150, 4.5422e-4, 2.076e-9},  {160, 3.0395e-4, 1.233e-9},  {170, 2.1210e-4, 7.815e-10},
    {180, 1.5271e-4, 5.194e-10}, {190, 1.1266e-4, 3.581e-10}, {200, 8.4736e-5, 2.541e-10},
    {250, 2.4767e-5, 6.073e-11}, {300, 8.7704e-6, 1.916e-11}, {400, 1.4518e-6, 2.803e-12},
    {500, 3.0236e-7, 5.215e-13}, {600, 8.2130e-8, 1.137e-13}, {700, 3.1908e-8, 3.070e-14},
    {800, 1.7036e-8, 1.136e-14}, {900, 1.0873e-8, 5.759e-15}, {1000, 7.5138e-9, 3.561e-15},
};
constexpr int kUpperN = int(std::size(kUpper));

struct UpperTable {
    double z[kUpperN], lp[kUpperN], lr[kUpperN], dp[kUpperN], dr[kUpperN], a86;
    UpperTable(double p86, double rho86, double a) : a86(a) {
        for (int i = 0; i < kUpperN; ++i) {
            z[i] = kUpper[i].z;
            lp[i] = std::log(i == 0 ? p86 : kUpper[i].p);
            lr[i] = std::log(i == 0 ? rho86 : kUpper[i].rho);
        }
        slopes(lp, dp);
        slopes(lr, dr);
    }
    // Slopes of the parabola through each node and its neighbours (one-sided at the ends).
    void slopes(const double* y, double* d) const {
        for (int i = 0; i < kUpperN; ++i) {
            int a = std::clamp(i - 1, 0, kUpperN - 3), b = a + 1, c = a + 2;
            double h0 = z[b] - z[a], h1 = z[c] - z[b], s0 = (y[b] - y[a]) / h0, s1 = (y[c] - y[b]) / h1;
            double x = z[i] - z[b];
            // Derivative at z[i] of the parabola through a, b, c.
            d[i] = s0 + (s1 - s0) / (h0 + h1) * (2 * x + h0);
        }
    }
    double eval(const double* y, const double* d, double zk) const {
        if (zk >= z[kUpperN - 1]) return y[kUpperN - 1] + d[kUpperN - 1] * (zk - z[kUpperN - 1]);
        int i = int(std::upper_bound(z, z + kUpperN, zk) - z) - 1;
        i = std::clamp(i, 0, kUpperN - 2);
        double h = z[i + 1] - z[i], t = (zk - z[i]) / h, t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * y[i] + (t3 - 2 * t2 + t) * h * d[i] + (-2 * t3 + 3 * t2) * y[i + 1] +
               (t3 - t2) * h * d[i + 1];
    }
};

AtmState lowerAtmosphere(double alt);

const UpperTable& upperTable() {
    static const UpperTable t = [] {
        AtmState s = lowerAtmosphere(86000);
        return UpperTable(s.p, s.rho, s.a);
    }();
    return t;
}

}  // namespace

AtmState atmosphere(double alt) {
    if (!(alt > 86000)) return lowerAtmosphere(alt);
    const UpperTable& t = upperTable();
    double z = alt / 1000;
    AtmState s;
    s.T = upperTemperature(z);
    s.p = std::exp(t.eval(t.lp, t.dp, z));
    s.rho = std::exp(t.eval(t.lr, t.dr, z));
    // Beyond 1000 km both keep the logarithmic slope of the table's end. Below 1e-25 kg/m^3 (a dynamic
    // pressure of 5e-18 Pa at 10 km/s, near 9000 km) it is vacuum.
    if (!(s.rho > 1e-25)) s.p = s.rho = 0;
    // The standard gives no speed of sound above 86 km: it is held at its value there.
    s.a = t.a86;
    return s;
}

namespace {

AtmState lowerAtmosphere(double alt) {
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

}  // namespace

double viscosity(double T) { return 1.458e-6 * std::pow(T, 1.5) / (T + 110.4); }

}  // namespace hl::world
