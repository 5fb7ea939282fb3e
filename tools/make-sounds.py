#!/usr/bin/env python3
"""Writes the application's own sounds (resources/) and the simulated desktop's
system sounds (src/sim/system/Library/Sounds/): short synthesised tones,
16-bit mono at 22050 Hz. Run it again only to change the sounds."""
import aifc
import math
import os
import struct
import wave

RATE = 22050
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")


def envelope(i, n, attack=0.01, release=0.08):
    t = i / RATE
    total = n / RATE
    a = min(1.0, t / attack) if attack > 0 else 1.0
    r = min(1.0, (total - t) / release) if release > 0 else 1.0
    return max(0.0, min(a, r))


def sweep(seconds, f0, f1, volume=0.5):
    n = int(seconds * RATE)
    phase, out = 0.0, []
    for i in range(n):
        f = f0 + (f1 - f0) * i / n
        phase += 2 * math.pi * f / RATE
        out.append(volume * envelope(i, n) * math.sin(phase))
    return out


def pop(seconds, f, volume=0.6):
    n = int(seconds * RATE)
    return [volume * math.exp(-i / (0.15 * n)) * math.sin(2 * math.pi * f * i / RATE) for i in range(n)]


def shimmer(seconds, rising, volume=0.35):
    n = int(seconds * RATE)
    out = []
    for i in range(n):
        level = i / n if rising else 1 - i / n
        s = sum(math.sin(2 * math.pi * f * i / RATE) for f in (880, 1320, 1760, 2640)) / 4
        out.append(volume * level * envelope(i, n, 0.005, 0.02) * s)
    return out


def ping(seconds, f, volume=0.6):
    n = int(seconds * RATE)
    return [volume * math.exp(-3 * i / n) * math.sin(2 * math.pi * f * i / RATE) for i in range(n)]


def frames(samples, big_endian):
    fmt = ">h" if big_endian else "<h"
    return b"".join(struct.pack(fmt, int(max(-1.0, min(1.0, s)) * 32767)) for s in samples)


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames(samples, False))


def write_aiff(path, samples):
    with aifc.open(path, "wb") as w:
        w.aiff()
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames(samples, True))


def main():
    system = os.path.join(ROOT, "..", "src", "sim", "system", "Library", "Sounds")
    os.makedirs(system, exist_ok=True)
    write_wav(os.path.join(ROOT, "TK Roll Up.wav"), sweep(0.25, 300, 900))
    write_wav(os.path.join(ROOT, "TK Roll Down.wav"), sweep(0.25, 900, 300))
    write_aiff(os.path.join(ROOT, "TK Pop.aiff"), pop(0.12, 900))
    write_aiff(os.path.join(ROOT, "TK Pop2.aiff"), pop(0.12, 650))
    write_aiff(os.path.join(ROOT, "TK Magical Fade Out.aiff"), shimmer(0.5, False))
    write_aiff(os.path.join(ROOT, "TK Magical Fade In.aiff"), shimmer(0.5, True))
    write_aiff(os.path.join(system, "Submarine.aiff"), ping(0.6, 220))


if __name__ == "__main__":
    main()
