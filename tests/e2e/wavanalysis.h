#ifndef WAVANALYSIS_H
#define WAVANALYSIS_H

#include <QString>
#include <QVector>

// Reading back what the tuner played into the private sound server's recorder.

// Mono 16-bit samples of a WAV file, as doubles in [-1, 1), and its rate; empty when the
// file cannot be read or holds another layout.
QVector<double> readWav(const QString& path, int* rate);

// Magnitude of x[from, from + n) at hz (Goertzel), Hann-windowed if window is set. A
// full-scale sine gives n / 2, or n / 4 through the window.
double magnitudeAt(const QVector<double>& x, int from, int n, double hz, int rate, bool window);

// Frequency of the strongest sine between lo and hi Hz over all of x, Hann-windowed: a
// 1 Hz scan, then 0.005 Hz steps around the best bin.
double strongestFrequency(const QVector<double>& x, int rate, double lo, double hi);

#endif // WAVANALYSIS_H
