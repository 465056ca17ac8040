#ifndef INHARMONICITYREPORT_H
#define INHARMONICITYREPORT_H

#include <QString>

struct NoteMeasurement;

// How vorabell-cli writes one measured note: a JSON line
//   {"file":..., "note":"A", "octave":2, "key":13, "f1_hz":..., "B":...,
//    "partials":[{"n":1, "hz":..., "cents":..., "level_db":...}, ...], "residual_cents":...}
// (cents of each partial from n f1), or {"file":..., "error":"..."}; or the same as text.
class InharmonicityReport
{
public:
    static QString json(const NoteMeasurement& m);
    static QString text(const NoteMeasurement& m);
    // A string as a JSON string literal, quotes included.
    static QString quoted(const QString& s);
    // The note's name in English with sharps as "#": "A", "C#".
    static QString noteName(int noteIndex);
};

#endif // INHARMONICITYREPORT_H
