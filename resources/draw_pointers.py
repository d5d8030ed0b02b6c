#!/usr/bin/env python3
"""Draws the program's pointer pictures.

Writes resources/HAND-M.CUR (the hand shown over the push buttons) and resources/drag.ico (the
pointer shown while a list row is dragged).
Run it again after changing a drawing; the outputs are committed.

ICO and CUR share one layout: a 6-byte directory (reserved 0, type 1 = icon or 2 = cursor,
count), one 16-byte entry per picture and a DIB per picture. In a cursor's entry the two words
that an icon uses for planes and bit depth hold the hotspot's x and y. The DIB is a
BITMAPINFOHEADER whose height counts both masks (twice the picture), the 32-bit BGRA colour rows
bottom-up, then the 1-bit AND mask rows bottom-up, each padded to four bytes; a set AND bit
leaves the screen pixel as it was.
"""

import os
import struct

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))

# '.' transparent, 'X' outline, 'o' fill, 'b' accent (the dragged row).
PALETTE = {
    "X": (0, 0, 0, 255),
    "o": (255, 255, 255, 255),
    "b": (40, 110, 200, 255),
}

HAND = [
    "      XX",
    "     XooX",
    "     XooX",
    "     XooX",
    "     XooX",
    "     XooXXX",
    "     XooXooXXX",
    "     XooXooXooXX",
    "  XX XooXooXooXoX",
    " XooXXooooooooXooX",
    " XoooXoooooooooooX",
    "  XooXoooooooooooX",
    "   XoXoooooooooooX",
    "   XooooooooooooX",
    "    XoooooooooooX",
    "    XooooooooooX",
    "     XoooooooooX",
    "     XooooooooX",
    "      XoooooooX",
    "      XoooooooX",
    "      XXXXXXXXX",
]
HAND_HOTSPOT = (6, 0)  # the tip of the raised finger

DRAG = [
    "X",
    "XX",
    "XoX",
    "XooX",
    "XoooX",
    "XooooX",
    "XoooooX",
    "XooooooX",
    "XoooooooX",
    "XooooooooX",
    "XoooooXXXXX",
    "XooXooX",
    "XoX XooX",
    "XX  XooX",
    "X    XooX",
    "     XooX",
    "      XX",
    "",
    "           X",
    "          XoX",
    "         XoooX",
    "        XXXXXXX",
    "        XbbbbbX",
    "        XbbbbbX",
    "        XXXXXXX",
    "         XoooX",
    "          XoX",
    "           X",
]


def picture(rows, size=32):
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    for y, row in enumerate(rows):
        for x, cell in enumerate(row):
            if cell in PALETTE:
                image.putpixel((x, y), PALETTE[cell])
    return image


def dib(image):
    width, height = image.size
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colours = bytearray()
    mask = bytearray()
    mask_row_bytes = ((width + 31) // 32) * 4
    for y in reversed(range(height)):
        bits = bytearray(mask_row_bytes)
        for x in range(width):
            r, g, b, a = image.getpixel((x, y))
            colours += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(colours) + bytes(mask)


def icon_file(image, kind, hotspot=(0, 0)):
    body = dib(image)
    width, height = image.size
    if kind == 2:
        word1, word2 = hotspot
    else:
        word1, word2 = 1, 32  # planes, bits per pixel
    directory = struct.pack("<HHH", 0, kind, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, word1, word2, len(body), 6 + 16)
    return directory + entry + body


def write(path, data):
    with open(path, "wb") as out:
        out.write(data)


def main():
    write(os.path.join(HERE, "HAND-M.CUR"), icon_file(picture(HAND), 2, HAND_HOTSPOT))
    write(os.path.join(HERE, "drag.ico"), icon_file(picture(DRAG), 1))


if __name__ == "__main__":
    main()
