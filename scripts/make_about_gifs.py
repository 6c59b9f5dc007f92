#!/usr/bin/env python3
"""Draws the two animated pictures of the about window (data/about1.gif, data/about2.gif).

Plain Python, no imaging library: a 5x7 pixel font, a few shapes and a GIF89a writer with its
own LZW coder. Run it from the source root; the output is committed.
"""
import math
import struct
import sys

FONT = {
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'V': ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'I': ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    'X': ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    ' ': ["00000"] * 7,
}

# Palette: 0 grey background, 1 black, 2 white, 3..15 a blue-to-gold ramp.
PALETTE = [(128, 128, 128), (0, 0, 0), (255, 255, 255)]
for i in range(13):
    t = i / 12
    PALETTE.append((int(40 + 200 * t), int(70 + 130 * t), int(200 - 170 * t)))
PALETTE += [(0, 0, 0)] * (16 - len(PALETTE))


def lzw(pixels, min_code_size):
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bits = 0
    nbits = 0

    def emit(code, size):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    table = {bytes([i]): i for i in range(clear)}
    next_code = end + 1
    size = min_code_size + 1
    emit(clear, size)
    current = b""
    for p in pixels:
        candidate = current + bytes([p])
        if candidate in table:
            current = candidate
            continue
        emit(table[current], size)
        if next_code < 4096:
            table[candidate] = next_code
            if next_code == (1 << size) and size < 12:
                size += 1
            next_code += 1
        else:
            emit(clear, size)
            table = {bytes([i]): i for i in range(clear)}
            next_code = end + 1
            size = min_code_size + 1
        current = bytes([p])
    if current:
        emit(table[current], size)
    emit(end, size)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def write_gif(path, width, height, frames, delay_cs):
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", width, height, 0xF3, 0, 0)  # global table of 16 colours
    for r, g, b in PALETTE:
        out += bytes([r, g, b])
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop forever
    for frame in frames:
        out += b"\x21\xF9\x04" + struct.pack("<BHBB", 0x04, delay_cs, 0, 0)
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        out.append(4)
        out += blocks(lzw(frame, 4))
    out += b"\x3B"
    with open(path, "wb") as f:
        f.write(out)


def text(canvas, width, s, x0, y0, scale, colour_of):
    x = x0
    for ch in s:
        glyph = FONT[ch]
        for gy, row in enumerate(glyph):
            for gx, bit in enumerate(row):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            px, py = x + gx * scale + dx, y0 + gy * scale + dy
                            canvas[py * width + px] = colour_of(px, py)
        x += 6 * scale


def title_frames(width=197, height=64, count=12):
    frames = []
    for n in range(count):
        canvas = bytearray(width * height)
        # A light sweeping across the letters.
        centre = (n / count) * (width + 60) - 30

        def colour(px, py):
            d = abs(px - centre)
            return 3 + max(0, 12 - int(d / 6))

        text(canvas, width, "TAVRIX", 9, 11, 6, colour)
        for x in range(width):
            canvas[(height - 4) * width + x] = 3 + (x + n * 8) // 8 % 13
        frames.append(bytes(canvas))
    return frames


def wave_frames(width=267, height=67, count=10):
    frames = []
    for n in range(count):
        canvas = bytearray(width * height)
        phase = 2 * math.pi * n / count
        for x in range(width):
            for k, amp in enumerate((18, 11)):
                y = int(height / 2 + amp * math.sin(x / (22 + 9 * k) * 2 * math.pi + phase * (k + 1)))
                for t in range(2):
                    yy = min(height - 1, max(0, y + t))
                    canvas[yy * width + x] = 1 if k else 3 + (x * 12 // width)
        # A small frame counter in the corner tells the frames apart.
        for i in range(n + 1):
            canvas[2 * width + 2 + 3 * i] = 2
        frames.append(bytes(canvas))
    return frames


if __name__ == "__main__":
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    write_gif(f"{root}/data/about1.gif", 197, 64, title_frames(), 10)
    write_gif(f"{root}/data/about2.gif", 267, 67, wave_frames(), 12)
