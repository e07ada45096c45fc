#!/usr/bin/env python3
"""Rasterizes the SVG art and packs it into the sprite atlas.

Every content/art/<name>.svg becomes the sprite frame "<name>.png". The SVG's
width and height (in design units) are its size at scale 1 ("hd"); at scale 2
("fhd") everything is rasterized twice as large. Frames are packed as maximal
rectangles (largest first, each where it ends highest), with a transparent
gutter so that linear filtering never samples a neighbour; the strip width
that gives the smallest atlas is kept (about 95 % of it is frames, where
shelves filled 70 %: the atlas is the largest texture the game holds). The atlas is written as texture.png with its description
texture.plist (an XML property list):

  frames    dict: frame name -> dict {x, y, w, h} in atlas pixels
  metadata  dict: {texture: "texture.png", width, height, scale}

SVGs under standalone/ are rasterized to their own PNG next to the atlas
("digit-level.svg" -> "digit-level.png"), for images the game loads directly.

Usage: pack_atlas.py ART_DIR OUT_DIR SCALE
Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

GUTTER = 2  # pixels at scale 1
MAX_WIDTH = 2048  # pixels at scale 1


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    return struct.unpack(">II", head[16:24])


def rasterize(svg, png, scale):
    subprocess.run(["rsvg-convert", "-z", str(scale), "-f", "png", "-o", png, svg], check=True)


def _place(sizes, order, width, gutter):
    """Maximal-rectangles packing into a strip `width` wide: each frame goes
    where its bottom edge ends highest (then leftmost) among the free
    rectangles. Every frame keeps `gutter` pixels to its neighbours and to
    the edges. -> ({name: (x, y)}, height), or None when a frame is wider
    than the strip."""
    free = [(gutter, gutter, width - gutter, 1 << 30)]  # x, y, w, h: frame + gutter fit inside
    places = {}
    for n in order:
        w, h = sizes[n]
        fw, fh = w + gutter, h + gutter
        best = None
        for x, y, rw, rh in free:
            if fw <= rw and fh <= rh and (best is None or (y + fh, x) < best[0]):
                best = ((y + fh, x), x, y)
        if best is None:
            return None
        _, px, py = best
        places[n] = (px, py)
        split = []
        for r in free:
            x, y, rw, rh = r
            if px >= x + rw or px + fw <= x or py >= y + rh or py + fh <= y:
                split.append(r)
                continue
            if px > x:
                split.append((x, y, px - x, rh))
            if px + fw < x + rw:
                split.append((px + fw, y, x + rw - px - fw, rh))
            if py > y:
                split.append((x, y, rw, py - y))
            if py + fh < y + rh:
                split.append((x, py + fh, rw, y + rh - py - fh))
        # Drop rectangles that lie inside another (keep one of equal ones).
        split = sorted(set(split))
        free = [a for a in split
                if not any(b != a and b[0] <= a[0] and b[1] <= a[1] and a[0] + a[2] <= b[0] + b[2]
                           and a[1] + a[3] <= b[1] + b[3] for b in split)]
    height = max(y + sizes[n][1] for n, (x, y) in places.items()) + gutter
    return places, height


def pack(sizes, max_width, gutter):
    """sizes: {name: (w, h)} -> ({name: (x, y)}, width, height). Tries strip
    widths from the widest frame up to max_width and keeps the smallest
    atlas (the texture's memory); ties go to the squarer one."""
    order = sorted(sizes, key=lambda n: (-max(sizes[n]), -min(sizes[n]), n))
    narrowest = max(w for w, _ in sizes.values()) + 2 * gutter
    area = sum((w + gutter) * (h + gutter) for w, h in sizes.values())
    widest = min(max_width, max(narrowest, int(area ** 0.5 * 1.6)))
    step = max(1, 8 * gutter)
    best = None
    for width in list(range(narrowest, widest, step)) + [widest]:
        placed = _place(sizes, order, width, gutter)
        if placed is None:
            continue
        places, height = placed
        key = (width * height, abs(width - height))
        if best is None or key < best[0]:
            best = (key, places, width, height)
    if best is None:
        raise ValueError("a frame is wider than the atlas may be")
    return best[1], best[2], best[3]


def plist(frames, meta):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
           '<plist version="1.0">', "<dict>", "  <key>frames</key>", "  <dict>"]
    for name in sorted(frames):
        x, y, w, h = frames[name]
        out.append(f"    <key>{escape(name)}</key>")
        out.append("    <dict>")
        for k, v in (("x", x), ("y", y), ("w", w), ("h", h)):
            out.append(f"      <key>{k}</key><integer>{v}</integer>")
        out.append("    </dict>")
    out += ["  </dict>", "  <key>metadata</key>", "  <dict>"]
    for k, v in meta.items():
        if isinstance(v, str):
            out.append(f"    <key>{k}</key><string>{escape(v)}</string>")
        elif isinstance(v, float):
            out.append(f"    <key>{k}</key><real>{v}</real>")
        else:
            out.append(f"    <key>{k}</key><integer>{v}</integer>")
    out += ["  </dict>", "</dict>", "</plist>", ""]
    return "\n".join(out)


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    art, out, scale = argv[1], argv[2], int(argv[3])
    os.makedirs(out, exist_ok=True)
    svgs = sorted(f for f in os.listdir(art) if f.endswith(".svg"))
    if not svgs:
        print(f"pack_atlas: no SVG in {art}")
        return 1
    with tempfile.TemporaryDirectory() as work:
        sizes, pngs = {}, {}
        for f in svgs:
            name = f[:-4] + ".png"
            png = os.path.join(work, name)
            rasterize(os.path.join(art, f), png, scale)
            sizes[name] = png_size(png)
            pngs[name] = png
        places, width, height = pack(sizes, MAX_WIDTH * scale, GUTTER * scale)
        cmd = ["convert", "-size", f"{width}x{height}", "xc:none"]
        for name, (x, y) in places.items():
            cmd += [pngs[name], "-geometry", f"+{x}+{y}", "-composite"]
        texture = os.path.join(out, "texture.png")
        cmd += ["-define", "png:color-type=6", "PNG32:" + texture]
        subprocess.run(cmd, check=True)
        frames = {n: (x, y, *sizes[n]) for n, (x, y) in places.items()}
        with open(os.path.join(out, "texture.plist"), "w", encoding="utf-8") as f:
            f.write(plist(frames, {"texture": "texture.png", "width": width,
                                   "height": height, "scale": float(scale)}))
    standalone = os.path.join(art, "standalone")
    count = 0
    if os.path.isdir(standalone):
        for f in sorted(os.listdir(standalone)):
            if f.endswith(".svg"):
                rasterize(os.path.join(standalone, f), os.path.join(out, f[:-4] + ".png"), scale)
                count += 1
    print(f"atlas x{scale}: {len(frames)} frames in {width}x{height}, {count} standalone images")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
