#!/usr/bin/python3
"""Builds the AM band: for every clip of the clip table an MP4, its still, and a poster per
episode.

A clip is the quote spoken by espeak-ng after a tuning whistle, over a moving picture: the
quote in Futura PT, the voice's waveform, and the needle of an AM scale that swings onto the
episode's frequency. H.264 and AAC with the index at the front of the file.
"""

import json
import os
import shutil
import subprocess
import tempfile

from audio import RATE, chime, fade_out, mix_into, normalize, speech, tuning_whistle, write_wav
from common import BRAND_RED, DARK_RED, HERE, WWW, clip_list, rng, run
from drawing import WHITE, Wordmark, dial, face, render_png, svg

AM_DIR = os.path.join(WWW, "am")
W, H, FPS = 720, 540, 25
SCALE = (530, 1610, 60, 660)  # kHz at the left and right ends, their x positions
SCALE_TOP = 436
VOICES = {"a1": "de+m3", "a2": "de+f2", "a3": "de+m1", "a4": "de+f4"}
# The interval signal that follows a clip's quote where the list asks for one.
SIGNAL = ["G4", "C5", "E5", "C5", "G4", "E5", "D5", "C5"]
SPEECH_AT = 0.5
CHARS_PER_LINE = 16

# Encoder settings fixed for reruns: one thread count and no version strings in the files.
VIDEO = ["-c:v", "libx264", "-preset", "slower", "-crf", "27", "-tune", "animation",
         "-profile:v", "main", "-pix_fmt", "yuv420p", "-g", "125", "-threads", "2"]
AUDIO = ["-c:a", "aac", "-b:a", "40k", "-ac", "1", "-ar", "44100"]
EXACT = ["-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact",
         "-map_metadata", "-1", "-map_chapters", "-1"]


def clip_table():
    out = run("node", os.path.join(HERE, "clip-table.js"), "--json")
    return json.loads(out)


def scale_x(khz):
    lo, hi, x0, x1 = SCALE
    return x0 + (khz - lo) * (x1 - x0) / (hi - lo)


