/*
 * Turns the frequency ratios summed in a band into a cents deviation and a state; normalise() must
 * scale the block's amplitudes first, since judge() compares them with fixed thresholds.
 */
#include "strobe/bandjudge.h"

#include "strobe/band.h"

#include <algorithm>
#include <cmath>

void BandJudge::judge(Band& b, int slack, bool keepAverage)
{
    // Saved before the update for the jump test below: at amplitude 0.1, a move of more than 10
    // cents turns the band quiet.
    const double prev = b.centsDev;
    if (b.state != 1 && b.ratioCount > 0) {
        const double m = b.ratioSum / b.ratioCount;
        b.offsetRel = (m - 1.0) * b.rel;
        b.centsDev = std::log(m) * CentsPerLn;
        if (!keepAverage) {
            b.ratioSum = 0.0;
            b.ratioCount = 0;
        }
    } else if (b.state == 1) {
        // What a quiet band measured is noise; it does not enter the next reading.
        b.ratioSum = 0.0;
        b.ratioCount = 0;
    }
    if (b.state == 0)
        return;
    const double x = b.centsDev;
    const double a = b.amplitude;
    if (a < Quiet)
        b.state = 1;
    else if (b.state == 1)
        b.state = a > Loud ? 3 : 1;
    else if (slack > AnySlack)
        b.state = 5;
    else if (std::fabs(x - prev) > 100.0 * a)
        b.state = 1; // the reading moved too much for its strength
    else if (x >= slack)
        b.state = 6;
    else if (x <= -slack)
        b.state = 4;
    else
        b.state = 5;
}

void BandJudge::normalise(const QVector<Band*>& bands, double floor)
{
    // With floor 80, a loudest band of 40 becomes 40 / 160 = 0.25, while one of 200 becomes 0.5.
    double top = floor;
    for (const Band* b : bands)
        top = std::max(top, b->amplitude);
    for (Band* b : bands)
        b->amplitude /= 2.0 * top;
}
