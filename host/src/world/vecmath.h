#pragma once
// Small vector and matrix algebra for the world. All cross products use the one
// component formula of the host's frames (see cross()).
#include <cmath>
#include <cstdint>
#include <cstring>

namespace hl::world {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(double s, Vec3 a) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator/(Vec3 a, double s) { return {a.x / s, a.y / s, a.z / s}; }
inline Vec3& operator+=(Vec3& a, Vec3 b) {
    a = a + b;
    return a;
}
inline Vec3& operator-=(Vec3& a, Vec3 b) {
    a = a - b;
    return a;
}
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double len(Vec3 a) { return std::sqrt(dot(a, a)); }
inline Vec3 unit(Vec3 a) {
    double l = len(a);
    return l > 0 ? a / l : Vec3{};
}
inline bool finite(Vec3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// Row-major 3x3: m[row][col].
struct Mat3 {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    static Mat3 zero() {
        Mat3 r;
        for (auto& row : r.m)
            for (double& v : row) v = 0;
        return r;
    }
    static Mat3 diag(Vec3 d) {
        Mat3 r = zero();
        r.m[0][0] = d.x;
        r.m[1][1] = d.y;
        r.m[2][2] = d.z;
        return r;
    }
    // Matrix whose columns are a, b, c.
    static Mat3 cols(Vec3 a, Vec3 b, Vec3 c) {
        Mat3 r;
        r.m[0][0] = a.x;
        r.m[0][1] = b.x;
        r.m[0][2] = c.x;
        r.m[1][0] = a.y;
        r.m[1][1] = b.y;
        r.m[1][2] = c.y;
        r.m[2][0] = a.z;
        r.m[2][1] = b.z;
        r.m[2][2] = c.z;
        return r;
    }
    Vec3 col(int j) const { return {m[0][j], m[1][j], m[2][j]}; }
    Vec3 row(int i) const { return {m[i][0], m[i][1], m[i][2]}; }
};

inline Vec3 operator*(const Mat3& a, Vec3 v) {
    return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z,
            a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
            a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}
inline Mat3 operator*(const Mat3& a, const Mat3& b) {
    Mat3 r = Mat3::zero();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}
inline Mat3 operator+(const Mat3& a, const Mat3& b) {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][j] + b.m[i][j];
    return r;
}
inline Mat3 operator*(const Mat3& a, double s) {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][j] * s;
    return r;
}
inline Mat3 transpose(const Mat3& a) {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[j][i];
    return r;
}
// R^T v without forming the transpose.
inline Vec3 tmul(const Mat3& a, Vec3 v) {
    return {a.m[0][0] * v.x + a.m[1][0] * v.y + a.m[2][0] * v.z,
            a.m[0][1] * v.x + a.m[1][1] * v.y + a.m[2][1] * v.z,
            a.m[0][2] * v.x + a.m[1][2] * v.y + a.m[2][2] * v.z};
}
inline double det(const Mat3& a) {
    return a.m[0][0] * (a.m[1][1] * a.m[2][2] - a.m[1][2] * a.m[2][1]) -
           a.m[0][1] * (a.m[1][0] * a.m[2][2] - a.m[1][2] * a.m[2][0]) +
           a.m[0][2] * (a.m[1][0] * a.m[2][1] - a.m[1][1] * a.m[2][0]);
}
inline Mat3 inverse(const Mat3& a) {
    double d = det(a);
    if (d == 0) return a;
    Mat3 r;
    r.m[0][0] = (a.m[1][1] * a.m[2][2] - a.m[1][2] * a.m[2][1]) / d;
    r.m[0][1] = (a.m[0][2] * a.m[2][1] - a.m[0][1] * a.m[2][2]) / d;
    r.m[0][2] = (a.m[0][1] * a.m[1][2] - a.m[0][2] * a.m[1][1]) / d;
    r.m[1][0] = (a.m[1][2] * a.m[2][0] - a.m[1][0] * a.m[2][2]) / d;
    r.m[1][1] = (a.m[0][0] * a.m[2][2] - a.m[0][2] * a.m[2][0]) / d;
    r.m[1][2] = (a.m[0][2] * a.m[1][0] - a.m[0][0] * a.m[1][2]) / d;
    r.m[2][0] = (a.m[1][0] * a.m[2][1] - a.m[1][1] * a.m[2][0]) / d;
    r.m[2][1] = (a.m[0][1] * a.m[2][0] - a.m[0][0] * a.m[2][1]) / d;
    r.m[2][2] = (a.m[0][0] * a.m[1][1] - a.m[0][1] * a.m[1][0]) / d;
    return r;
}

