"""Sound pieces shared by the clips and the jingle: speech, bells, the tuning whistle, WAV I/O.

Synthesis is plain Python over lists of float samples in -1..1, so it is the same on every
machine; speech comes from espeak-ng and filtering from sox in repeatable mode (-R, no dither).
"""

import math
import os
import struct
import tempfile
import wave

from common import run

RATE = 48000


def silence(seconds):
    return [0.0] * round(seconds * RATE)


def mix_into(track, sound, at, gain=1.0):
    """Adds sound to track starting at second at, growing track as needed."""
    start = round(at * RATE)
    end = start + len(sound)
    if end > len(track):
        track.extend([0.0] * (end - len(track)))
    for i, v in enumerate(sound):
        track[start + i] += v * gain
    return track


def bell(freq, seconds=1.8, decay=0.55):
    """A soft bell: a few inharmonic partials, each dying away at its own pace."""
    partials = [(1.0, 1.0, 1.0), (2.0, 0.42, 1.6), (3.01, 0.2, 2.3), (4.17, 0.09, 3.1)]
    n = round(seconds * RATE)
    attack, release = round(0.004 * RATE), round(0.4 * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        v = sum(a * math.exp(-t * k / decay) * math.sin(2 * math.pi * freq * m * t)
                for m, a, k in partials)
        out.append(v * 0.45 * min(1.0, i / attack, (n - i) / release))
    return out


def pad(freqs, seconds, attack=1.2, release=2.0):
    """A warm sustained chord of sine tones that swells in and fades out."""
    n = round(seconds * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / attack, max(0.0, (seconds - t) / release))
        v = sum(math.sin(2 * math.pi * f * t) + 0.3 * math.sin(4 * math.pi * f * t) for f in freqs)
        out.append(v * env * 0.12 / len(freqs))
    return out


def tuning_whistle(rng, seconds=0.45):
    """The whistle and crackle of a receiver being tuned onto a station."""
    n = round(seconds * RATE)
    out, phase, noise = [], 0.0, 0.0
    for i in range(n):
        t = i / n
        freq = 2400 * (1 - t) ** 2 + 60
        phase += 2 * math.pi * freq / RATE
        noise = 0.94 * noise + 0.06 * rng.uniform(-1, 1)
        env = math.sin(math.pi * t)
        out.append(env * (0.10 * math.sin(phase) + 0.5 * noise))
    return out


def fade_out(samples, seconds):
    """Fades the last seconds of samples linearly to silence, in place."""
    n = min(len(samples), round(seconds * RATE))
    for i in range(n):
        samples[len(samples) - n + i] *= (n - i) / n
    return samples


def note(name):
    """Frequency of a note name such as "C5" or "F#4" (equal temperament, A4 = 440 Hz)."""
    steps = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semis = steps[name[0]] + name.count("#") - name.count("b")
    octave = int(name.lstrip("ABCDEFG#b"))
    return 440.0 * 2 ** ((semis + 12 * (octave - 4)) / 12)


def chime(notes, step):
    """Bells of the notes one after another, step seconds apart."""
    track = []
    for i, name in enumerate(notes):
        mix_into(track, bell(note(name)), i * step, gain=0.8)
    return track


def read_wav(path):
    """Mono float samples of a 16-bit WAV file; stereo files are mixed down."""
    with wave.open(path, "rb") as f:
        channels, frames = f.getnchannels(), f.readframes(f.getnframes())
    ints = struct.unpack(f"<{len(frames) // 2}h", frames)
    if channels == 2:
        ints = [(a + b) / 2 for a, b in zip(ints[0::2], ints[1::2])]
    return [v / 32768 for v in ints]


def write_wav(path, channels):
    """Writes one or two equally long float tracks as 16-bit PCM at RATE, clipping at full scale."""
    frames = bytearray()
    for samples in zip(*channels):
        for v in samples:
            frames += struct.pack("<h", max(-32767, min(32767, round(v * 32767))))
    with wave.open(path, "wb") as f:
        f.setnchannels(len(channels))
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(bytes(frames))


def speech(text, voice, speed, pitch, effects=()):
    """espeak-ng speaking text, resampled to RATE, filtered by sox effects, as float samples."""
    with tempfile.TemporaryDirectory() as tmp:
        raw, out = os.path.join(tmp, "raw.wav"), os.path.join(tmp, "out.wav")
        run("espeak-ng", "-v", voice, "-s", str(speed), "-p", str(pitch), "-w", raw, text)
        run("sox", "-R", "-D", raw, "-r", str(RATE), "-c", "1", "-b", "16", out, *effects)
        return read_wav(out)


def sox_effects(samples, effects):
    """Runs mono float samples through sox effects (reverb, filters) and back."""
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.wav"), os.path.join(tmp, "out.wav")
        write_wav(src, [samples])
        run("sox", "-R", "-D", src, "-b", "16", dst, *effects)
        return read_wav(dst)


def normalize(channels, peak=0.89):
    top = max(max(abs(v) for v in ch) for ch in channels) or 1.0
    return [[v * peak / top for v in ch] for ch in channels]
