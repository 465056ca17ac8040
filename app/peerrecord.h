#ifndef PEERRECORD_H
#define PEERRECORD_H

#include <QtGlobal>

// The tuning of one running strobe, as far as other strobes see it.
struct PeerTuning
{
    int note = 9;           // scale degree, 0 .. count - 1
    int octave = 4;         // scientific pitch notation
    int trans = 0;          // transposition in scale steps, 0 .. count - 1
    int cents = 0;          // fine offset in cents
    double concert = 440.0; // concert pitch in Hz
    int count = 12;         // number of notes of the scale
};

// What a following strobe does with one changed record of the master: the moves are the
// master's changes applied to the follower's own settings, so a follower tuned a fifth
// above the master stays a fifth above.
struct PeerFollow
{
    int note = 0;   // the follower's new note, always within 0 .. count - 1
    int octave = 0; // octave for the note dials
    bool noteChanged = false;
    bool centsChanged = false;
    int centsDelta = 0; // cents to add to the follower's cents control
    bool concertChanged = false;
    double concert = 0.0; // the follower's new concert pitch in Hz
    bool transChanged = false;
    int trans = 0; // the follower's new transposition, within 0 .. count - 1
};

// The 8 bytes that running strobes share, little-endian:
//   0 start counter (unsigned 8 bit), 1 note (unsigned 8 bit), 2 transposition (unsigned
//   8 bit), 3 octave (signed 8 bit), 4-5 cents (signed 16 bit), 6-7 concert pitch in tenths
//   of a hertz (unsigned 16 bit).
// A record read from the block comes from another process and may come from a different
// scale (say 19 notes against our 12): nothing in it is used as an index without wrapping.
class PeerRecord
{
public:
    static constexpr int size = 8;

    quint8 counter = 0; // instance index of the latest strobe started
    quint8 note = 0;
    quint8 trans = 0;
    qint8 octave = 0;
    qint16 cents = 0;
    quint16 concert = 0; // tenths of a hertz; 0 in a follower's record means "not following"

    static PeerRecord fromBytes(const uchar* bytes);
    void toBytes(uchar* bytes) const;
    // Writes bytes 1 to 7 only, leaving the start counter to the strobes that start.
    void tuningToBytes(uchar* bytes) const;

    // Bytes 1 to 7 from a tuning. Values the fields cannot hold are saturated, so a far
    // octave or a huge cents offset is published as the nearest value that fits rather
    // than wrapped round to a different one.
    void setTuning(const PeerTuning& t);
    // Tenths of a hertz, nearest with halves upwards, saturated to 0 .. 65535 (NaN gives 0).
    static quint16 concertField(double hertz);

    bool sameTuning(const PeerRecord& other) const;
    bool following() const { return concert != 0; }

    // This record is the one last followed; `rec` is the block as read now, `own` the
    // follower's present tuning.
    PeerFollow follow(const PeerRecord& rec, const PeerTuning& own) const;

    bool operator==(const PeerRecord& other) const;
    bool operator!=(const PeerRecord& other) const { return !(*this == other); }
};

#endif
