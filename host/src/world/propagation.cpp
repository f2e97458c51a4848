// Propagation: translation (leapfrog, then the implicit drag) and rotation of a rigid body.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "world/models.h"

namespace hl::world {

namespace {

// Principal axes of a symmetric tensor by Jacobi rotations: I = P diag(lam) P^T, P a rotation.
void principalAxes(const Mat3& I, Mat3& P, Vec3& lam) {
    Mat3 A = I;
    P = Mat3{};
    for (int sweep = 0; sweep < 16; ++sweep) {
        double off = std::abs(A.m[0][1]) + std::abs(A.m[0][2]) + std::abs(A.m[1][2]);
        double scale = std::abs(A.m[0][0]) + std::abs(A.m[1][1]) + std::abs(A.m[2][2]);
        if (!(off > 1e-15 * scale)) break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                double apq = A.m[p][q];
                if (apq == 0) continue;
                double th = (A.m[q][q] - A.m[p][p]) / (2 * apq);
                double t = std::copysign(1.0, th) / (std::abs(th) + std::sqrt(th * th + 1));
                double c = 1 / std::sqrt(t * t + 1), sn = t * c;
                Mat3 J{};
                J.m[p][p] = c;
                J.m[q][q] = c;
                J.m[p][q] = sn;
                J.m[q][p] = -sn;
                A = transpose(J) * A * J;
                P = P * J;
            }
    }
    lam = {A.m[0][0], A.m[1][1], A.m[2][2]};
}

// Flow of the energy term c_i L_i^2 / 2 for time h: the body turns at c_i L_i about principal axis i,
// so the angular momentum turns the other way in the body frame and stays fixed in space.
// Q is the rotation about a coordinate axis: its entries off the 2 x 2 block of the two other axes are
// +0, and a +0 term leaves a sum begun at +0 as it is, so Rp Q^T is formed from the block's terms alone
// (in the order of the full product, so every value is the full product's to the bit).
template <int i>
void spinAbout(double c, double h, Mat3& Rp, Vec3& Lp) {
    double Li = i == 0 ? Lp.x : i == 1 ? Lp.y : Lp.z;
    if (Li == 0 || c == 0) return;
    constexpr int p = i == 0 ? 1 : 0, q = i == 2 ? 1 : 2;  // the two other axes, in order
    Mat3 Q = axisRotationAbout<i>(c * Li * h);
    Lp = Q * Lp;
    for (auto& row : Rp.m) {
        double ri = row[i], rp = row[p], rq = row[q];
        row[i] = 0.0 + ri * Q.m[i][i];
        row[p] = (0.0 + rp * Q.m[p][p]) + rq * Q.m[p][q];
        row[q] = (0.0 + rp * Q.m[q][p]) + rq * Q.m[q][q];
    }
}

void spinAbout(int i, double c, double h, Mat3& Rp, Vec3& Lp) {
    if (i == 0)
        spinAbout<0>(c, h, Rp, Lp);
    else if (i == 1)
        spinAbout<1>(c, h, Rp, Lp);
    else
        spinAbout<2>(c, h, Rp, Lp);
}

// Free rotation over h. The kinetic energy is split as |L|^2 / (2 I_ref) plus (1/I_j - 1/I_ref) L_j^2 / 2
// for the two other principal axes, each flown exactly. The first term turns the body about L itself
// and commutes with the others; the other two are composed symmetrically and then to fourth order.
// So the angular momentum in space is kept exactly, a spherical or axially symmetric body turns
// exactly, and the energy of any other is kept to fourth order, at every step length. I_ref is the
// middle moment, so that an axially symmetric body has a single term left.
void freeRotation(Mat3& Rp, Vec3& Lp, const Vec3& lam, double h) {
    double l[3] = {lam.x, lam.y, lam.z};
    for (double v : l)
        if (!(v > 0)) return;
    int idx[3] = {0, 1, 2};
    std::sort(idx, idx + 3, [&](int a, int b) { return l[a] < l[b]; });
    int ref = idx[1], j = idx[0], k = idx[2];
    double cj = 1 / l[j] - 1 / l[ref], ck = 1 / l[k] - 1 / l[ref];
    double L = len(Lp);
    if (L > 0) {
        Mat3 Q = axisRotation(Lp / L, L / l[ref] * h);
        Rp = Rp * transpose(Q);  // Lp is fixed under its own rotation
    }
    static const double w1 = 1 / (2 - std::cbrt(2.0)), w0 = 1 - 2 * w1;
    for (double w : {w1, w0, w1}) {
        spinAbout(j, cj, 0.5 * w * h, Rp, Lp);
        spinAbout(k, ck, w * h, Rp, Lp);
        spinAbout(j, cj, 0.5 * w * h, Rp, Lp);
    }
}

// inverse(a), with three divisions instead of nine when a is diagonal with +0 off its diagonal and a
// positive determinant: the cofactors off the diagonal are then +0 (+0 over a positive determinant) and
// those on it lose their +0 products, so every entry is inverse's to the bit.
Mat3 inverseOf(const Mat3& a) {
    uint64_t offBits = 0;  // zero exactly when every entry off the diagonal is +0
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (i != j) {
                uint64_t b;
                std::memcpy(&b, &a.m[i][j], sizeof b);
                offBits |= b;
            }
    const bool plusZeros = offBits == 0;
    const double d = det(a);
    if (!plusZeros || !(d > 0)) return inverse(a);
    Mat3 r = Mat3::zero();
    r.m[0][0] = (a.m[1][1] * a.m[2][2]) / d;
    r.m[1][1] = (a.m[0][0] * a.m[2][2]) / d;
    r.m[2][2] = (a.m[0][0] * a.m[1][1]) / d;
    return r;
}

Mat3 plusZero(const Mat3& a) {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = 0.0 + a.m[i][j];
    return r;
}

}  // namespace

