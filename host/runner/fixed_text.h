#pragma once
// "%.<decimals>f" text of a double, as printf writes it in the default rounding mode, without printf: the
// telemetry writes about twenty numbers per vessel and line.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace hl {

// The exact binary value times 10^decimals rounded to an integer, ties to even; false when that does not
// fit in 64 bits (or the number is not finite, or decimals is outside 0..9).
inline bool ScaledRounded(double x, int decimals, uint64_t& q) {
    static constexpr uint64_t kPow10[] = {1,      10,      100,      1000,      10000,
                                          100000, 1000000, 10000000, 100000000, 1000000000};
    if (decimals < 0 || decimals > 9) return false;
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    const int biased = int((bits >> 52) & 0x7FF);
    uint64_t mant = bits & ((uint64_t(1) << 52) - 1);
    if (biased == 0x7FF) return false;
    if (biased != 0) mant |= uint64_t(1) << 52;
    const int e = (biased != 0 ? biased : 1) - 1075;                                // x = mant * 2^e
    unsigned __int128 v = static_cast<unsigned __int128>(mant) * kPow10[decimals];  // below 2^83
    if (e >= 0) {
        if (e > 63) return false;
        if (v != 0 && (v >> (127 - e)) != 0) return false;  // the shift would lose bits
        v <<= e;
    } else if (-e >= 127) {
        v = 0;  // below 2^83 / 2^127: under half of the last place
    } else {
        const int sh = -e;
        const unsigned __int128 whole = v >> sh, rest = v - (whole << sh);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (sh - 1);
        v = whole + ((rest > half || (rest == half && (whole & 1))) ? 1 : 0);
    }
    if ((v >> 64) != 0) return false;
    q = static_cast<uint64_t>(v);
    return true;
}

// Writes the text of x with that many decimals (0 to 9), at most 63 characters and no terminator, at out
// (room for 64); the end of the text.
inline char* WriteFixed(char* out, double x, int decimals) {
    uint64_t q = 0;
    if (!ScaledRounded(x, decimals, q)) {
        // printf itself, cut at 63 characters as the telemetry always was.
        const char fmt[] = {'%', '.',
                            static_cast<char>('0' + (decimals < 0   ? 0
                                                     : decimals > 9 ? 9
                                                                    : decimals)),
                            'f', '\0'};
        const int n = std::snprintf(out, 64, fmt, x);
        return out + (n < 0 ? 0 : n > 63 ? 63 : n);
    }
    char* p = out;
    if (std::signbit(x)) *p++ = '-';
    // The digits of q from the last, at least one before the point, two at a time.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char digits[32];
    char* const end = digits + sizeof digits;
    char* b = end;
    while (q >= 100) {
        const unsigned pair = unsigned(q % 100) * 2;
        q /= 100;
        b -= 2;
        b[0] = kPairs[pair];
        b[1] = kPairs[pair + 1];
    }
    if (q >= 10) {
        b -= 2;
        b[0] = kPairs[q * 2];
        b[1] = kPairs[q * 2 + 1];
    } else {
        *--b = char('0' + q);
    }
    const std::ptrdiff_t d = decimals;
    while (end - b <= d) *--b = '0';  // "0.0..." for a number below 1
    for (const char* point = end - d; b < point;) *p++ = *b++;
    if (d > 0) {
        *p++ = '.';
        while (b < end) *p++ = *b++;
    }
    return p;
}

// Appends the text of x with that many decimals (0 to 9), at most 63 characters.
inline void AppendFixed(std::string& s, double x, int decimals) {
    char buf[64];
    s.append(buf, size_t(WriteFixed(buf, x, decimals) - buf));
}

}  // namespace hl
