/*
 * Packs a strobe's tuning into the shared 8 bytes, unpacks it, and turns a change between two
 * records into moves for a follower. Values are saturated on the way in, and follow() wraps notes
 * and transpositions into the follower's own scale on the way out.
 */
#include "app/peerrecord.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Floor division and the matching non-negative remainder, for any sign of n.
int floorDiv(int n, int d)
{
    // Plain division rounds towards zero; this rounds down, so -1 by 12 gives -1 and -13 gives -2.
    // d must be positive.
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

int floorMod(int n, int d)
{
    return n - floorDiv(n, d) * d;
}

template <typename T>
T saturate(long long v)
{
    return T(std::clamp<long long>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

} // namespace

PeerRecord PeerRecord::fromBytes(const uchar* b)
{
    PeerRecord r;
    r.counter = b[0];
    r.note = b[1];
    r.trans = b[2];
    r.octave = qint8(b[3]);
    // The bytes are joined unsigned and only then read as signed: 0xf6, 0xff make 0xfff6, which is
    // -10.
    r.cents = qint16(quint16(b[4]) | quint16(b[5]) << 8);
    r.concert = quint16(quint16(b[6]) | quint16(b[7]) << 8);
    return r;
}

void PeerRecord::toBytes(uchar* b) const
{
    b[0] = counter;
    tuningToBytes(b);
}

void PeerRecord::tuningToBytes(uchar* b) const
{
    b[1] = note;
    b[2] = trans;
    b[3] = uchar(octave);
    b[4] = uchar(quint16(cents) & 0xff);
    b[5] = uchar(quint16(cents) >> 8);
    b[6] = uchar(concert & 0xff);
    b[7] = uchar(concert >> 8);
}

quint16 PeerRecord::concertField(double hertz)
{
    const double tenths = std::floor(hertz * 10.0 + 0.5);
    // Written as a negation so that NaN, which fails every comparison, gives 0 as well.
    if (!(tenths > 0.0))
        return 0;
    return tenths >= 65535.0 ? 65535 : quint16(tenths);
}

void PeerRecord::setTuning(const PeerTuning& t)
{
    note = saturate<quint8>(t.note);
    trans = saturate<quint8>(t.trans);
    octave = saturate<qint8>(t.octave);
    cents = saturate<qint16>(t.cents);
    concert = concertField(t.concert);
}

bool PeerRecord::sameTuning(const PeerRecord& o) const
{
    return note == o.note && trans == o.trans && octave == o.octave && cents == o.cents
        && concert == o.concert;
}

bool PeerRecord::operator==(const PeerRecord& o) const
{
    return counter == o.counter && sameTuning(o);
}

// The master moving from note 11, octave 4 to note 0, octave 5 takes a follower at note 4, octave
// 4 to n = -7: note 5 with a carry of -1, which the octave change cancels, so it rises one step.
PeerFollow PeerRecord::follow(const PeerRecord& rec, const PeerTuning& own) const
{
    const int count = std::max(1, own.count);
    PeerFollow f;
    int o = own.octave;
    f.note = floorMod(own.note, count);
    if (rec.note != note) {
        // The master's step may be larger than this scale (a 19-note master against a
        // 12-note follower): carry whole octaves, not just one.
        const int n = int(rec.note) - int(note) + f.note;
        o += floorDiv(n, count);
        f.note = floorMod(n, count);
        f.noteChanged = true;
    }
    f.octave = int(rec.octave) + o - int(octave);
    if (rec.cents != cents) {
        f.centsChanged = true;
        f.centsDelta = int(rec.cents) - int(cents);
    }
    if (rec.concert != concert) {
        f.concertChanged = true;
        f.concert = own.concert + rec.concert / 10.0 - concert / 10.0;
    }
    if (rec.trans != trans) {
        f.transChanged = true;
        // Transposition wraps without touching the octave: 0 to 11 at the master turns the
        // follower's 2 into 1.
        f.trans = floorMod(int(rec.trans) - int(trans) + own.trans, count);
    }
    return f;
}
