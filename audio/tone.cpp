#include "audio/tone.h"

#include <cmath>
#include <cstring>

#include <QAudioFormat>
#include <QtEndian>

#include "audio/audioformats.h"
#include "audio/audioout.h"
#include "strobe/band.h"
#include "strobe/canvas.h"

namespace {

// One step of the rotation recurrence; both new values come from the old ones.
inline void rotate(double& c, double& s, double alpha, double beta)
{
    const double c0 = c;
    const double s0 = s;
    c = c0 - alpha * c0 - beta * s0;
    s = s0 - alpha * s0 + beta * c0;
}

enum class Encoding { Integer, Float32, Float64 };

// Stores v / 128 as a Float whose bits, taken as the same-sized Bits, go out in the
// frame's byte order.
template <typename Float, typename Bits>
inline void putFloat(char* p, char v, bool bigEndian)
{
    static_assert(sizeof(Float) == sizeof(Bits), "a float and its bits are the same size");
    const Float f = static_cast<signed char>(v) / Float(128);
    Bits bits;
    std::memcpy(&bits, &f, sizeof bits);
    if (bigEndian)
        qToBigEndian(bits, p);
    else
        qToLittleEndian(bits, p);
}

// Writes one sample whose value byte is v (the high byte of a 16-bit word whose low
// byte is 127). Wider integer samples carry that word in their most significant
// bytes with zeros below, so every frame stays whole; float samples get v / 128.
inline void putSample(char* p, int size, char v, Encoding enc, bool bigEndian)
{
    if (size == 1) {
        p[0] = v;
        return;
    }
    if (enc == Encoding::Float32) {
        putFloat<float, quint32>(p, v, bigEndian);
        return;
    }
    if (enc == Encoding::Float64) {
        putFloat<double, quint64>(p, v, bigEndian);
        return;
    }
    std::memset(p, 0, size);
    if (bigEndian) {
        p[0] = v;
        p[1] = 127;
    } else {
        p[size - 2] = 127;
        p[size - 1] = v;
    }
}

} // namespace

Tone::Tone(AudioOut* owner)
    : owner(owner)
{
}

Tone::Tone(QVector<Band*>* bands)
    : owner(nullptr)
    , givenBands(bands)
{
}

Tone::~Tone()
{
    close();
}

qint64 Tone::bytesAvailable() const
{
    return 0;
}

qint64 Tone::writeData(const char*, qint64)
{
    return 0;
}

QVector<Band*>* Tone::bandList() const
{
    if (givenBands)
        return givenBands;
    if (owner && owner->display)
        return owner->display->bands;
    return nullptr;
}

double Tone::gate(Band* b, double rate)
{
    if (b->startCountdown >= 1) {
        if (--b->startCountdown == 0) {
            b->setGateRate(true, rate);
            // A band taken out of the arpeggio meanwhile (tone switched off) stays silent.
            if (!b->gateOn && b->toneOn) {
                // A note that starts from silence starts at phase 0.
                if (b->gateRestsClosed(rate)) {
                    b->toneCos = 1.0;
                    b->toneSin = 0.0;
                }
                b->gateOn = true;
            }
        }
    } else if (b->stopCountdown > 0) {
        if (--b->stopCountdown == 0) {
            b->setGateRate(false, rate);
            b->gateOn = false;
        }
    }

    // The envelope only ever turns forward, so a fade that has begun is completed.
    if (!b->gateOn && b->gateRestsClosed(rate))
        return 0.0;
    if (b->gateOn && b->gateRestsOpen())
        return 2.0;
    rotate(b->envCos, b->envSin, b->envAlpha, b->envBeta);
    return 1.0 + b->envSin;
}

qint64 Tone::readData(char* data, qint64 maxlen)
{
    if (maxlen <= 0)
        return 0;

    const int sampleBits = outputFormat.sampleSize();
    const int channels = outputFormat.channelCount();
    // A format without whole bytes per sample cannot be written frame by frame;
    // writing nothing keeps the stream silent instead of looping forever.
    if (sampleBits < 8 || sampleBits % 8 != 0 || channels < 1)
        return 0;
    const int sampleBytes = sampleBits / 8;
    const qint64 frameBytes = qint64(sampleBytes) * channels;

    Encoding enc = Encoding::Integer;
    if (outputFormat.sampleType() == QAudioFormat::Float) {
        if (sampleBytes == 4)
            enc = Encoding::Float32;
        else if (sampleBytes == 8)
            enc = Encoding::Float64;
    }
    const bool unsignedSamples = outputFormat.sampleType() == QAudioFormat::UnSignedInt;
    const bool bigEndian = outputFormat.byteOrder() == QAudioFormat::BigEndian;
    const double rate = outputFormat.sampleRate();

    // Read through a const reference: a non-const walk could detach (allocate) the list.
    static const QVector<Band*> noBands;
    const QVector<Band*>* list = bandList();
    const QVector<Band*>& bands = list ? *list : noBands;

    qint64 written = 0;
    while (written <= maxlen - frameBytes) {
        double sum = 0.0;
        // Starts at 1 so that one band at full gain (2) reaches 2/3 of full scale and
        // the mix of any number of bands stays below it: the sum can never clip.
        double norm = 1.0;
        for (Band* b : bands) {
            const double g = gate(b, rate);
            if (g > 0.0) {
                rotate(b->toneCos, b->toneSin, b->toneAlpha, b->toneBeta);
                sum += g * b->toneSin;
            }
            norm += g;
        }
        const double v = sum * 127.0 / norm;
        // Unsigned silence is 127, one below the midpoint 128: a constant offset
        // that nobody hears.
        const char value =
            static_cast<char>(unsignedSamples ? static_cast<int>(v + 127.0) : static_cast<int>(v));

        char* frame = data + written;
        putSample(frame, sampleBytes, value, enc, bigEndian);
        for (int ch = 1; ch < channels; ++ch)
            std::memcpy(frame + ch * sampleBytes, frame, sampleBytes);
        written += frameBytes;
    }
    return written;
}
