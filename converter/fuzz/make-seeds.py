#!/usr/bin/env python3
"""Writes the seed corpus for tga_fuzzer into corpus/: one small file per TGA variant."""
import os
import struct

W, H = 5, 3
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def header(image_type, bits, descriptor, map_first=0, map_len=0, map_bits=0, id_len=0):
    return struct.pack("<BBBHHBHHHHBB", id_len, 1 if map_len else 0, image_type, map_first, map_len,
                       map_bits, 0, 0, W, H, bits, descriptor)


def rle(pixels, size):
    """Greedy packets over the whole stream, runs crossing scanlines."""
    out, i = bytearray(), 0
    while i < len(pixels):
        n = 1
        while i + n < len(pixels) and pixels[i + n] == pixels[i] and n < 128:
            n += 1
        if n > 1:
            out += bytes([0x80 | (n - 1)]) + pixels[i]
        else:
            out += bytes([0]) + pixels[i]
        i += n
    return bytes(out)


def footer(attributes=None):
    if attributes is None:
        return b"\0" * 8 + b"TRUEVISION-XFILE.\0"
    ext = bytearray(495)
    ext[0:2] = struct.pack("<H", 495)
    ext[2:8] = b"Author"
    ext[43:50] = b"Comment"
    ext[367:379] = struct.pack("<6H", 3, 14, 2021, 15, 9, 26)
    ext[426:430] = b"Tool"
    ext[467:470] = struct.pack("<H", 150) + b"a"
    ext[494] = attributes
    return bytes(ext), 0


def pixels(size):
    values = [bytes((i * 37 + k * 11) & 255 for k in range(size)) for i in range(W * H)]
    values[6:10] = [values[6]] * 4  # a run across the first scanline boundary
    return values


def write(name, head, body, tail=b""):
    with open(os.path.join(OUT, name + ".tga"), "wb") as f:
        f.write(head + body + tail)


def main():
    os.makedirs(OUT, exist_ok=True)
    for bits, size in [(15, 2), (16, 2), (24, 3), (32, 4)]:
        alpha = {16: 1, 32: 8}.get(bits, 0)
        px = pixels(size)
        write(f"true{bits}", header(2, bits, alpha), b"".join(px))
        write(f"true{bits}-rle-topright", header(10, bits, alpha | 0x30), rle(px, size))
    for bits, alpha in [(8, 0), (16, 8)]:
        px = pixels(bits // 8)
        write(f"grey{bits}-topleft", header(3, bits, alpha | 0x20), b"".join(px))
        write(f"grey{bits}-rle", header(11, bits, alpha), rle(px, bits // 8))
    for map_bits in (15, 16, 24, 32):
        entry = (map_bits + 7) // 8
        colour_map = bytes(range(4 * entry))
        px = [bytes([2 + i % 4]) for i in range(W * H)]
        write(f"mapped{map_bits}-first2", header(1, 8, 0, 2, 4, map_bits), colour_map + b"".join(px))
        write(f"mapped{map_bits}-rle-bottomright", header(9, 8, 0x10, 2, 4, map_bits), colour_map + rle(px, 1))
    px16 = [struct.pack("<H", 300 + i % 3) for i in range(W * H)]
    write("mapped-16bit-index", header(1, 16, 0, 300, 3, 24), bytes(9) + b"".join(px16))
    body = b"id!" + b"".join(pixels(4))
    ext, dev = footer(4)
    tail = ext + struct.pack("<II", 18 + len(body), dev) + b"TRUEVISION-XFILE.\0"
    write("true32-id-extension-premultiplied", header(2, 32, 8, id_len=3), body, tail)
    write("true24-footer-only", header(2, 24, 0), b"".join(pixels(3)), footer())
    # Shapes real writers make.
    # Rows stored bottom-up although the descriptor says top-left, with alpha bits the data doesn't hold.
    rows = [pixels(4)[r * W:(r + 1) * W] for r in range(H)]
    write("true32-bottom-up-rows-topleft-descriptor", header(2, 32, 0x28),
          b"".join(b"".join(row) for row in reversed(rows)))
    # netpbm's grey image as a colour map of 8-bit entries.
    grey_map = bytes(range(0, 256, 16))
    write("mapped8-grey-entries", header(1, 8, 0x20, 0, 16, 8), grey_map + bytes(i % 16 for i in range(W * H)))
    write("mapped8-grey-entries-rle", header(9, 8, 0, 0, 16, 8), grey_map + rle([bytes([i // 4 % 16]) for i in range(W * H)], 1))
    # One run-length packet covering several whole rows and ending inside another.
    px = [bytes([9, 8, 7])] * (W * 2 + 2) + pixels(3)[W * 2 + 2:]
    write("true24-rle-packet-across-rows", header(10, 24, 0x20), rle(px, 3))
    # 16-bit grey with alpha, run-length, with an extension area whose author is Latin-1 and whose date
    # is April 31.
    ext, dev = footer(3)
    ext = bytearray(ext)
    ext[2:12] = "Zoë Brønd".encode("latin-1") + b"\0"
    ext[367:379] = struct.pack("<6H", 4, 31, 2021, 10, 0, 0)
    body = rle(pixels(2), 2)
    tail = bytes(ext) + struct.pack("<II", 18 + len(body), dev) + b"TRUEVISION-XFILE.\0"
    write("grey16-alpha-rle-latin1-author-april31", header(11, 16, 8), body, tail)


if __name__ == "__main__":
    main()
