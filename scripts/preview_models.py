#!/usr/bin/env python3
"""Paints voxel models of assets/data/models.json as pictures, for the artist's eye only.

A tiny depth-buffered painter (standard library only): every box shows its three faces toward the
camera, flat-shaded with a light from the upper left, as the game's renderer does. Pictures are
PNG; with ImageMagick's `montage` on the machine, --sheet also lays them out with their names.

  scripts/preview_models.py animal_pig animal_cat          one PNG each in build/preview/
  scripts/preview_models.py 'animal_*' --sheet animals     a labelled contact sheet
  scripts/preview_models.py --board                        a little board in the game's view
  options: --view game|front|side|back|top  --px N (pixels per cell)  --out DIR
"""
import argparse
import fnmatch
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODELS = os.path.join(ROOT, "assets", "data", "models.json")

# Where the camera sits, looking at the origin. The game looks along the strip's diagonal (+x +z)
# from behind and above; "front" looks at a character's face (+z) from its front-right.
VIEWS = {
    "game": (-1.0, 1.25, -1.0),
    "front": (0.75, 0.75, 1.0),
    "side": (1.0, 0.35, 0.15),
    "back": (-0.6, 0.7, -1.0),
    "top": (0.01, 1.0, 0.3),
}


def hex_colour(text):
    text = text.lstrip("#")
    vals = [int(text[i:i + 2], 16) / 255.0 for i in range(0, len(text), 2)]
    if len(vals) == 3:
        vals.append(1.0)
    return vals


def load_models(path):
    with open(path) as f:
        data = json.load(f)
    palette = {k: hex_colour(v) for k, v in data.get("palette", {}).items() if not k.startswith("_")}
    raw = {k: v for k, v in data["models"].items() if not k.startswith("_")}
    done = {}

    def colour(text):
        return hex_colour(text) if text.startswith("#") else list(palette[text])

    def build(name):
        if name in done:
            return done[name]
        model = raw[name]
        boxes = []
        for base in model.get("use", []):
            boxes.extend(build(base))
        for b in model.get("boxes", []):
            col = colour(b["rgb"])
            if "a" in b:
                col[3] = b["a"]
            c, s = list(b["c"]), list(b["s"])
            boxes.append((c, s, col))
            m = b.get("mirror", "")
            mx = "x" in m and abs(c[0]) > 1e-6
            mz = "z" in m and abs(c[2]) > 1e-6
            if mx:
                boxes.append(([-c[0], c[1], c[2]], s, col))
            if mz:
                boxes.append(([c[0], c[1], -c[2]], s, col))
            if mx and mz:
                boxes.append(([-c[0], c[1], -c[2]], s, col))
        done[name] = boxes
        return boxes

    return {name: build(name) for name in raw}


def norm(v):
    l = math.sqrt(sum(x * x for x in v))
    return [x / l for x in v]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def place(boxes, offset=(0, 0, 0), yaw90=0):
    """Moves boxes and turns them by quarter turns about up (+z turns toward +x)."""
    out = []
    for c, s, col in boxes:
        c, s = list(c), list(s)
        for _ in range(yaw90 % 4):
            c = [c[2], c[1], -c[0]]
            s = [s[2], s[1], s[0]]
        out.append(([c[0] + offset[0], c[1] + offset[1], c[2] + offset[2]], s, col))
    return out


