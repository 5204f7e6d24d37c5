#!/usr/bin/env python3
"""Reference 3 x 3 convolution for the filter tests.

convolve_reference.py < JOBS

Each line of JOBS reads "IN.pam OUT.pam K0 .. K8 DIVISOR BIAS". IN is an RGB_ALPHA PAM of 8-bit samples. Each of red, green and blue becomes
floor(sum / DIVISOR + 1/2) + BIAS clamped to 0..255, where sum adds K0..K8 (rows
first, K0 weighs the pixel above-left) times the pixel's neighbours; pixels past the
picture's border repeat the border pixel. Alpha stays.
"""
import sys


def read_pam(path):
    data = open(path, "rb").read()
    end = data.index(b"ENDHDR\n") + len(b"ENDHDR\n")
    fields = dict(line.split(b" ", 1) for line in data[:end].split(b"\n")[1:-2])
    width, height = int(fields[b"WIDTH"]), int(fields[b"HEIGHT"])
    assert int(fields[b"DEPTH"]) == 4 and int(fields[b"MAXVAL"]) == 255
    return width, height, bytearray(data[end:end + width * height * 4])


def convolve(src, dst, k, divisor, bias):
    width, height, px = read_pam(src)
    out = bytearray(px)
    for y in range(height):
        rows = [min(max(y + dy, 0), height - 1) for dy in (-1, 0, 1)]
        for x in range(width):
            cols = [min(max(x + dx, 0), width - 1) for dx in (-1, 0, 1)]
            for c in range(3):
                total = 0
                for j, ry in enumerate(rows):
                    base = ry * width
                    for i, cx in enumerate(cols):
                        total += k[j * 3 + i] * px[(base + cx) * 4 + c]
                value = (2 * total + divisor) // (2 * divisor) + bias
                out[(y * width + x) * 4 + c] = min(max(value, 0), 255)
    with open(dst, "wb") as f:
        f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (width, height))
        f.write(out)


for line in sys.stdin:
    fields = line.split()
    if fields:
        convolve(fields[0], fields[1], [int(v) for v in fields[2:11]], int(fields[11]), int(fields[12]))
