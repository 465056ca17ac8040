#ifndef FUZZINPUT_H
#define FUZZINPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Shared by the fuzz targets: a failed property aborts, which libFuzzer reports as a crash
// together with the input that caused it.
inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Takes the next 32-bit int (host order) off the front of the input, or 0 once fewer
// than four bytes are left.
inline int32_t takeInt(const uint8_t*& data, size_t& size)
{
    int32_t v = 0;
    if (size >= sizeof v) {
        std::memcpy(&v, data, sizeof v);
        data += sizeof v;
        size -= sizeof v;
    }
    return v;
}

#endif // FUZZINPUT_H