class Canvas:
    def __init__(self, w, h, eye, px, centre):
        self.w, self.h = w, h
        self.v = norm(eye)  # toward the camera
        self.right = norm(cross([0, 1, 0], self.v))
        if dot(self.right, self.right) < 1e-9:
            self.right = [1, 0, 0]
        self.up = cross(self.v, self.right)
        # Light from the upper left of the picture, a little toward the camera.
        self.light = norm([0.55 * u - 0.45 * r + 0.35 * vv for u, r, vv in zip(self.up, self.right, self.v)])
        self.px = px
        self.centre = centre
        self.depth = [-1e30] * (w * h)
        sky = (0.80, 0.90, 0.97)
        self.rgb = [sky] * (w * h)

    def project(self, p):
        q = [p[i] - self.centre[i] for i in range(3)]
        return (self.w / 2 + dot(q, self.right) * self.px, self.h / 2 - dot(q, self.up) * self.px, dot(q, self.v))

    def faces(self, c, s):
        hx, hy, hz = s[0] / 2, s[1] / 2, s[2] / 2
        for axis in range(3):
            for sign in (-1, 1):
                n = [0, 0, 0]
                n[axis] = sign
                if dot(n, self.v) <= 1e-6:
                    continue
                a1, a2 = [i for i in range(3) if i != axis]
                half = [hx, hy, hz]
                corners = []
                for u, w in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                    p = list(c)
                    p[axis] += sign * half[axis]
                    p[a1] += u * half[a1]
                    p[a2] += w * half[a2]
                    corners.append(p)
                yield n, corners

    def shade(self, n, col):
        k = 0.58 + 0.42 * max(0.0, dot(n, self.light))
        return (col[0] * k, col[1] * k, col[2] * k)

    def fill(self, corners, colour, alpha):
        pts = [self.project(p) for p in corners]
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        x0, x1 = max(0, int(math.floor(min(xs)))), min(self.w - 1, int(math.ceil(max(xs))))
        y0, y1 = max(0, int(math.floor(min(ys)))), min(self.h - 1, int(math.ceil(max(ys))))
        if x0 > x1 or y0 > y1:
            return
        # Depth over the face is a plane in screen space.
        (ax, ay, az), (bx, by, bz), (cx, cy, cz) = pts[0], pts[1], pts[2]
        det = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay)
        if abs(det) < 1e-9:
            return
        dzdx = ((bz - az) * (cy - ay) - (cz - az) * (by - ay)) / det
        dzdy = ((cz - az) * (bx - ax) - (bz - az) * (cx - ax)) / det
        edges = []
        orient = 1 if det > 0 else -1
        for i in range(4):
            (px_, py_), (qx, qy) = pts[i][:2], pts[(i + 1) % 4][:2]
            edges.append((px_, py_, qx - px_, qy - py_))
        depth, rgb, w = self.depth, self.rgb, self.w
        for y in range(y0, y1 + 1):
            sy = y + 0.5
            # Horizontal span of the convex quad on this scan line.
            lo, hi = x0, x1
            ok = True
            for (ex, ey, dx, dy) in edges:
                # inside when orient * (dx*(sy-ey) - dy*(sx-ex)) >= 0
                a = -dy * orient
                b = (dx * (sy - ey) + dy * ex) * orient
                if abs(a) < 1e-12:
                    if b < 0:
                        ok = False
                        break
                    continue
                bound = -b / a - 0.5
                if a > 0:
                    lo = max(lo, int(math.ceil(bound)))
                else:
                    hi = min(hi, int(math.floor(bound)))
            if not ok or lo > hi:
                continue
            row = y * w
            for x in range(lo, hi + 1):
                z = az + dzdx * (x + 0.5 - ax) + dzdy * (sy - ay)
                i = row + x
                if z > depth[i] + 1e-6:
                    if alpha >= 1.0:
                        depth[i] = z
                        rgb[i] = colour
                    else:
                        o = rgb[i]
                        rgb[i] = tuple(o[k] * (1 - alpha) + colour[k] * alpha for k in range(3))

    def draw(self, boxes):
        solid = [b for b in boxes if b[2][3] >= 1.0]
        glass = [b for b in boxes if b[2][3] < 1.0]
        for c, s, col in solid:
            for n, corners in self.faces(c, s):
                self.fill(corners, self.shade(n, col), 1.0)
        glass.sort(key=lambda b: dot(b[0], self.v))
        for c, s, col in glass:
            for n, corners in self.faces(c, s):
                self.fill(corners, self.shade(n, col), col[3])

    def save(self, path, down=2):
        w, h = self.w // down, self.h // down
        lines = []
        for y in range(h):
            line = bytearray([0])
            for x in range(w):
                acc = [0.0, 0.0, 0.0]
                for dy in range(down):
                    for dx in range(down):
                        p = self.rgb[(y * down + dy) * self.w + x * down + dx]
                        acc[0] += p[0]
                        acc[1] += p[1]
                        acc[2] += p[2]
                n = down * down
                line.extend(max(0, min(255, int(a / n * 255 + 0.5))) for a in acc)
            lines.append(bytes(line))
        raw = zlib.compress(b"".join(lines), 9)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", raw))
            f.write(chunk(b"IEND", b""))


def render(boxes, path, view, px, size, centre=None):
    if centre is None:
        # Frame the model: centre its picture and shrink the scale only if it would not fit.
        probe = Canvas(2, 2, VIEWS[view], 1.0, [0, 0, 0])
        pts = []
        for c, s, _ in boxes:
            for dx in (-0.5, 0.5):
                for dy in (-0.5, 0.5):
                    for dz in (-0.5, 0.5):
                        q = [c[0] + dx * s[0], c[1] + dy * s[1], c[2] + dz * s[2]]
                        pts.append((dot(q, probe.right), dot(q, probe.up)))
        lo_r, hi_r = min(p[0] for p in pts), max(p[0] for p in pts)
        lo_u, hi_u = min(p[1] for p in pts), max(p[1] for p in pts)
        px = min(px, 0.92 * size[0] / max(1e-6, hi_r - lo_r), 0.92 * size[1] / max(1e-6, hi_u - lo_u))
        mr, mu = (lo_r + hi_r) / 2, (lo_u + hi_u) / 2
        centre = [mr * probe.right[i] + mu * probe.up[i] for i in range(3)]
    canvas = Canvas(size[0] * 2, size[1] * 2, VIEWS[view], px * 2, centre)
    canvas.draw(boxes)
    canvas.save(path)