// Rotation of v by angle a about the unit axis k: v cos a + (k x v) sin a + k (k.v)(1 - cos a).
inline Mat3 axisRotation(Vec3 k, double a) {
    double c = std::cos(a), s = std::sin(a), t = 1 - c;
    Vec3 ex = Vec3{1, 0, 0} * c + cross(k, {1, 0, 0}) * s + k * (k.x * t);
    Vec3 ey = Vec3{0, 1, 0} * c + cross(k, {0, 1, 0}) * s + k * (k.y * t);
    Vec3 ez = Vec3{0, 0, 1} * c + cross(k, {0, 0, 1}) * s + k * (k.z * t);
    return Mat3::cols(ex, ey, ez);
}

// axisRotation about coordinate axis i, without the products of its axis' zero components. Every entry
// is axisRotation's to the bit: off the 2 x 2 block of the two other axes a sum of zeros that ends in
// +0 (for a NaN angle the block is NaN, and so is every product with Q either way); on the axis c + t (the
// +-0 term between them leaves c, which is never zero); in the block c on the diagonal (only +-0 terms added)
// and -+s off it, +0 when s is a zero (as the sum gives).
template <int i>
inline Mat3 axisRotationAbout(double a) {
    static_assert(i >= 0 && i < 3);
    constexpr int p = i == 0 ? 1 : 0, q = i == 2 ? 1 : 2;
    const double c = std::cos(a), s = std::sin(a), t = 1 - c;
    Mat3 Q = Mat3::zero();
    Q.m[i][i] = c + t;
    Q.m[p][p] = c;
    Q.m[q][q] = c;
    // The cross product k x e_q is -e_p for the x and z axes and +e_p for y.
    const double spq = i == 1 ? s : -s;
    Q.m[p][q] = spq + 0.0;
    Q.m[q][p] = -spq + 0.0;
    return Q;
}

// Gram-Schmidt on the columns, keeping the first and second directions.
inline Mat3 orthonormalise(const Mat3& a) {
    Vec3 c0 = unit(a.col(0));
    Vec3 c1 = a.col(1);
    c1 = unit(c1 - c0 * dot(c0, c1));
    Vec3 c2 = cross(c0, c1);
    return Mat3::cols(c0, c1, c2);
}

// Rotation taking the orthonormal pair (a1, a2) onto (b1, b2); a3 = a1 x a2 follows.
inline Mat3 frameMap(Vec3 a1, Vec3 a2, Vec3 b1, Vec3 b2) {
    return Mat3::cols(b1, b2, cross(b1, b2)) * transpose(Mat3::cols(a1, a2, cross(a1, a2)));
}

// True when the n 64-bit words at a and b are the same bits (memo keys of doubles: -0 differs from +0,
// a NaN matches itself); without a library call for the short keys the memos use.
inline bool sameBits(const void* a, const void* b, size_t words) {
    uint64_t diff = 0;
    for (size_t i = 0; i < words; ++i) {
        uint64_t x, y;
        std::memcpy(&x, static_cast<const char*>(a) + 8 * i, 8);
        std::memcpy(&y, static_cast<const char*>(b) + 8 * i, 8);
        diff |= x ^ y;
    }
    return diff == 0;
}

}  // namespace hl::world
