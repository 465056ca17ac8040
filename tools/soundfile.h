#ifndef SOUNDFILE_H
#define SOUNDFILE_H

#include <QString>
#include <cstdint>
#include <vector>

struct sf_private_tag; // libsndfile's SNDFILE

// Reads the first channel of a sound file (anything libsndfile reads: WAV, FLAC, Ogg,
// ...) as the tuner's capture would deliver it: on the 16-bit scale, -32768 .. 32767.
// Wider samples keep their most significant 16 bits, as the capture conversion reads
// them; narrower ones are scaled up.
class SoundFile
{
public:
    SoundFile() = default;
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // Empty on success, else the reason the file cannot be used.
    QString open(const QString& fileName);

    // Reads up to `count` frames into out; returns the number read, 0 at the end.
    int read(double* out, int count);

    int sampleRate() const { return rate; }
    int channels() const { return channelCount; }
    int64_t frames() const { return frameTotal; }

private:
    sf_private_tag* file = nullptr;
    int rate = 0;
    int channelCount = 0;
    int64_t frameTotal = 0;
    std::vector<double> interleaved;
};

#endif // SOUNDFILE_H