def board(models):
    """A stretch of the strip as the game lays it out (rows of equal x + z, five and four cells
    wide by turns), with a bit of everything on it, seen the way the player sees it."""
    rows = [  # nearest row first; each cell of a row, from its first (-x side) to its last
        "a b c a b", "b a b a", "a P a c b", "c a b a", "L L L L L", "a t a b", "b a s a c",
        "r b a r", "a r c a r", "k m a b", "a u a v c", "b a q a", "R R R R R", "a b a g",
        "c a b a i", "b j a b", "a b w a b",
    ]
    kinds = {
        "a": "land_safe_a", "b": "land_safe_b", "c": "land_safe_c", "P": "land_safe_a",
        "L": "land_road_left", "R": "land_road_right", "t": "tree_pine", "u": "tree_block",
        "v": "tree_round", "s": "trap_spike", "k": "obstacle_rock", "w": "obstacle_crate",
        "m": "trap_mud", "q": "trap_tnt", "g": "trap_lava", "i": "trap_inverse", "j": "land_ice_left",
        "r": "land_ice_right",
    }
    boxes = []
    cells = {}
    for k, row in enumerate(rows):
        keys = row.split()
        for n, key in enumerate(keys):
            m = 2 * n + (k % 2)  # x - z
            x, z = (k + m) // 2, (k - m) // 2
            cells[key + str(k) + "_" + str(n)] = (x, z)
            boxes += place(models[kinds[key]], (x, 0, z))
            if key == "s":
                boxes += place(models["trap_spike_spikes"], (x, 1, z))
            if key == "P":
                boxes += place(models["animal_pig"], (x, 0, z), 1)
    def at(k, n):
        m = 2 * n + (k % 2)
        return ((k + m) // 2, 0, (k - m) // 2)
    extras = [
        ("pickup_coin", at(1, 1), 0), ("pickup_coin", at(6, 3), 0), ("pickup_armor", at(9, 3), 0),
        ("enemy_car", at(4, 2), 1), ("enemy_bus", at(12, 1), 0), ("bird_small", at(5, 3), 3),
        ("animal_cat", at(14, 1), 0), ("fx_armor_shield", at(14, 1), 0),
        ("pickup_coin", at(15, 0), 0),
    ]
    for name, off, yaw in extras:
        boxes += place(models[name], off, yaw)
    for x in range(-4, 20):
        for z in range(-10, 12):
            k, m = x + z, x - z
            if not (0 <= k < len(rows) and -1 <= m <= 9):
                boxes += place(models["land_water"], (x, -0.45, z))
    return boxes, list(cells)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("names", nargs="*", help="model names or patterns (default: all)")
    ap.add_argument("--view", default="front", choices=sorted(VIEWS))
    ap.add_argument("--px", type=float, default=110, help="pixels per cell")
    ap.add_argument("--size", type=int, default=170, help="picture size in pixels")
    ap.add_argument("--out", default=os.path.join(ROOT, "build", "preview"))
    ap.add_argument("--sheet", help="also lay the pictures out in build/preview/SHEET.png")
    ap.add_argument("--cols", type=int, default=6, help="pictures a row on the sheet")
    ap.add_argument("--board", action="store_true", help="paint a little board instead")
    ap.add_argument("--models", default=MODELS)
    args = ap.parse_args()

    models = load_models(args.models)
    os.makedirs(args.out, exist_ok=True)
    if args.board:
        boxes, _ = board(models)
        path = os.path.join(args.out, "board_%s.png" % args.view)
        render(boxes, path, args.view, 46, (540, 960), centre=[6.5, 0, 2.5])
        print(path)
        return 0

    patterns = args.names or ["*"]
    chosen = [n for n in sorted(models) if any(fnmatch.fnmatch(n, p) for p in patterns)]
    if not chosen:
        print("no model matches %s" % " ".join(patterns), file=sys.stderr)
        return 1
    paths = []
    for name in chosen:
        path = os.path.join(args.out, "%s_%s.png" % (name, args.view))
        render(models[name], path, args.view, args.px, (args.size, args.size))
        paths.append(path)
    if args.sheet:
        sheet = os.path.join(args.out, args.sheet + ".png")
        if shutil.which("montage"):
            cmd = ["montage"]
            for p in paths:
                label = os.path.basename(p).rsplit("_", 1)[0]
                cmd += ["-label", label, p]
            cmd += ["-tile", "%dx" % args.cols, "-geometry", "+4+4", "-pointsize", "13", sheet]
            subprocess.run(cmd, check=True)
            print(sheet)
        else:
            print("montage not found: pictures are in %s" % args.out, file=sys.stderr)
    else:
        for p in paths:
            print(p)
    return 0


if __name__ == "__main__":
    sys.exit(main())
