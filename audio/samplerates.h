#ifndef SAMPLERATES_H
#define SAMPLERATES_H

// The capture and playback sample rates of the open devices, in Hz. The audio input
// and output keep them in step with their formats when they open a device; the
// headless code (band tuning, pitch detection) reads them here.
class SampleRates
{
public:
    static int input;  // default 44100
    static int output; // default 22050
};

#endif // SAMPLERATES_H
