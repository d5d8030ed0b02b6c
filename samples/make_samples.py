#!/usr/bin/env python3
"""Renders the sample TGA files that ship in the program's "Samples" folder.

Pure Python, no dependencies: each picture is drawn pixel by pixel and written as TGA bytes
directly, so that every kind below comes out exactly as intended:

    sunset-over-sea.tga          true colour 24-bit, uncompressed, bottom-left origin
    meadow-cottage-rle.tga       true colour 24-bit, run-length encoded, bottom-left origin, image id
    glass-orb-alpha.tga          true colour 32-bit with 8 alpha bits, uncompressed, top-left origin
    crescent-moon-grey-rle.tga   greyscale 8-bit, run-length encoded, bottom-left origin
    hello-banner-palette.tga     colour-mapped 8-bit with a 24-bit palette, top-left origin

TGA facts used here: an 18-byte little-endian header (id length, colour-map type, image type,
colour-map first index, length and entry bits, x and y origin, width, height, bits per pixel,
descriptor), then the image id, the colour map, and the pixels. Colours are stored blue, green,
red (then alpha). Descriptor bits 0-3 count the alpha bits and bit 5 puts row 0 at the top. A
run-length packet starts with a byte whose bit 7 marks a run and whose low 7 bits hold the count
less one; packets here never cross a row.

Usage: make_samples.py [output folder]   (default: this script's folder)
"""

import math
import os
import struct
import sys

TOP_LEFT = 0x20


def clamp(value):
    return max(0, min(255, int(round(value))))


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def smoothstep(edge0, edge1, x):
    t = max(0.0, min(1.0, (x - edge0) / (edge1 - edge0)))
    return t * t * (3 - 2 * t)


# ---------------------------------------------------------------------------------------------
# Writing


def header(image_type, width, height, bits, descriptor, image_id=b"", colour_map=None):
    map_type, map_length, map_bits = (0, 0, 0) if colour_map is None else (1, len(colour_map), 24)
    return struct.pack("<BBBHHBHHHHBB", len(image_id), map_type, image_type, 0, map_length, map_bits,
                       0, 0, width, height, bits, descriptor) + image_id


def rle_row(pixels):
    """Encodes one row of pixel byte strings as run and raw packets of at most 128 pixels."""
    out = bytearray()
    i = 0
    while i < len(pixels):
        run = 1
        while i + run < len(pixels) and run < 128 and pixels[i + run] == pixels[i]:
            run += 1
        if run > 1:
            out.append(0x80 | (run - 1))
            out += pixels[i]
            i += run
            continue
        start = i
        while i < len(pixels) and i - start < 128:
            if i + 1 < len(pixels) and pixels[i + 1] == pixels[i]:
                break
            i += 1
        out.append(i - start - 1)
        for pixel in pixels[start:i]:
            out += pixel
    return bytes(out)


def write_tga(path, rows, image_type, bits, top_left, image_id=b"", colour_map=None, alpha_bits=0):
    """rows: the picture top row first, each a list of pixel byte strings in file order."""
    height, width = len(rows), len(rows[0])
    stored = rows if top_left else list(reversed(rows))
    descriptor = alpha_bits | (TOP_LEFT if top_left else 0)
    data = bytearray(header(image_type, width, height, bits, descriptor, image_id, colour_map))
    if colour_map is not None:
        for red, green, blue in colour_map:
            data += bytes((blue, green, red))
    run_length = image_type in (9, 10, 11)
    for row in stored:
        data += rle_row(row) if run_length else b"".join(row)
    with open(path, "wb") as out:
        out.write(data)


def bgr(colour):
    red, green, blue = colour
    return bytes((clamp(blue), clamp(green), clamp(red)))


def bgra(colour, alpha):
    return bgr(colour) + bytes((clamp(alpha),))


# ---------------------------------------------------------------------------------------------
# Pictures


