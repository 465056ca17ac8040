#!/bin/sh
# Cuts the note fixtures of tests/data/notes from a rendered corpus: the first 1.2 s of a
# note (0.3 s of silence, then 0.9 s of the note), faded out over the last 30 ms, as mono
# 16-bit FLAC. Each is a render the detector got wrong at the attack; its name is the note
# it must become. A third argument cuts a longer piece.
#   bench/corpus/make-fixtures.sh [CORPUS]        (default /work/corpus)
set -eu
corpus=${1:-/work/corpus}
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../../tests/data/notes"
mkdir -p "$out"
cut() {
    length=${3:-1.2}
    sox -D "$corpus/$1" -C 8 "$out/$2" trim 0 "$length" fade t 0 "$length" 0.03
}
cut timgm6mb/electric-bass-G1.wav bass-G1.flac
cut musescore/cello-C2.wav cello-C2.flac
cut timgm6mb/piano-A0.wav piano-A0.flac
cut musescore/organ-C6+15c.wav organ-C6.flac
cut musescore/organ-F1.wav organ-F1.flac
cut timgm6mb/organ-C3.wav organ-C3.flac
# Named wrongly under 50 Hz hum at -6 dB once the attack was over.
cut cond/hum50-6/timgm6mb/cello-Gs2+18c.wav cello-Gs2-hum50.flac
cut cond/hum50-6/csound/flute-Fs5.wav flute-Fs5-hum50.flac
# Named an octave up before the slow bass rank spoke, and corrected once it did; then named
# right at once, and the second under hum too.
cut musescore/organ-C1.wav organ-C1.flac
cut cond/hum50-6/musescore/organ-F1.wav organ-F1-hum50.flac
# Named an octave down under 60 Hz buzz, whose fundamental lies beside that octave.
cut cond/hum60-6/musescore/electric-bass-B2.wav bass-B2-hum60.flac
# Dying into mains hum as loud as their sustain, with no onset after the attack: measured
# again as they decayed, and named as a note they are not. 1.6 s, to hold the decay.
cut cond/hum60+0/timgm6mb/steel-guitar-D3.wav guitar-D3-hum60.flac 1.6
cut cond/hum50+0/timgm6mb/steel-guitar-Fs2.wav guitar-Fs2-hum50.flac 1.6
