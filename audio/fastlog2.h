#ifndef FASTLOG2_H
#define FASTLOG2_H

#include <cstdint>
#include <cstring>

// Base-2 logarithm in 16.16 fixed point: 65536 units per doubling. Exact at powers of
// two, within 250 units elsewhere. The difference of the bit patterns of x and 1/x
// doubles the exponent and cancels most of the mantissa's curvature. For x = 0 (1/x
// infinite) it gives -67076096, the level of digital silence. Levels, thresholds and
// the spectrum axis all depend on this exact construction.
inline int fastLog2Q16(double x)
{
    const double inv = 1.0 / x;
    int64_t bx;
    int64_t bi;
    std::memcpy(&bx, &x, sizeof bx);
    std::memcpy(&bi, &inv, sizeof bi);
    // The subtraction can wrap only for negative inputs, which callers never pass;
    // doing it unsigned keeps that case defined.
    const int64_t d = int64_t(uint64_t(bx) - uint64_t(bi));
    return int(d >> 37) + int((d >> 36) & 1);
}

#endif // FASTLOG2_H
