// A free vessel's state lines, saved, loaded and saved again, give the same text at every attitude. A
// rotation made from AROT's angles rounds its entries, and the angles of that rotation are often other
// doubles than the ones it was made from (about one attitude in six, more next to the lock of the second
// angle), so the save writes angles that come back as they are.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "world/internal.h"
#include "world/phys.h"

using namespace hl;
using namespace hl::world;

namespace {

std::vector<std::string> savedLines(const PhysState& p) {
    std::vector<std::string> lines;
    physWriteDefault(p, "", false, [&](std::string_view k, std::string_view v) {
        lines.push_back(std::string(k) + " " + std::string(v));
    });
    return lines;
}

std::unique_ptr<PhysState> vessel() {
    std::unique_ptr<PhysState> p = physCreate(nullptr, nullptr);
    p->emptyMass = 1000;
    p->pmi = {1, 2, 3};
    return p;
}

std::unique_ptr<PhysState> loaded(const std::vector<std::string>& lines) {
    DefaultState ds;
    for (const std::string& l : lines) EXPECT_TRUE(physParseLine(ds, l)) << l;
    EXPECT_EQ(ds.error, "");
    std::unique_ptr<PhysState> p = vessel();
    physApplyDefault(*p, ds);
    return p;
}

// R = Rx(a) Ry(b) Rz(c), as AROT states it (radians).
Mat3 fromAngles(double a, double b, double c) {
    return axisRotationAbout<0>(a) * axisRotationAbout<1>(b) * axisRotationAbout<2>(c);
}

double largestDifference(const Mat3& p, const Mat3& q) {
    double d = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) d = std::max(d, std::abs(p.m[i][j] - q.m[i][j]));
    return d;
}

}  // namespace

// Vessels flown for a few steps from attitudes of every kind: any rotation, next to and at the lock, and
// with a small first or third angle (whose degrees are finer than the entries of the rotation, so that
// its save may have to move it by up to 1e-7 rad to an angle that comes back). The spin, position and
// velocity lines come back as well, over a wide range of spins.
TEST(SavedAttitude, AFlownAttitudeSavesTheTextItsLoadSavesAgain) {
    physSetWorld("empty", 51544.5);
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-1, 1), unit(0, 1);
    std::normal_distribution<double> n;
    auto sign = [&] { return u(rng) < 0 ? -1.0 : 1.0; };
    auto any = [&] { return M_PI * u(rng); };
    auto small = [&] { return sign() * std::pow(10, -9 + 7 * unit(rng)); };  // 1e-9 to 1e-2 rad
    auto nearLock = [&] { return sign() * (M_PI / 2 - std::pow(10, -16 + 12 * unit(rng))); };
    struct Family {
        const char* name;
        double within;  // of the rotation's entries, between the flown attitude and the loaded one
    };
    // Where cos b >= 1e-4 the second angle is read from its sine, which loses up to a few of the sine's
    // last bits over cos b: four of them at 1e-4.
    const double fromSine = 4 * 0x1p-53 / 1e-4;
    const Family families[] = {{"any", fromSine},
                               {"next to the lock", fromSine},
                               {"at the lock", fromSine},
                               {"a small first or third angle", 3e-7},
                               {"a small angle next to the lock", 3e-7}};
    for (int f = 0; f < 5; ++f) {
        for (int i = 0; i < 3000; ++i) {
            Mat3 R;
            if (f == 0) {
                const Vec3 axis{n(rng), n(rng), n(rng)};
                R = axisRotation(axis / len(axis), any());
            } else if (f == 1) {
                R = fromAngles(any(), nearLock(), any());
            } else if (f == 2) {
                R = fromAngles(any(), sign() * M_PI / 2, any());
            } else {
                const bool first = u(rng) < 0;
                R = fromAngles(first ? small() : any(), f == 3 ? any() : nearLock(), first ? any() : small());
            }
            std::unique_ptr<PhysState> p = vessel();
            const Vec3 spin = Vec3{n(rng), n(rng), n(rng)} * std::pow(10, -12 + 14 * unit(rng));
            physPlaceFree(*p, Vec3{u(rng), u(rng), u(rng)} * 1e7, Vec3{u(rng), u(rng), u(rng)} * 1e4, R,
                          spin);
            PhysState* ps[] = {p.get()};
            for (int k = 0; k < 3; ++k) physStep(ps, 0.02, 51544.5);
            const std::vector<std::string> saved = savedLines(*p);
            std::unique_ptr<PhysState> q = loaded(saved);
            ASSERT_EQ(savedLines(*q), saved) << families[f].name << " " << i;
            EXPECT_LE(largestDifference(q->R, p->R), families[f].within)
                << families[f].name << " " << i << " " << saved[3];
        }
    }
}

// Attitudes whose angles do not come back as they are, loaded from their text: next to a small angle
// (whose sine and cosine round the same way over many of its values) and next to the lock, where the
// first angle comes from entries of the size of 1 and so carries their rounding. Each is saved to angles
// that come back, within 1e-7 rad each.
TEST(SavedAttitude, AnglesThatDoNotComeBackAreSavedAsOnesThatDo) {
    physSetWorld("empty", 51544.5);
    for (const char* arot : {"128.56488053704783 23.488036905876104 -0.003790497171858562",
                             "-35.809857470213423 -1.9735027102397806 -4.557143004256786",
                             "6.019210158620725e-05 -89.9999999999884 -63.67703508421195",
                             "-0.0005852030508456736 89.99997786553581 -35.19619211417647",
                             "-9.845552049763789e-07 89.99999996557136 -54.950771615893245",
                             "-0.0005101702734856968 89.99999974744104 40.61799468562633",
                             "0.093226046026832515 89.999993859849454 73.049848931704474",
                             "1.8087812138231973 -89.999982439823555 113.87629081730002"}) {
        std::unique_ptr<PhysState> p =
            loaded({"STATUS Orbiting", "RPOS 7e6 0 0", "RVEL 0 7500 0", std::string("AROT ") + arot});
        const std::vector<std::string> saved = savedLines(*p);
        std::unique_ptr<PhysState> q = loaded(saved);
        EXPECT_EQ(savedLines(*q), saved) << arot;
        EXPECT_LE(largestDifference(q->R, p->R), 3e-7) << arot;
    }
}
