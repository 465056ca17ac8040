#ifndef SAMPLERATES_H
#define SAMPLERATES_H

// The capture and playback sample rates of the open devices, in Hz, kept in step with
// their formats by setInputFormat and setOutputFormat. Nothing in the analysis reads them:
// the core takes its rates as arguments, and the GUI side carries the open devices' rates
// in the Canvas. Tests and benchmarks of the GUI side read them for the default rates.
class SampleRates
{
public:
    static int input;  // default 44100
    static int output; // default 22050
};

#endif // SAMPLERATES_H