def am_scale():
    """The dial strip along the bottom: ticks every 10 kHz, figures every 100 kHz."""
    parts = [f'<rect x="0" y="{SCALE_TOP - 20}" width="{W}" height="{H - SCALE_TOP + 20}" '
             f'fill="{DARK_RED}" fill-opacity="0.82"/>']
    for khz in range(530, 1611, 10):
        x = scale_x(khz)
        long_tick = khz % 50 == 0
        parts.append(f'<rect x="{x - 1:.1f}" y="{SCALE_TOP}" width="2" '
                     f'height="{22 if long_tick else 11}" fill="{WHITE}" '
                     f'fill-opacity="{0.9 if long_tick else 0.5}"/>')
    for khz in range(600, 1601, 100):
        figure = Wordmark(str(khz // 10), "Medium")
        x = scale_x(khz) - figure.scaled_width(16) / 2
        parts.append(f'<path fill="{WHITE}" fill-opacity="0.85" '
                     f'd="{figure.path(16, x, SCALE_TOP + 48, 1)}"/>')
    unit = Wordmark("kHz × 10", "Book")
    parts.append(f'<path fill="{WHITE}" fill-opacity="0.5" '
                 f'd="{unit.path(11, W - 24 - unit.scaled_width(11), SCALE_TOP + 78, 1)}"/>')
    return "".join(parts)


def ground(width, height):
    return ('<defs><radialGradient id="g" cx="50%" cy="38%" r="75%">'
            f'<stop offset="0" stop-color="{BRAND_RED}"/><stop offset="1" stop-color="#5c0c14"/>'
            f'</radialGradient></defs><rect width="{width}" height="{height}" fill="url(#g)"/>')


def header(name, khz):
    station = Wordmark("ZENTROVA AM", "Heavy", tracking=0.08)
    right = Wordmark(f"{name} · {khz} kHz", "Medium", tracking=0.04)
    return (f'<path fill="{WHITE}" d="{station.path(18, 28, 46, 1)}"/>'
            f'<path fill="{WHITE}" fill-opacity="0.8" '
            f'd="{right.path(16, W - 28 - right.scaled_width(16), 45, 1)}"/>'
            f'<rect x="28" y="62" width="{W - 56}" height="2" fill="{WHITE}" fill-opacity="0.3"/>')


def background(name, khz):
    return render_png(svg(W, H, ground(W, H) + header(name, khz) + am_scale()), W, H)


def poster(name, khz):
    """The episode picture, 360 x 270: the dial, the episode's name and frequency."""
    w, h = 360, 270
    title = Wordmark(name, "Heavy", tracking=0.02)
    cap = min(40.0, (w - 176 - 18) / title.width * title.cap)
    band = Wordmark(f"AM {khz} kHz", "Demi", tracking=0.1)
    station = Wordmark("ZENTROVA", "Heavy", tracking=0.16)
    body = (ground(w, h) + dial(92, 135, 62)
            + f'<path fill="{WHITE}" d="{station.path(12, 178, 88, 1)}"/>'
            + f'<path fill="{WHITE}" d="{title.path(cap, 176, 135 + cap / 2, 1)}"/>'
            + f'<path fill="{WHITE}" fill-opacity="0.8" d="{band.path(13, 178, 182, 1)}"/>')
    return render_png(svg(w, h, body), w, h)


def wrap(text, width=CHARS_PER_LINE):
    lines, line = [], ""
    for word in text.split():
        if line and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = word
        else:
            line = f"{line} {word}".strip()
    return lines + [line]


def soundtrack(quote, dir_, code, signal):
    """The clip's sound as mono samples, and the second at which the speech ends."""
    r = rng("clip", code)
    voice = speech(quote, VOICES[dir_], r.randint(138, 162), r.randint(35, 60),
                   ("highpass", "160", "lowpass", "4200", "norm", "-2"))
    track = tuning_whistle(r)
    mix_into(track, voice, SPEECH_AT)
    spoken = SPEECH_AT + len(voice) / RATE
    end = spoken + r.uniform(0.9, 2.4)
    if signal:
        melody = fade_out(chime(SIGNAL * 4, 0.42)[:round(signal * RATE)], 1.5)
        mix_into(track, melody, spoken + 0.6, gain=0.6)
        end = spoken + 0.6 + signal
    track.extend([0.0] * (round(end * RATE) - len(track)))
    return normalize([track[:round(end * RATE)]], peak=0.8)[0], spoken


def filter_graph(tmp, line, code, khz, spoken):
    """The picture: waveform, needle and the quote's lines fading in over the background."""
    r = rng("needle", code)
    target = scale_x(khz) - 2
    swing = r.choice([-1, 1]) * r.uniform(120, 220)
    lines = wrap(line)
    size = 60 if len(lines) < 3 else 52
    top = 220 - len(lines) * size * 0.62
    graph = [
        "[1:a]asplit[snd][vis]",
        f"[vis]showwaves=s=600x70:mode=cline:rate={FPS}:colors=white,"
        "format=rgba,colorchannelmixer=aa=0.45[wave]",
        "[0:v][wave]overlay=x=60:y=330[v0]",
        f"[v0][2:v]overlay=x='{target:.1f}+{swing:.1f}*exp(-t/0.7)*cos(5.3*t)':"
        f"y={SCALE_TOP - 14}:eval=frame[v1]",
    ]
    fade = f"alpha='min(1,max(0,(t-{SPEECH_AT - 0.2:.2f})/0.4))'"
    for i, text in enumerate(lines):
        path = os.path.join(tmp, f"line{i}.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        graph.append(f"[v{i + 1}]drawtext=fontfile={face('Demi')}:textfile={path}:"
                     f"expansion=none:fontsize={size}:fontcolor=white:"
                     f"x=(w-text_w)/2:y={top + i * size * 1.22:.0f}:{fade}[v{i + 2}]")
    graph.append(f"[v{len(lines) + 1}]format=yuv420p[out]")
    script = os.path.join(tmp, "graph.txt")
    with open(script, "w", encoding="utf-8") as f:
        f.write(";\n".join(graph))
    return script, min(spoken, SPEECH_AT + 1.2)


def make_clip(tmp, folder, episode, code, line, signal):
    quote = line[1:-1]
    samples, spoken = soundtrack(quote, episode["dir"], code, signal)
    wav = os.path.join(tmp, f"{code}.wav")
    write_wav(wav, [samples])
    seconds = len(samples) / RATE
    bg = os.path.join(tmp, "background.png")
    script, still_at = filter_graph(tmp, line, code, episode["khz"], spoken)
    mp4 = os.path.join(folder, f"{code}.mp4")
    run("ffmpeg", "-nostdin", "-y", "-loglevel", "error",
        "-loop", "1", "-framerate", str(FPS), "-t", f"{seconds:.3f}", "-i", bg,
        "-i", wav,
        "-f", "lavfi", "-i", f"color=c=0xffd23b:s=4x58:r={FPS}:d={seconds:.3f}",
        "-filter_complex_script", script, "-map", "[out]", "-map", "[snd]",
        *VIDEO, *AUDIO, "-t", f"{seconds:.3f}", "-movflags", "+faststart", *EXACT, mp4)
    run("ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", mp4, "-ss", f"{still_at:.2f}",
        "-frames:v", "1", "-vf", "crop=540:540,scale=200:200:flags=lanczos",
        "-q:v", "3", *EXACT, os.path.join(folder, f"{code}.jpg"))
    return os.path.getsize(mp4), seconds


def png_to_jpeg(png, path):
    subprocess.run(["ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "png_pipe",
                    "-i", "-", "-q:v", "3", "-pix_fmt", "yuvj420p", *EXACT, path],
                   input=png, check=True)


def main():
    episodes = clip_list()["episodes"]
    table = clip_table()
    shutil.rmtree(AM_DIR, ignore_errors=True)
    total = 0
    for episode in episodes:
        folder = os.path.join(AM_DIR, episode["dir"])
        os.makedirs(folder)
        png_to_jpeg(poster(episode["name"], episode["khz"]), os.path.join(folder, "poster.jpg"))
        with tempfile.TemporaryDirectory() as tmp:
            with open(os.path.join(tmp, "background.png"), "wb") as f:
                f.write(background(episode["name"], episode["khz"]))
            for (code, line), clip in zip(table[episode["dir"]], episode["clips"]):
                size, seconds = make_clip(tmp, folder, episode, code, line, clip.get("signal"))
                total += size
                print(f"clips: am/{episode['dir']}/{code}.mp4 {seconds:.2f} s, {size} bytes")
    print(f"clips: {total} bytes of video in all")


if __name__ == "__main__":
    main()
