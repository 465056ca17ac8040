#ifndef SAMPLECONVERTER_H
#define SAMPLECONVERTER_H

#include <cstdint>

// Layout of captured PCM frames, in plain numbers so that the conversion can be tested
// and fuzzed without an audio device. The audio input fills it from its QAudioFormat.
struct SampleLayout
{
    enum Type { Signed, Unsigned, Float };

    int sampleSize = 16; // bits per sample
    int channelCount = 1;
    Type type = Signed;
    bool bigEndian = false;
};

// Turns the first channel of each frame into a double on the scale of its own sample
// size: 8-bit samples give -128 .. 127, every wider sample gives -32768 .. 32767 (its
// most significant 16 bits; floats are scaled by 32768). The other channels are skipped.
class SampleConverter
{
public:
    explicit SampleConverter(const SampleLayout& layout = SampleLayout());

    // Bytes per frame; 0 when the layout cannot be decoded (no channels, a sample
    // size that is not 8 and under 16 bits, a float that is not 32 or 64 bits wide).
    int frameBytes() const { return frame; }
    // Whole frames in a buffer of the given size; a trailing partial frame is not counted.
    int64_t frameCount(int64_t bytes) const;
    // The first channel of the frame that starts at data (frameBytes() readable bytes).
    double sample(const unsigned char* data) const;
    // Converts every whole frame of data[0 .. bytes) into out, which must hold
    // frameCount(bytes) values; returns that count.
    int64_t convert(const char* data, int64_t bytes, double* out) const;

    // 8-bit input has its own, 256 times smaller, scale; callers that normalise levels
    // need to know.
    bool eightBit() const { return layout.sampleSize == 8 && layout.type != SampleLayout::Float; }

private:
    SampleLayout layout;
    int frame = 0;
    int msb = 0; // offset of the most significant 16 bits in a sample
};

#endif // SAMPLECONVERTER_H
