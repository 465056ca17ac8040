#include "audio/fft.h"

#include <QDebug>
#include <cmath>
#include <utility>

// Layout of the shared table: the first nw doubles hold (cos, sin) pairs of
// exp(+2 pi i k / m) for k < m/4, where m = 2 nw is the longest complex transform
// tabulated; the next nc doubles hold the cosine table of the real post-processing
// and of the cosine pre-rotation.

namespace {

void makeTwiddles(int nw, int* bitrev, double* w)
{
    bitrev[0] = nw;
    bitrev[1] = 1;
    const int m = 2 * nw;
    const double delta = 2.0 * M_PI / m;
    for (int k = 0; k < m / 4; ++k) {
        w[2 * k] = std::cos(delta * k);
        w[2 * k + 1] = std::sin(delta * k);
    }
}

void makeCosines(int nc, int* bitrev, double* c)
{
    bitrev[1] = nc;
    const int h = nc / 2;
    c[0] = std::cos(M_PI / 4.0);
    if (h < 1)
        return;
    const double delta = (M_PI / 4.0) / h;
    c[h] = 0.5 * c[0];
    for (int j = 1; j < h; ++j) {
        c[j] = 0.5 * std::cos(delta * j);
        c[nc - j] = 0.5 * std::sin(delta * j);
    }
}

struct Complex
{
    double re;
    double im;
};

// exp(+2 pi i t / m) for 0 <= t < m, from the quarter-wave table of m points.
inline Complex twiddle(const double* w, int m, int t)
{
    const int q = m / 4;
    if (t < q)
        return {w[2 * t], w[2 * t + 1]};
    if (t < 2 * q) {
        t -= q;
        return {-w[2 * t + 1], w[2 * t]};
    }
    t -= 2 * q;
    return {-w[2 * t], -w[2 * t + 1]};
}

// Split-radix decimation in frequency, positive exponent: z[k] <- sum z[j] e^(+2 pi i jk/len),
// result in bit-reversed order. stride = m / len steps through the twiddle table.
void splitRadix(Complex* z, int len, const double* w, int m)
{
    if (len == 1)
        return;
    if (len == 2) {
        const Complex a = z[0];
        const Complex b = z[1];
        z[0] = {a.re + b.re, a.im + b.im};
        z[1] = {a.re - b.re, a.im - b.im};
        return;
    }
    if (len == 4) {
        const Complex a = z[0], b = z[1], c = z[2], d = z[3];
        const Complex s = {a.re + c.re, a.im + c.im};
        const Complex t = {b.re + d.re, b.im + d.im};
        const Complex u = {a.re - c.re, a.im - c.im};
        const Complex v = {b.re - d.re, b.im - d.im};
        z[0] = {s.re + t.re, s.im + t.im};
        z[1] = {s.re - t.re, s.im - t.im};
        z[2] = {u.re - v.im, u.im + v.re}; // u + i v
        z[3] = {u.re + v.im, u.im - v.re}; // u - i v
        return;
    }
    const int q = len / 4;
    const int stride = m / len;
    Complex* z0 = z;
    Complex* z1 = z + q;
    Complex* z2 = z + 2 * q;
    Complex* z3 = z + 3 * q;
    for (int k = 0; k < q; ++k) {
        const Complex a = z0[k], b = z1[k], c = z2[k], d = z3[k];
        z0[k] = {a.re + c.re, a.im + c.im};
        z1[k] = {b.re + d.re, b.im + d.im};
        const Complex u = {a.re - c.re, a.im - c.im};
        const Complex v = {b.re - d.re, b.im - d.im};
        const Complex p = {u.re - v.im, u.im + v.re}; // u + i v, times w^k
        const Complex r = {u.re + v.im, u.im - v.re}; // u - i v, times w^3k
        if (k == 0) {
            z2[0] = p;
            z3[0] = r;
            continue;
        }
        const int t = k * stride;
        const Complex w1 = {w[2 * t], w[2 * t + 1]};
        const Complex w3 = twiddle(w, m, 3 * t);
        z2[k] = {p.re * w1.re - p.im * w1.im, p.re * w1.im + p.im * w1.re};
        z3[k] = {r.re * w3.re - r.im * w3.im, r.re * w3.im + r.im * w3.re};
    }
    splitRadix(z0, 2 * q, w, m);
    splitRadix(z2, q, w, m);
    splitRadix(z3, q, w, m);
}

void bitReverse(Complex* z, int len)
{
    int j = 0;
    for (int i = 0; i < len; ++i) {
        if (i < j)
            std::swap(z[i], z[j]);
        int bit = len >> 1;
        while (bit > 0 && (j & bit)) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
}

// The n reals as n/2 complex points, transformed with the positive exponent, natural order.
void complexForward(int n, double* a, const int* bitrev, const double* w)
{
    Complex* z = reinterpret_cast<Complex*>(a);
    splitRadix(z, n / 2, w, 2 * bitrev[0]);
    bitReverse(z, n / 2);
}

// Separates the transforms of the even and the odd samples into the real spectrum.
void realPostProcess(int n, double* a, int nc, const double* c)
{
    const int m = n / 2;
    const int ks = 4 * nc / n;
    int kk = 0;
    for (int j = 2; j < m; j += 2) {
        const int k = n - j;
        kk += ks;
        const double wkr = 0.5 - c[nc - kk];
        const double wki = c[kk];
        const double xr = a[j] - a[k];
        const double xi = a[j + 1] + a[k + 1];
        const double yr = wkr * xr - wki * xi;
        const double yi = wkr * xi + wki * xr;
        a[j] -= yr;
        a[j + 1] -= yi;
        a[k] += yr;
        a[k + 1] -= yi;
    }
}

bool checkArgs(const char* name, int n, int dir)
{
    if (n < 4 || (n & (n - 1)) != 0) {
        qWarning("%s: got length %d, but it must be a power of two >= 4", name, n);
        return false;
    }
    if (dir != 1) {
        qWarning("%s: got direction %d, but only +1 (forward) is supported", name, dir);
        return false;
    }
    return true;
}

} // namespace

void rdft(int n, int dir, double* a, int* bitrev, double* table)
{
    if (!checkArgs("rdft", n, dir))
        return;
    if (n > 4 * bitrev[0])
        makeTwiddles(n / 4, bitrev, table);
    int nw = bitrev[0];
    if (n > 4 * bitrev[1])
        makeCosines(n / 4, bitrev, table + nw);
    const int nc = bitrev[1];
    complexForward(n, a, bitrev, table);
    realPostProcess(n, a, nc, table + nw);
    const double xi = a[0] - a[1];
    a[0] += a[1];
    a[1] = xi;
}

void ddct(int n, int dir, double* a, int* bitrev, double* table)
{
    if (!checkArgs("ddct", n, dir))
        return;
    if (n > 4 * bitrev[0])
        makeTwiddles(n / 4, bitrev, table);
    const int nw = bitrev[0];
    if (n > bitrev[1])
        makeCosines(n, bitrev, table + nw);
    const int nc = bitrev[1];
    const double* c = table + nw;

    const int ks = nc / n;
    int kk = 0;
    for (int j = 1; j < n / 2; ++j) {
        const int k = n - j;
        kk += ks;
        const double wkr = c[kk] - c[nc - kk];
        const double wki = c[kk] + c[nc - kk];
        const double xr = wki * a[j] - wkr * a[k];
        a[j] = wkr * a[j] + wki * a[k];
        a[k] = xr;
    }
    a[n / 2] *= c[0];

    complexForward(n, a, bitrev, table);
    realPostProcess(n, a, nc, c);

    const double xr = a[0] - a[1];
    a[0] += a[1];
    for (int j = 2; j < n; j += 2) {
        a[j - 1] = a[j] - a[j + 1];
        a[j] += a[j + 1];
    }
    a[n - 1] = xr;
}