def sunset(width=256, height=160):
    horizon = 100
    sun_x, sun_y, sun_r = 170, 90, 20
    top, middle, low = (24, 28, 78), (196, 78, 96), (255, 184, 84)
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            if y < horizon:
                t = y / horizon
                colour = mix(top, middle, t / 0.6) if t < 0.6 else mix(middle, low, (t - 0.6) / 0.4)
                distance = math.hypot(x - sun_x, y - sun_y)
                glow = math.exp(-max(0.0, distance - sun_r) / 26.0)
                colour = mix(colour, (255, 214, 150), 0.55 * glow)
                if distance < sun_r:
                    colour = mix((255, 244, 200), colour, smoothstep(sun_r - 2, sun_r, distance))
                hills = horizon - 22 * math.exp(-((x - 48) / 38.0) ** 2) - 13 * math.exp(-((x - 112) / 26.0) ** 2)
                if y > hills:
                    colour = mix(colour, (44, 22, 52), 0.92)
            else:
                depth = (y - horizon) / (height - horizon)
                colour = mix((70, 52, 104), (14, 18, 46), depth)
                spread = 10 + 50 * depth
                wave = math.sin(y * 1.3 + math.sin(x * 0.11) * 2.0)
                if abs(x - sun_x) < spread and wave > 0.35 - 0.6 * (1 - abs(x - sun_x) / spread):
                    colour = mix(colour, (255, 206, 130), 0.75 * (1 - depth * 0.6))
            row.append(bgr(colour))
        rows.append(row)
    return rows


