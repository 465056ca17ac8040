// libFuzzer target for the record that running strobes share: whatever another process
// (or a stale block) left in the 8 bytes, reading it and following it must keep the
// follower's note and transposition inside its own scale and its pitch finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/peerrecord.h"
#include "tests/fuzz/fuzzinput.h"

// Input: the record last followed (8 bytes), the block as read now (8 bytes), then the
// follower's note, octave, transposition, cents and scale size as ints.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 * PeerRecord::size)
        return 0;
    const PeerRecord last = PeerRecord::fromBytes(data);
    const PeerRecord rec = PeerRecord::fromBytes(data + PeerRecord::size);
    data += 2 * PeerRecord::size;
    size -= 2 * PeerRecord::size;

    uchar bytes[PeerRecord::size];
    rec.toBytes(bytes);
    check(std::memcmp(bytes, data - PeerRecord::size, PeerRecord::size) == 0);

    // The follower's own tuning is always one its scale allows: 1 to 256 notes, note and
    // transposition inside it, octave and cents as the preferences let them be.
    PeerTuning own;
    own.count = 1 + std::abs(takeInt(data, size) % 256);
    own.note = std::abs(takeInt(data, size) % own.count);
    own.trans = std::abs(takeInt(data, size) % own.count);
    own.octave = takeInt(data, size) % 128;
    own.cents = takeInt(data, size) % 32768;
    own.concert = 0.1 + std::abs(takeInt(data, size) % 65535) / 10.0;

    const PeerFollow f = last.follow(rec, own);
    check(f.note >= 0 && f.note < own.count);
    check(f.trans >= 0 && f.trans < own.count);
    check(f.noteChanged == (rec.note != last.note));
    if (!f.noteChanged)
        check(f.note == own.note);
    check(std::isfinite(f.concert));
    // A note step of at most 255 moves at most 255 octaves, plus the octave step itself.
    check(std::abs(f.octave - own.octave) <= 255 + 255);

    PeerRecord published;
    published.setTuning(own);
    published.tuningToBytes(bytes);
    check(PeerRecord::fromBytes(bytes).sameTuning(published));
    check(published.note == own.note || own.note > 255);
    return 0;
}
