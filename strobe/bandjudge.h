#ifndef BANDJUDGE_H
#define BANDJUDGE_H

#include <QVector>

class Band;

// The judgement of a band from what the analysis measured since the last one: quiet,
// just loud, flat, in tune or sharp (Band::state). The strobe controller and the
// command-line analysis judge with it, so a recording is judged as the tuner judges it.
class BandJudge
{
public:
    static constexpr double CentsPerLn = 1731.2340490667561; // 1200 / ln 2
    // Amplitudes after normalise(): below Quiet a band is quiet; a quiet band must pass
    // Loud to be judged again.
    static constexpr double Quiet = 0.05;
    static constexpr double Loud = 0.075;
    // A slack above this judges every loud band in tune.
    static constexpr int AnySlack = 25;

    // Judges one band. slack is the in-tune tolerance in cents; with keepAverage the
    // measured ratios keep adding up over all judgements instead of starting afresh.
    static void judge(Band& band, int slack, bool keepAverage);

    // Scales the amplitudes of one block so that the loudest band has 0.5. The divisor
    // is at least 2 floor, so quiet input is not stretched to full scale: floor is the
    // amplitude of a faint signal on the input's scale (amplitudeFloor).
    static void normalise(const QVector<Band*>& bands, double floor);
    static double amplitudeFloor(bool eightBit) { return eightBit ? 80.0 : 1280.0; }
};

#endif // BANDJUDGE_H
