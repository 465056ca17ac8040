// libFuzzer target for the byte conversion of captured audio: for any layout a device
// might report and any bytes it might deliver, the conversion reads only inside the
// buffer, counts whole frames only, and gives finite samples on the 8-bit or 16-bit
// scale that the analysis and the level meter expect.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/sampleconverter.h"
#include "tests/fuzz/fuzzinput.h"

// Input: sample size and channel count as 32-bit little-endian ints, one byte whose low
// two bits pick the sample type and whose bit 2 is the byte order, then the captured bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9)
        return 0;
    SampleLayout layout;
    layout.sampleSize = takeInt(data, size);
    layout.channelCount = takeInt(data, size);
    const uint8_t flags = data[0];
    ++data;
    --size;
    const int type = flags & 3;
    layout.type = type == 1 ? SampleLayout::Unsigned
        : type == 2         ? SampleLayout::Float
                            : SampleLayout::Signed;
    layout.bigEndian = flags & 4;

    const SampleConverter converter(layout);
    const int frame = converter.frameBytes();
    check(frame >= 0);
    const int64_t frames = converter.frameCount(int64_t(size));
    check(frames >= 0);
    if (frame == 0)
        check(frames == 0);
    else
        check(frames * frame <= int64_t(size) && int64_t(size) - frames * frame < frame);

    // The captured bytes sit at the very end of libFuzzer's own allocation, so a read past
    // the last whole frame is caught by the address sanitizer.
    std::vector<double> out(size_t(frames) + 1, 1e300);
    check(converter.convert(reinterpret_cast<const char*>(data), int64_t(size), out.data()) == frames);
    check(out[size_t(frames)] == 1e300);

    const double limit = converter.eightBit() ? 128.0 : 32768.0;
    for (int64_t i = 0; i < frames; ++i) {
        const double x = out[size_t(i)];
        check(std::isfinite(x) && x >= -limit && x <= limit);
    }
    return 0;
}
