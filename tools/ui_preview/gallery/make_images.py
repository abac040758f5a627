#!/usr/bin/env python3
"""Draws the gallery's images into this folder: python3 make_images.py

Each pixel is the average of 4x4 samples of a shape function, so edges are
anti-aliased; sprite strips stack their frames from top to bottom.
"""
import math
import os
import struct
import zlib

SAMPLES = 4


def write_png(name, width, height, pixel):
    """pixel(x, y) gives (r, g, b, a) in 0..1 at a sample point."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            total = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = pixel(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES)
                    total = [total[0] + r * a, total[1] + g * a, total[2] + b * a, total[3] + a]
            alpha = total[3] / SAMPLES**2
            colour = [c / total[3] if total[3] else 0.0 for c in total[:3]]
            rows += bytes(round(255 * v) for v in colour + [alpha])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), name), "wb") as out:
        out.write(png + chunk(b"IEND", b""))


def rgb(hex_colour, alpha=1.0):
    return tuple(((hex_colour >> s) & 0xFF) / 255 for s in (16, 8, 0)) + (alpha,)


CLEAR = (0.0, 0.0, 0.0, 0.0)


def in_rounded_rect(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return left <= x <= right and top <= y <= bottom and (x - cx) ** 2 + (y - cy) ** 2 <= radius**2


def strip(frames, height, draw):
    """A pixel function over frames stacked vertically; draw(frame, x, y) in one frame."""
    return lambda x, y: draw(min(int(y // height), frames - 1), x, y % height)


def thumb(x, y):
    if not in_rounded_rect(x, y, 1, 1, 27, 13, 3):
        return CLEAR
    return rgb(0x202428) if abs(y - 7) < 1 else rgb(0xd8dce0)


def fader_track(x, y):
    if in_rounded_rect(x, y, 11, 4, 17, 96, 3):
        return rgb(0x101418)
    if (x < 6 or x > 22) and int(y) % 13 == 4 and 4 <= y <= 96:
        return rgb(0x8090a0)
    return CLEAR


DIAL_FRAMES, DIAL_SIZE = 21, 48


def dial(frame, x, y):
    dx, dy = x - DIAL_SIZE / 2, y - DIAL_SIZE / 2
    distance = math.hypot(dx, dy)
    # Clockwise from straight down-left (-135 degrees from the top) to down-right.
    turn = -135 + 270 * frame / (DIAL_FRAMES - 1)
    angle = math.degrees(math.atan2(dx, -dy))
    if 19 <= distance <= 23 and -135 <= angle <= 135:
        return rgb(0xf0a030) if angle <= turn else rgb(0x303840)
    if distance <= 16:
        px, py = math.sin(math.radians(turn)), -math.cos(math.radians(turn))
        along = dx * px + dy * py
        if 4 <= along <= 14 and abs(dx * py - dy * px) <= 1.5:
            return rgb(0xf4f0e8)
        return rgb(0x4a5460) if distance <= 15 else rgb(0x202428)
    return CLEAR


TOGGLE_WIDTH, TOGGLE_HEIGHT = 44, 24


def toggle(frame, x, y):
    on = frame == 1
    knob_x = 33 if on else 11
    if math.hypot(x - knob_x, y - 12) <= 8:
        return rgb(0xf4f0e8)
    if in_rounded_rect(x, y, 1, 1, 43, 23, 11):
        return rgb(0x40a060) if on else rgb(0x5a6470)
    return CLEAR


BUTTON_WIDTH, BUTTON_HEIGHT = 88, 28
# off, on, off pressed, on pressed, off under the mouse, on under the mouse
BUTTON_COLOURS = (0x505A66, 0x3C78C8, 0x3A424C, 0x2A5898, 0x66727E, 0x5090E0)


def button(frame, x, y):
    if in_rounded_rect(x, y, 1, 1, 87, 27, 5):
        return rgb(0xe0e4e8 if y < 2 else BUTTON_COLOURS[frame])
    return CLEAR


SPRITE_FRAMES, SPRITE_SIZE = 4, 36


def sprite(frame, x, y):
    dx, dy = x - 18, y - 18
    shapes = (
        (math.hypot(dx, dy) <= 14, 0xE05050),
        (abs(dx) <= 12 and abs(dy) <= 12, 0x50C050),
        (dy <= 12 and abs(dx) * 2 <= dy + 14, 0x5080E0),
        (abs(dx) + abs(dy) <= 15, 0xE0C040),
    )
    inside, colour = shapes[frame]
    return rgb(colour) if inside else CLEAR


def background(x, y):
    stripe = int((x + y) // 8) % 2
    fade = y / 32
    base = (0.20 + 0.25 * fade, 0.30, 0.45 - 0.2 * fade)
    return tuple(c * (1.25 if stripe else 1.0) for c in base) + (1.0,)


write_png("thumb.png", 28, 14, thumb)
write_png("fader_track.png", 28, 100, fader_track)
write_png("dial_strip.png", DIAL_SIZE, DIAL_SIZE * DIAL_FRAMES, strip(DIAL_FRAMES, DIAL_SIZE, dial))
write_png("toggle_strip.png", TOGGLE_WIDTH, TOGGLE_HEIGHT * 2, strip(2, TOGGLE_HEIGHT, toggle))
write_png("button_strip.png", BUTTON_WIDTH, BUTTON_HEIGHT * 6, strip(6, BUTTON_HEIGHT, button))
write_png("sprite_strip.png", SPRITE_SIZE, SPRITE_SIZE * SPRITE_FRAMES, strip(SPRITE_FRAMES, SPRITE_SIZE, sprite))
write_png("background.png", 32, 32, background)