// Rotation over dt with the angular momentum as the state: half the torque's impulse, the free
// rotation (which carries the gyroscopic term), the other half, then the damping implicitly
// ((I + D dt) w' = I w, so no step can reverse a rate). Returns the new rates; R is turned in place.
Vec3 rotate(Mat3& R, Vec3 w, const Mat3& I, Vec3 tau, const Mat3& D, double dt) {
    Vec3 L = I * w + tau * (0.5 * dt);
    if (L.x != 0 || L.y != 0 || L.z != 0) {
        Mat3 P;
        Vec3 lam;
        bool diagonal = I.m[0][1] == 0 && I.m[0][2] == 0 && I.m[1][2] == 0 && I.m[1][0] == 0 &&
                        I.m[2][0] == 0 && I.m[2][1] == 0;
        if (diagonal) {
            P = Mat3{};
            lam = {I.m[0][0], I.m[1][1], I.m[2][2]};
        } else {
            principalAxes(I, P, lam);
        }
        // With P the identity, R P and Rp P^T are their left factor with +0 added to each entry.
        Mat3 Rp = diagonal ? plusZero(R) : R * P;
        Vec3 Lp = tmul(P, L);
        freeRotation(Rp, Lp, lam, dt);
        R = diagonal ? plusZero(Rp) : Rp * transpose(P);
        L = P * Lp;
    }
    L += tau * (0.5 * dt);
    w = inverseOf(I) * L;
    if (D.m[0][0] != 0 || D.m[1][1] != 0 || D.m[2][2] != 0 || D.m[0][1] != 0 || D.m[0][2] != 0 ||
        D.m[1][2] != 0) {
        Mat3 A = I + D * dt;
        if (det(A) != 0) w = inverseOf(A) * (I * w);
    }
    return w;
}

// One step of a rigid body: leapfrog with the held forces, then the implicit drag; rotation.
void advance(Body6& b, double mass, const Mat3& I, Vec3 Fg, Vec3 tau, Vec3 dragG, const Mat3& D, double dt,
             double mjd0, double mjd1) {
    if (!(mass > 0)) mass = 1e-6;
    double k = 0;
    Vec3 u0 = b.vel - (world().earthBody() ? surfaceVelocity(b.pos, mjd0) : Vec3{});
    double s0 = len(u0);
    if (s0 > 0) k = len(dragG) / (mass * s0 * s0);
    Vec3 a = Fg / mass;
    b.vel += (gravity(b.pos) + a) * (0.5 * dt);
    b.pos += b.vel * dt;
    b.vel += (gravity(b.pos) + a) * (0.5 * dt);
    // Drag last, implicitly over the whole step: at a steady descent the speed after the step is the
    // terminal speed itself.
    dragKick(b.vel, b.pos, k, dt, mjd1);

    b.omega = rotate(b.R, b.omega, I, tau, D, dt);
    b.R = orthonormalise(b.R);
}

bool finiteBody(const Body6& b) {
    // Each value tested on its own: a sum of zeros (0 x) would be exact too, but its chain of additions
    // is slower than these tests.
    if (!(finite(b.pos) && finite(b.vel) && finite(b.omega) && finite(b.R.col(0)) && finite(b.R.col(1)) &&
          finite(b.R.col(2))))
        return false;
    // What a save writes must load again: the scenario reader's bounds (the spin as written, in degrees). A
    // spin well inside its bound is inside it in degrees too (the division is taken only near it).
    const double p[3] = {b.pos.x, b.pos.y, b.pos.z};
    for (int i = 0; i < 3; ++i)
        if (std::abs(p[i]) > kMaxDistance) return false;
    constexpr double kSureRate = 0.5 * kMaxRate * kDeg;
    if (!(dot(b.omega, b.omega) < kSureRate * kSureRate) && len(b.omega / kDeg) > kMaxStepRate) return false;
    return len(b.vel) <= kMaxSpeed;
}

}  // namespace hl::world
