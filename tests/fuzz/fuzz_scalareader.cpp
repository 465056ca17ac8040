// libFuzzer target for the Scala file reader: any byte string must give either a scale
// that the tuning arithmetic can use or an error text, without crash, hang or leak.
#include <QBuffer>
#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "scale/scalareader.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const ScalaScale scale = ScalaReader::read(buffer);
    if (!scale.ok())
        return 0;

    const int notes = scale.factors.size();
    check(notes >= 1 && notes <= ScalaReader::maxPitches);
    check(scale.labels.size() == notes);
    check(scale.factors.first() == 1.0);
    for (double factor : scale.factors)
        check(std::isfinite(factor) && factor > 0.0);
    // Every logarithm of the nearest-note search divides by ln(period).
    check(std::isfinite(scale.period) && scale.period > 1.0);
    check(scale.refIndex >= 0 && scale.refIndex < notes);
    check(scale.refOctave >= -5 && scale.refOctave <= 50);
    check(scale.refFrequency > 99.95 && scale.refFrequency < 999.95);
    check(scale.text.size() <= ScalaReader::maxTextBytes);
    return 0;
}
