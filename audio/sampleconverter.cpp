#include "audio/sampleconverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A float sample on the 16-bit scale. A NaN would stay in every band's phase for good:
// it is taken as silence. Beyond full scale is clipping, and is read as full scale: an
// unbounded value (1e300 is a valid double) would overflow the analysis' powers.
double fullScale(double v)
{
    if (!std::isfinite(v))
        return 0.0;
    return std::clamp(v, -1.0, 1.0) * 32768.0;
}

} // namespace

SampleConverter::SampleConverter(const SampleLayout& l)
    : layout(l)
{
    const int bytes = l.sampleSize / 8;
    bool decodable = l.channelCount > 0 && l.sampleSize > 0;
    if (l.type == SampleLayout::Float)
        decodable = decodable && (l.sampleSize == 32 || l.sampleSize == 64);
    else
        decodable = decodable && (l.sampleSize == 8 || l.sampleSize >= 16);
    // A frame wider than an int could hold (a corrupt format) would wrap to a small
    // count of bytes, and the high word of its first sample would lie past it.
    const int64_t frameBytes = (int64_t(l.sampleSize) * l.channelCount) / 8;
    if (!decodable || frameBytes > std::numeric_limits<int>::max())
        return;
    // A little-endian sample keeps its high word at the end. Reading the first two bytes
    // of a 24- or 32-bit little-endian sample would give the low bits: noise.
    msb = (l.bigEndian || bytes < 2) ? 0 : bytes - 2;
    frame = int(frameBytes);
}

int64_t SampleConverter::frameCount(int64_t bytes) const
{
    if (frame <= 0 || bytes <= 0)
        return 0;
    return bytes / frame;
}

double SampleConverter::sample(const unsigned char* p) const
{
    if (layout.type == SampleLayout::Float) {
        if (layout.sampleSize == 32) {
            uint32_t bits = layout.bigEndian
                ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
            float v;
            std::memcpy(&v, &bits, sizeof v);
            return fullScale(double(v));
        }
        uint64_t bits = 0;
        for (int b = 0; b < 8; ++b)
            bits |= uint64_t(p[layout.bigEndian ? b : 7 - b]) << (8 * (7 - b));
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return fullScale(v);
    }
    if (layout.sampleSize == 8) {
        if (layout.type == SampleLayout::Unsigned)
            return double(p[0]) - 128.0;
        return double(int8_t(p[0]));
    }
    const unsigned char* w = p + msb;
    const unsigned word = layout.bigEndian ? (unsigned(w[0]) << 8 | w[1]) : (unsigned(w[1]) << 8 | w[0]);
    if (layout.type == SampleLayout::Unsigned)
        return double(word) - 32768.0;
    return double(int16_t(uint16_t(word)));
}

int64_t SampleConverter::convert(const char* data, int64_t bytes, double* out) const
{
    const int64_t frames = frameCount(bytes);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    for (int64_t i = 0; i < frames; ++i, p += frame)
        out[i] = sample(p);
    return frames;
}
