/*
 * Reports an onset when two successive levels clear a running floor, then one CountdownEnded after
 * a countdown that a new onset restarts.
 */
#include "audio/onsetdetector.h"

#include <QtGlobal>

#include <algorithm>

OnsetDetector::Event OnsetDetector::step(int level, bool listen)
{
    // Six times a level can pass the range of an int; the whole test runs in 64 bits.
    const qint64 threshold = 5 * qint64(floorLevel) + OnsetMargin;
    Event event = NoEvent;
    if (listen && 6 * qint64(prevLevel) > threshold && 6 * qint64(level) > threshold) {
        onsetLevel = floorLevel = std::max(prevLevel, level);
        onsetCountdown = Countdown;
        event = Onset;
    } else if (onsetCountdown == 0) {
        onsetCountdown = -1;
        event = CountdownEnded;
    } else if (onsetCountdown > 0) {
        --onsetCountdown;
    }

    prevLevel = level;
    // The floor drops at once but rises by a 43rd of the gap: floor 100, level 530 gives 110.
    if (level < floorLevel)
        floorLevel = level;
    else
        floorLevel = int((42 * qint64(floorLevel) + level) / 43); // between both: fits
    return event;
}

bool OnsetDetector::holding(int level) const
{
    return qint64(level) > qint64(onsetLevel) - HoldMargin;
}

bool OnsetDetector::pitchInRange(double f, double rate, int n)
{
    // At rate 48000 and n 1024 this accepts about 11.7 to 12000 Hz.
    return 4.0 * f / rate <= 1.0 && 4.0 * f * n / rate >= 1.0;
}
