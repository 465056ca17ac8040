#ifndef NOTEFOLLOWER_H
#define NOTEFOLLOWER_H

#include "audio/pitchconfirmer.h"

// When the note dial follows the sound. The pitch picked at an onset comes from one block
// in the middle of the attack: a bass note is named by its second or third harmonic, a
// flute by a breath partial, a cut-off note by its click. The confirmer names the note
// again once the attack is over, from a window long enough for its register. So the dial
// moves only on a confirmation of another note than the one it shows:
//  - a new attack makes the note pending; until its confirmation the dial stays where it
//    is (waiting a few blocks is better than naming a note that is taken back at once);
//  - an onset that starts no new note (a held note passing the onset test again, the
//    decay of a released note, the click of a cut) moves nothing;
//  - a note that ends leaves the dial on it: silence, decay and noise never confirm;
//  - without a confirmer behind it (a rate it cannot measure) every onset pick is
//    followed, as there is nothing better.
// Time is an input (seconds of audio), so a test drives every state without a clock. The
// app (AudioIn) and vorabell-cli both ask this class; neither repeats the rule.
class NoteFollower
{
public:
    // A note that started this long ago and is still unconfirmed is given up on: the
    // confirmer stops measuring then.
    explicit NoteFollower(double giveUpSeconds = PitchConfirmer::GiveUpSeconds)
        : giveUp(giveUpSeconds)
    {
    }

    // Forget the current note. confirming: whether confirmations will come at all.
    void reset(bool confirming);

    // An onset at time t. newNote: it starts a new note (AnalysisPipeline::newNote);
    // measurable: its pick lies in the analyser's range. True when the dial goes to the
    // onset's pick now.
    bool onset(bool newNote, bool measurable, double t);

    // The current note was confirmed; its nearest note is `note` and the dial shows
    // `shown` (keys of the client's scale, e.g. 12 * octave + note). True when the dial
    // goes to the confirmed note.
    bool confirmed(int note, int shown);

    // A new note started at most giveUpSeconds before t and has no confirmation yet.
    bool pending(double t) const;
    // Time of the latest new note's onset, negative before any.
    double noteStartedAt() const { return startedAt; }

private:
    double giveUp;
    bool withConfirmer = true;
    bool waiting = false;    // a new note awaits its confirmation
    double startedAt = -1.0; // s, onset of the latest new note
};

#endif // NOTEFOLLOWER_H
