/*
 * Derives partial frequencies and cents from one stretch factor.
 */
#include "audio/stiffstring.h"

#include <cmath>

namespace StiffString {

double partialHz(double f1, double B, int n)
{
    return n * f1 * stretch(B, n);
}

double stretch(double B, int n)
{
    // Exactly 1 at n = 1, whatever B is.
    return std::sqrt((1.0 + B * n * n) / (1.0 + B));
}

double stretchCents(double B, int n)
{
    return 1200.0 * std::log2(stretch(B, n));
}

} // namespace StiffString
