"""Short sounds of our own, synthesised at 44.1 kHz mono and written in the format their
names say: a ".wav" name gets RIFF WAVE (PCM 16-bit), a ".mp3" name an MPEG-1 Layer III file
encoded by LAME (Debian package lame), a ".ogg" name Ogg Vorbis encoded by oggenc (package
vorbis-tools). The encoders give the same bytes for the same samples, so a second run of the
generator writes the same files."""

import math
import os
import random
import struct
import subprocess
import tempfile

RATE = 44100


def wave_bytes(samples):
    """samples: floats in -1..1 -> RIFF WAVE bytes (mono, 16-bit)."""
    pcm = b"".join(struct.pack("<h", max(-32767, min(32767, int(round(s * 32767))))) for s in samples)
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(pcm)) + pcm
    return b"RIFF" + struct.pack("<I", len(body)) + body


MP3_BITRATE = 96  # kbit/s, mono


def encoded(path, samples):
    """The bytes of the sound file named path, in the format its extension names."""
    wav = wave_bytes(samples)
    ext = os.path.splitext(path)[1].lower()
    if ext == ".wav":
        return wav
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.wav"), os.path.join(tmp, "out" + ext)
        with open(src, "wb") as f:
            f.write(wav)
        if ext == ".mp3":
            cmd = ["lame", "--silent", "-b", str(MP3_BITRATE), "-m", "m", src, dst]
        elif ext == ".ogg":
            cmd = ["oggenc", "--quiet", "--serial", "1", "-q", "4", "-o", dst, src]
        else:
            raise ValueError("no encoder for %s" % path)
        subprocess.run(cmd, check=True)
        with open(dst, "rb") as f:
            return f.read()


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def mix(dst, src, at):
    start = int(at * RATE)
    if len(dst) < start + len(src):
        dst.extend([0.0] * (start + len(src) - len(dst)))
    for i, v in enumerate(src):
        dst[start + i] += v


def bell(freq, seconds, gain=0.5, decay=6.0, harmonics=((1, 1.0), (2, 0.35), (3, 0.12))):
    n = int(RATE * seconds)
    out = []
    for i in range(n):
        t = i / RATE
        env = math.exp(-decay * t) * min(1.0, t / 0.004)
        v = sum(a * math.sin(2 * math.pi * freq * h * t) for h, a in harmonics)
        out.append(gain * env * v)
    return out


def sweep(f0, f1, seconds, gain=0.4):
    n = int(RATE * seconds)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / n
        f = f0 + (f1 - f0) * t
        phase += 2 * math.pi * f / RATE
        env = math.sin(math.pi * t) ** 1.5
        out.append(gain * env * math.sin(phase))
    return out


def note(name):
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semis = names[name[0]] + (int(name[1:]) - 4) * 12
    return 440.0 * 2 ** (semis / 12)


def click():
    rnd = random.Random(7)
    n = int(RATE * 0.05)
    out = []
    for i in range(n):
        t = i / RATE
        env = math.exp(-90 * t)
        out.append(0.5 * env * (0.7 * math.sin(2 * math.pi * 1400 * t) + 0.3 * rnd.uniform(-1, 1)))
    return out


def link_letter():
    return sweep(620, 980, 0.09, 0.45)


def found_word():
    out = silence(0.6)
    for k, nm in enumerate(("C6", "E6", "G6")):
        mix(out, bell(note(nm), 0.45, 0.32, decay=7), k * 0.08)
    return out


def praise_word():
    out = silence(0.9)
    for k, nm in enumerate(("G5", "C6", "E6", "G6", "C7")):
        mix(out, bell(note(nm), 0.4, 0.25, decay=8), k * 0.07)
    return out


def hide_word():
    rnd = random.Random(11)
    n = int(RATE * 0.35)
    out = []
    low = 0.0
    for i in range(n):
        t = i / n
        a = 0.05 + 0.4 * t
        low += a * (rnd.uniform(-1, 1) - low)
        out.append(0.5 * math.sin(math.pi * t) * low)
    mix(out, bell(note("A6"), 0.3, 0.3, decay=10), 0.3)
    return out


def add_coin():
    out = silence(0.4)
    harm = ((1, 1.0), (2.76, 0.3), (5.4, 0.1))
    mix(out, bell(note("B5"), 0.12, 0.3, decay=14, harmonics=harm), 0.0)
    mix(out, bell(note("E6"), 0.35, 0.33, decay=9, harmonics=harm), 0.07)
    return out


def music():
    """A gentle marimba loop: C, A minor, F, G; 8 beats at 90 beats a minute."""
    beat = 60.0 / 90
    total = int(RATE * beat * 8)
    out = [0.0] * total
    chords = [("C3", ["E5", "G5"]), ("A2", ["C5", "E5"]), ("F2", ["A4", "C5"]), ("G2", ["B4", "D5"])]
    melody = ["E5", "G5", "A5", "G5", "F5", "E5", "D5", "G5"]
    parts = []
    for i, (bass, pad) in enumerate(chords):
        parts.append((i * 2 * beat, bell(note(bass), 2 * beat, 0.22, decay=1.6)))
        for k, nm in enumerate(pad):
            parts.append((i * 2 * beat + beat * (0.5 + k), bell(note(nm), beat * 1.2, 0.08, decay=3.5)))
    for k, nm in enumerate(melody):
        parts.append((k * beat, bell(note(nm), beat * 1.5, 0.16, decay=3.0)))
    # Tails that run past the end wrap to the start, so the loop has no seam.
    for at, snd in parts:
        start = int(at * RATE)
        for i, v in enumerate(snd):
            out[(start + i) % total] += v
    peak = max(abs(v) for v in out)
    return [0.6 * v / peak for v in out]


SOUNDS = {
    "Audio/backgroundMusic.mp3": music,
    "Audio/btnClick.wav": click,
    "Audio/linkLetterSound.mp3": link_letter,
    "Audio/foundLetterSound.mp3": found_word,
    "Audio/particleWordSound.mp3": praise_word,
    "Audio/hideWordSound.mp3": hide_word,
    "Audio/addCoinSound.mp3": add_coin,
}
