#include "tools/notemeasurement.h"

// Stands in for the measurement of sampled notes until it is built: every sound file is
// refused with a message, so the curve still works from saved profiles.
NoteMeasurement NoteMeasurement::ofFile(const QString& path, double concertHz)
{
    Q_UNUSED(concertHz);
    NoteMeasurement m;
    m.file = path;
    m.error = QStringLiteral("this build cannot measure sampled notes yet");
    return m;
}
