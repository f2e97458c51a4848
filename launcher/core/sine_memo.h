// The sine and cosine of an angle (or the arc sine of a value), kept for as long as the angle is the same to
// the bit: the nozzles and gimbals of the launcher are set at every step, and mostly to the angle they
// already had.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace memo_detail {
inline std::uint64_t Bits(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}
}  // namespace memo_detail

class SineMemo {
public:
    void Set(double angle) {
        const std::uint64_t bits = memo_detail::Bits(angle);
        if (valid_ && bits == bits_) return;
        bits_ = bits;
        valid_ = true;
        sin_ = std::sin(angle);
        cos_ = std::cos(angle);
    }
    double Sin() const { return sin_; }
    double Cos() const { return cos_; }

private:
    std::uint64_t bits_ = 0;
    bool valid_ = false;
    double sin_ = 0.0;
    double cos_ = 1.0;
};

class ArcSineMemo {
public:
    double Of(double v) {
        const std::uint64_t bits = memo_detail::Bits(v);
        if (!valid_ || bits != bits_) {
            bits_ = bits;
            valid_ = true;
            asin_ = std::asin(v);
        }
        return asin_;
    }

private:
    std::uint64_t bits_ = 0;
    bool valid_ = false;
    double asin_ = 0.0;
};
