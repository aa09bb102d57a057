#!/usr/bin/env python3
"""Regenerates the main window's three clips (16-bit mono PCM, 22,050 Hz).

ENC_004.wav  4 ms tick: the pointer enters a button
ENC_002.wav  97 ms blip: the main menu opens
ENC_003.wav  335 ms falling chime: the Min button hides the window
"""
import math
import struct
import wave

RATE = 22050


def write(name, samples):
    with wave.open(name, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b''.join(struct.pack('<h', max(-32767, min(32767, int(s)))) for s in samples))


def tone(ms, parts, amp):
    n = round(RATE * ms / 1000)
    out = []
    for i in range(n):
        t = i / RATE
        env = min(1.0, i / (RATE * 0.002 + 1)) * min(1.0, (n - i) / (n * 0.35))
        out.append(amp * env * sum(a * math.sin(2 * math.pi * f * t) for f, a in parts))
    return out


def tick():
    n = round(RATE * 0.004)
    return [9000 * math.sin(2 * math.pi * 2600 * i / RATE) * (1 - i / n) for i in range(n)]


def chime():
    n = round(RATE * 0.335)
    half = n // 2
    out = []
    for i in range(n):
        f = 1046.5 if i < half else 784.0
        local = i if i < half else i - half
        span = half if i < half else n - half
        env = min(1.0, local / 40) * math.exp(-3.0 * local / span)
        out.append(10000 * env * (0.8 * math.sin(2 * math.pi * f * i / RATE)
                                  + 0.2 * math.sin(4 * math.pi * f * i / RATE)))
    return out


if __name__ == '__main__':
    write('ENC_004.wav', tick())
    write('ENC_002.wav', tone(97, [(880, 0.7), (1320, 0.3)], 9000))
    write('ENC_003.wav', chime())
