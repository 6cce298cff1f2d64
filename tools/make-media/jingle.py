#!/usr/bin/python3
"""Builds the start jingle: a bell chime, the station name spoken, a chord that fades out.

MPEG-1 Layer III at 192 kbit/s CBR, 48 kHz, joint stereo (lame), about 11 seconds, under two
names with the same bytes.
"""

import os
import tempfile

from audio import (RATE, chime, mix_into, normalize, note, pad, silence, sox_effects, speech,
                   write_wav)
from common import WWW, copy_bytes, run

LENGTH = 11.0
MAIN = os.path.join(WWW, "sounds", "zentrova", "jingle1.mp3")
SECOND = os.path.join(WWW, "sounds", "ZENTROVA Jingle1.mp3")


def stereo_mix():
    left, right = silence(LENGTH), silence(LENGTH)
    # A rising arpeggio that moves from left to right, then the answering high bells.
    rising = ["C5", "E5", "G5", "C6"]
    for i, name in enumerate(rising):
        bell_track = chime([name], 0)
        pan = i / (len(rising) - 1)
        mix_into(left, bell_track, 0.2 + i * 0.2, gain=1.0 - 0.6 * pan)
        mix_into(right, bell_track, 0.2 + i * 0.2, gain=0.4 + 0.6 * pan)
    answer = chime(["G5", "E6"], 0.28)
    mix_into(left, answer, 4.1, gain=0.55)
    mix_into(right, answer, 4.1, gain=0.55)
    chord = pad([note(n) for n in ("C4", "G4", "E5")], 9.5, attack=1.5, release=4.0)
    mix_into(left, chord, 1.2)
    mix_into(right, chord, 1.2)
    voice = speech("ZENTROVA Radio", "de+m3", 128, 38, ("highpass", "90", "norm", "-1"))
    voice = sox_effects(voice + silence(1.5), ("reverb", "35", "50", "70"))
    mix_into(left, voice, 1.55, gain=0.95)
    mix_into(right, voice, 1.55, gain=0.95)
    n = round(LENGTH * RATE)
    return normalize([left[:n], right[:n]])


def main():
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "jingle.wav")
        write_wav(wav, stereo_mix())
        os.makedirs(os.path.dirname(MAIN), exist_ok=True)
        run("lame", "--silent", "-b", "192", "--cbr", "-m", "j", "-q", "2",
            "--resample", "48", wav, MAIN)
    copy_bytes(MAIN, SECOND)
    print(f"jingle: {os.path.relpath(MAIN, WWW)} ({os.path.getsize(MAIN)} bytes)")


if __name__ == "__main__":
    main()