def meadow(width=320, height=200):
    sky_bands = [(92, 156, 226), (112, 172, 232), (136, 188, 238), (164, 206, 242)]

    def in_cloud(x, y):
        puffs = [(60, 40, 16), (80, 34, 20), (102, 42, 14), (210, 56, 12), (226, 50, 16), (244, 58, 11)]
        return any((x - cx) ** 2 + (y - cy) ** 2 < r * r for cx, cy, r in puffs)

    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            colour = sky_bands[min(3, y * 4 // 120)]
            if (x - 282) ** 2 + (y - 30) ** 2 < 17 ** 2:
                colour = (255, 222, 90)
            if in_cloud(x, y):
                colour = (250, 250, 252)
            if y > 118 - 18 * math.sin(x / 55.0 + 0.8):
                colour = (126, 184, 92)
            if y > 150 - 10 * math.sin(x / 40.0 + 2.0):
                colour = (78, 146, 64)
            # The cottage: walls, roof, door and window.
            if 120 <= x < 196 and 112 <= y < 160:
                colour = (242, 228, 196)
            if y < 112 and y >= 80 and abs(x - 158) < (y - 80) * 1.35 + 2:
                colour = (178, 52, 44)
            if 150 <= x < 166 and 132 <= y < 160:
                colour = (110, 70, 40)
            if 128 <= x < 144 and 122 <= y < 138:
                colour = (120, 176, 222) if (x - 128) % 8 and (y - 122) % 8 else (242, 228, 196)
            # The tree: trunk and crown.
            if 238 <= x < 248 and 120 <= y < 162:
                colour = (104, 70, 42)
            if (x - 243) ** 2 + (y - 108) ** 2 < 24 ** 2:
                colour = (52, 118, 52) if (x + y) // 9 % 3 else (64, 134, 60)
            # Flowers in the near grass.
            if y > 165 and (x * 7 + y * 13) % 97 == 0:
                colour = (244, 236, 110)
            row.append(bgr(colour))
        rows.append(row)
    return rows


def glass_orb(size=128):
    cx, cy, radius = 64.0, 56.0, 46.0
    light = (-0.45, -0.6, 0.66)
    norm = math.sqrt(sum(c * c for c in light))
    light = tuple(c / norm for c in light)
    base = (40, 150, 196)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = (x + 0.5 - cx) / radius, (y + 0.5 - cy) / radius
            d2 = dx * dx + dy * dy
            # Soft shadow on the ground below the orb.
            sx, sy = (x + 0.5 - cx) / 44.0, (y + 0.5 - 110.0) / 9.0
            shadow = max(0.0, 1.0 - (sx * sx + sy * sy)) ** 1.5 * 150
            colour, alpha = (0, 0, 0), shadow
            if d2 < 1.0:
                dz = math.sqrt(1.0 - d2)
                lambert = max(0.0, dx * light[0] + dy * light[1] + dz * light[2])
                reflect_z = 2 * lambert * dz - light[2]
                specular = max(0.0, reflect_z) ** 40
                rim = (1 - dz) ** 2
                colour = tuple(c * (0.25 + 0.85 * lambert) + 255 * specular + 90 * rim for c in base)
                coverage = smoothstep(0.0, 1.0, (1.0 - math.sqrt(d2)) * radius)
                alpha = max(shadow, (200 + 55 * specular) * coverage)
            row.append(bgra(colour, alpha))
        rows.append(row)
    return rows


def crescent_moon(width=200, height=150):
    seed = 20210831

    def next_random():
        nonlocal seed
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        return seed

    stars = {}
    for _ in range(70):
        stars[(next_random() % width, next_random() % 110)] = 150 + next_random() % 106
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            level = 8 + 34 * (y / height)
            level = max(level, stars.get((x, y), 0))
            lit = math.hypot(x - 142, y - 46)
            shade = math.hypot(x - 130, y - 38)
            if lit < 28 and shade > 24:
                level = 236 - 40 * (lit / 28) ** 3
            elif lit < 28:
                level = 22  # the faint earthshine on the moon's dark part
            elif lit < 36:
                level = max(level, 18 + 26 * (1 - (lit - 28) / 8))
            # A row of pine trees on the ground.
            ground = 132 + 3 * math.sin(x / 17.0)
            pine = (x % 26) - 13
            if y > ground or (y > ground - 34 + abs(pine) * 2.6 and abs(pine) < 11):
                level = 4
            row.append(bytes((clamp(level),)))
        rows.append(row)
    return rows


FONT = {
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    " ": ["00000"] * 7,
}


def text_mask(text, scale):
    """The set of lit pixels of the text in the 5x7 font, one column apart, scaled."""
    lit = set()
    for index, letter in enumerate(text):
        for gy, line in enumerate(FONT[letter]):
            for gx, bit in enumerate(line):
                if bit == "1":
                    for sy in range(scale):
                        for sx in range(scale):
                            lit.add(((index * 6 + gx) * scale + sx, gy * scale + sy))
    return lit


def hello_banner(width=240, height=84):
    bands = 16
    palette = [tuple(clamp(c) for c in mix((36, 20, 92), (236, 96, 120), i / (bands - 1))) for i in range(bands)]
    white, shadow, accent = len(palette), len(palette) + 1, len(palette) + 2
    palette += [(255, 255, 255), (24, 10, 40), (255, 214, 90)]
    lines = [("HELLO FROM", 3, 10), ("PELLUCINE", 3, 46)]
    masks = []
    for text, scale, top in lines:
        mask = text_mask(text, scale)
        text_width = (len(text) * 6 - 1) * scale
        left = (width - text_width) // 2
        masks.append({(x + left, y + top) for x, y in mask})
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            index = min(bands - 1, (y * bands) // height)
            if any((x - 2, y - 2) in mask for mask in masks):
                index = shadow
            if (x, y) in masks[0]:
                index = white
            if (x, y) in masks[1]:
                index = accent
            if y in (2, height - 3) and x % 6 < 3:
                index = accent
            row.append(bytes((index,)))
        rows.append(row)
    return rows, palette


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(folder, exist_ok=True)

    def target(name):
        return os.path.join(folder, name)

    write_tga(target("sunset-over-sea.tga"), sunset(), 2, 24, top_left=False)
    write_tga(target("meadow-cottage-rle.tga"), meadow(), 10, 24, top_left=False,
              image_id=b"Pellucine sample: a cottage in a meadow")
    write_tga(target("glass-orb-alpha.tga"), glass_orb(), 2, 32, top_left=True, alpha_bits=8)
    write_tga(target("crescent-moon-grey-rle.tga"), crescent_moon(), 11, 8, top_left=False)
    rows, palette = hello_banner()
    write_tga(target("hello-banner-palette.tga"), rows, 1, 8, top_left=True, colour_map=palette)


if __name__ == "__main__":
    main()
