#!/usr/bin/env python3
"""The atlas packer: frames never overlap, keep their gutter to neighbours
and edges, stay inside the width allowed, and fill most of the atlas (its
texture is the largest the game holds). Checked on generated sizes and on
the atlases the build packed (their folder as the first argument)."""
import os
import plistlib
import random
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import pack_atlas  # noqa: E402

ASSETS = sys.argv.pop(1) if len(sys.argv) > 1 else None


def problems(sizes, places, width, height, gutter):
    out = []
    rects = [(n, x, y, *sizes[n]) for n, (x, y) in sorted(places.items())]
    if set(places) != set(sizes):
        out.append("not every frame placed")
    for i, (n, x, y, w, h) in enumerate(rects):
        if x < gutter or y < gutter or x + w + gutter > width or y + h + gutter > height:
            out.append(f"{n} within {gutter} of an edge")
        for m, bx, by, bw, bh in rects[i + 1:]:
            if x < bx + bw + gutter and bx < x + w + gutter and y < by + bh + gutter and by < y + h + gutter:
                out.append(f"{n} and {m} closer than {gutter}")
    return out


class PackAtlas(unittest.TestCase):
    def test_generated_sizes(self):
        rng = random.Random(7)
        cases = [
            ("one frame", {"a": (10, 20)}, 64, 2),
            ("equal squares", {f"s{i}": (30, 30) for i in range(17)}, 256, 2),
            ("one wide, many small", {"bar": (200, 12), **{f"d{i}": (9, 9) for i in range(40)}}, 256, 4),
            ("mixed", {f"f{i}": (rng.randint(1, 120), rng.randint(1, 120)) for i in range(80)}, 512, 2),
            ("exactly the width", {"full": (96, 8), "x": (5, 5)}, 100, 2),
        ]
        for name, sizes, max_width, gutter in cases:
            with self.subTest(name):
                places, width, height = pack_atlas.pack(sizes, max_width, gutter)
                self.assertLessEqual(width, max_width)
                self.assertEqual(problems(sizes, places, width, height, gutter), [])
                self.assertEqual(pack_atlas.pack(sizes, max_width, gutter), (places, width, height), "deterministic")

    def test_a_frame_wider_than_allowed_is_refused(self):
        with self.assertRaises(ValueError):
            pack_atlas.pack({"wide": (300, 10)}, 256, 2)

    @unittest.skipUnless(ASSETS, "the build's asset folder")
    def test_built_atlases(self):
        for folder, gutter in (("hd", 2), ("fhd", 4)):
            with self.subTest(folder):
                with open(os.path.join(ASSETS, folder, "texture.plist"), "rb") as f:
                    atlas = plistlib.load(f)
                frames, meta = atlas["frames"], atlas["metadata"]
                sizes = {n: (v["w"], v["h"]) for n, v in frames.items()}
                places = {n: (v["x"], v["y"]) for n, v in frames.items()}
                self.assertEqual(problems(sizes, places, meta["width"], meta["height"], gutter), [])
                fill = sum(w * h for w, h in sizes.values()) / (meta["width"] * meta["height"])
                self.assertGreater(fill, 0.9)


if __name__ == "__main__":
    unittest.main()
