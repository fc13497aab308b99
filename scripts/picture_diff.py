#!/usr/bin/env python3
"""How far two pictures of the game differ (standard library only).

  scripts/picture_diff.py BEFORE.png AFTER.png [--out DIFF.png]
  scripts/picture_diff.py BEFORE_DIR AFTER_DIR [--out DIFF_DIR]     every PNG the two folders share
  scripts/picture_diff.py --sheet OUT.png A.png B.png ...            the pictures side by side

For each pair: the pixels that differ at all, those that differ by more than 8 of 255 in some
channel (what an eye can catch), the largest channel difference and the mean one. --out paints the
pixels that differ red over a dimmed copy of the first picture.
"""
import argparse
import os
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, width, height, ctype, depth = 8, [], 0, 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or interlace or ctype not in (0, 2, 4, 6):
                raise ValueError(f"{path}: only 8-bit, non-interlaced grey/RGB/RGBA pictures")
        elif kind == b"IDAT":
            idat.append(body)
        pos += 12 + length
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[ctype]
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    # Everything as RGB.
    out = []
    for line in rows:
        if channels == 3:
            out.append(bytes(line))
        else:
            rgb = bytearray()
            for x in range(width):
                px = line[x * channels:(x + 1) * channels]
                rgb += bytes(px[:1] * 3) if channels <= 2 else bytes(px[:3])
            out.append(bytes(rgb))
    return width, height, out


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def compare(a_path, b_path, out_path=None):
    wa, ha, a = read_png(a_path)
    wb, hb, b = read_png(b_path)
    if (wa, ha) != (wb, hb):
        return f"sizes differ: {wa}x{ha} and {wb}x{hb}"
    differ = visible = 0
    largest = total = 0
    diff_rows = []
    for ra, rb in zip(a, b):
        line = bytearray()
        for x in range(wa):
            pa, pb = ra[3 * x:3 * x + 3], rb[3 * x:3 * x + 3]
            d = max(abs(pa[0] - pb[0]), abs(pa[1] - pb[1]), abs(pa[2] - pb[2]))
            total += abs(pa[0] - pb[0]) + abs(pa[1] - pb[1]) + abs(pa[2] - pb[2])
            if d:
                differ += 1
                largest = max(largest, d)
                if d > 8:
                    visible += 1
            line += bytes((255, 0, 0)) if d > 8 else bytes((255, 160, 160)) if d else bytes(v // 3 for v in pa)
        diff_rows.append(line)
    if out_path:
        write_png(out_path, wa, ha, diff_rows)
    n = wa * ha
    return (f"{differ} px differ ({100.0 * differ / n:.2f} %), {visible} by more than 8 ({100.0 * visible / n:.2f} %), "
            f"largest {largest}, mean {total / (3.0 * n):.3f}")


def sheet(out, paths):
    pics = [read_png(p) for p in paths]
    height = max(h for _, h, _ in pics)
    rows = []
    for y in range(height):
        line = bytearray()
        for w, h, r in pics:
            line += r[y] if y < h else bytes(3 * w)
            line += bytes((255, 255, 255)) * 4
        rows.append(line)
    write_png(out, sum(w + 4 for w, _, _ in pics), height, rows)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("paths", nargs="+")
    ap.add_argument("--out")
    ap.add_argument("--sheet", action="store_true", help="first path is the output, the rest go side by side")
    args = ap.parse_args()
    if args.sheet:
        sheet(args.paths[0], args.paths[1:])
        return 0
    if len(args.paths) != 2:
        ap.error("two pictures or two folders")
    a, b = args.paths
    if os.path.isdir(a):
        if args.out:
            os.makedirs(args.out, exist_ok=True)
        names = sorted(n for n in os.listdir(a) if n.endswith(".png") and os.path.exists(os.path.join(b, n)))
        for n in names:
            out = os.path.join(args.out, n) if args.out else None
            print(f"{n}: {compare(os.path.join(a, n), os.path.join(b, n), out)}")
    else:
        print(compare(a, b, args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
