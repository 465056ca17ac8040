#ifndef FFT_H
#define FFT_H

// In-place forward transforms of real data whose length n is a power of two (n >= 4).
// Both share one table of doubles and one int work area:
//   table  at least n/4 + n entries (twiddles, then the cosine table),
//   bitrev at least 2 + sqrt(n/4) entries; bitrev[0] is the tabulated twiddle count
//          (0: none, forces a rebuild), bitrev[1] the tabulated cosine count.
// Tables are rebuilt only when a longer transform than tabulated comes; a longer
// cosine table serves shorter transforms. Direction dir must be +1 (forward); no
// scaling is applied.

// Real DFT: R[k] = sum a[j] cos(2 pi j k / n), I[k] = sum a[j] sin(2 pi j k / n).
// Packed result: a[0] = R[0], a[1] = R[n/2], a[2k] = R[k], a[2k+1] = I[k] (0 < k < n/2).
// Note the sign of I: atan2(I, R) is the negative of the usual DFT phase.
void rdft(int n, int dir, double* a, int* bitrev, double* table);

// Cosine transform: C[k] = sum a[j] cos(pi j (k + 1/2) / n), 0 <= k < n; a[k] = C[k].
void ddct(int n, int dir, double* a, int* bitrev, double* table);

#endif // FFT_H
