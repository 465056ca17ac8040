#ifndef INHARMONICITYMODEL_H
#define INHARMONICITYMODEL_H

#include <QList>

#include <array>

// The inharmonicity coefficient B over the whole keyboard, from the few notes a tuner
// samples. ln B is close to two straight lines against the key number: it falls through
// the wound bass strings and rises through the plain ones, the lines meeting where the
// stringing changes. The model fits those two lines to the samples and fills in from a
// typical grand where the samples do not reach.
class InharmonicityModel
{
public:
    struct Sample
    {
        int key = 0;  // 1 = A0 .. 88 = C8
        double B = 0; // measured coefficient, > 0
    };

    // Where a break may lie: G#1 (a short upright's last wound string sits low) to C4.
    static constexpr int firstBreakKey = 12;
    static constexpr int lastBreakKey = 40;
    static constexpr int typicalBreakKey = 28; // C3

    // Fits the model. Samples outside the keyboard or with a B that is not positive and
    // finite cannot be placed on a logarithm and are left out.
    explicit InharmonicityModel(const QList<Sample>& samples = {});

    double B(int key) const; // key 1..88; 0 for any other key
    // B comes from the typical grand's shape, or lies more than an octave from every
    // sample on its side of the break.
    bool filled(int key) const;
    int breakKey() const { return breakAt; }
    bool breakFitted() const { return breakFromSamples; }
    int samplesUsed() const { return used; }

    // A typical grand: ln B piecewise linear through A0 3.5e-4, C3 1.0e-4 (the lowest
    // values sit at the change from wound to plain strings), A4 7e-4 and C8 5e-3, the
    // values the measurements of grands in the piano-acoustics literature report (A4 near
    // 7e-4, about 1e-4 at the break, up to about 5e-3 at the top, the wound bass rising a
    // few times above the minimum towards A0).
    static double typicalB(int key);

private:
    std::array<double, 88> lnB {};
    std::array<bool, 88> isFilled {};
    int breakAt = typicalBreakKey;
    bool breakFromSamples = false;
    int used = 0;
};

#endif // INHARMONICITYMODEL_H
