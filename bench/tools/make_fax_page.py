#!/usr/bin/env python3
"""Writes a document-like A4 fax page at 300 dpi (2480 x 3508) as a raw PBM: lines of
word-like black marks on white, deterministic for a given seed."""
import random
import sys


def main(path, seed=3):
    random.seed(seed)
    w, h = 2480, 3508
    img = [bytearray(w) for _ in range(h)]
    y = 200
    while y < h - 200:
        x = 150
        while x < w - 300:
            for _ in range(random.randint(3, 9)):
                lw = random.randint(14, 26)
                top = y + random.randint(0, 6)
                for yy in range(top, y + 28):
                    row = img[yy]
                    for xx in range(x, min(x + lw, w - 150)):
                        if xx % lw < 4 or (yy - y) % 14 < 3:
                            row[xx] = 1
                x += lw + 6
            x += random.randint(25, 50)
        y += random.randint(55, 75)
    with open(path, "wb") as f:
        f.write(b"P4\n%d %d\n" % (w, h))
        for row in img:
            packed = bytearray()
            for i in range(0, w, 8):
                v = 0
                for k in range(8):
                    v = (v << 1) | (row[i + k] if i + k < w else 0)
                packed.append(v)
            f.write(packed)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 3)
