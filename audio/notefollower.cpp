/*
 * Holds one pending note, which onset() opens and confirmed() closes.
 */
#include "audio/notefollower.h"

void NoteFollower::reset(bool confirming)
{
    withConfirmer = confirming;
    waiting = false;
    startedAt = -1.0;
}

bool NoteFollower::onset(bool newNote, bool measurable, double t)
{
    if (!newNote)
        return false;
    startedAt = t;
    waiting = withConfirmer;
    return !withConfirmer && measurable;
}

bool NoteFollower::confirmed(int note, int shown)
{
    waiting = false;
    return note != shown;
}

bool NoteFollower::pending(double t) const
{
    // Past giveUp the flag stays set; only this answer turns false, until the next onset restarts
    // the time.
    return waiting && t - startedAt <= giveUp;
}
