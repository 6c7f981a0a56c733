#!/usr/bin/env python3
"""Vertex counts of the welded tea-set pieces, worked out in exact arithmetic.

An independent check for the tests, run by hand (the build never runs it):

    tools/teaset_weld_counts.py DIR_WITH_TEAPOT_TEACUP_TEASPOON_TXT

Each piece's control points are normalised exactly (centre of the bounding box
to the origin, largest half-extent to 1), every patch is evaluated exactly on
the 9 x 9 grid u, v = 0, 1/8, ..., 1, and the vertices are welded by the rule
"an earlier vertex q is near the later p when p - t < q <= p + t in x, y and
z; of a chain of near vertices the last one survives", with t the exact value
of each single-precision tolerance. The program works in single precision, so
its decisions can differ only where a coordinate difference lies within about
1e-7 of t; the script prints the smallest such margin it met.
"""
import os
import struct
import sys
from fractions import Fraction

TOLERANCE_BITS = [0x3C1374BC, 0x3A6BEDFA, 0x38BCBE62]


def float_of_bits(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def read_piece(path):
    with open(path) as f:
        lines = [line.split() for line in f if line.strip()]
    patch_count, point_count = int(lines[0][1]), int(lines[0][3])
    patches = [[int(v) - 1 for v in row] for row in lines[1:1 + patch_count]]
    points = [[Fraction(v) for v in row] for row in lines[1 + patch_count:1 + patch_count + point_count]]
    return patches, points


def normalise(points):
    out = [list(p) for p in points]
    m = Fraction(0)
    for axis in range(3):
        lo = min(p[axis] for p in out)
        hi = max(p[axis] for p in out)
        centre = (lo + hi) / 2
        for p in out:
            p[axis] -= centre
            m = max(m, p[axis])
    return [[c / m for c in p] for p in out]


def bernstein(t):
    s = 1 - t
    return [s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t]


def tessellate(patches, points):
    steps = [bernstein(Fraction(k, 8)) for k in range(9)]
    vertices = []
    for patch in patches:
        net = [points[i] for i in patch]
        for i in range(9):
            bu = steps[i]
            for j in range(9):
                bv = steps[j]
                vertices.append(tuple(
                    sum(bv[r] * bu[c] * net[4 * r + c][axis] for r in range(4) for c in range(4))
                    for axis in range(3)))
    return vertices


def weld_count(vertices, t, margin):
    tf = Fraction(t)
    td = float(t)
    approx = [tuple(float(c) for c in v) for v in vertices]
    order = sorted(range(len(vertices)), key=lambda k: approx[k][0])
    merged = [False] * len(vertices)
    # Candidate pairs by x first: only |dx| <= 2t can be near.
    by_i = {i: [] for i in range(len(vertices))}
    lo = 0
    for a, i in enumerate(order):
        while approx[order[lo]][0] < approx[i][0] - 2 * td:
            lo += 1
        for b in range(lo, a):
            j = order[b]
            by_i[max(i, j)].append(min(i, j))
    for i in range(len(vertices)):
        p = vertices[i]
        for j in sorted(by_i[i]):
            if merged[j]:
                continue
            q = vertices[j]
            near = True
            for axis in range(3):
                d = q[axis] - p[axis]
                margin[0] = min(margin[0], abs(abs(float(d)) - td))
                if not (-tf < d <= tf):
                    near = False
            if near:
                merged[j] = True
    return merged.count(False)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for name in ["teapot", "teacup", "teaspoon"]:
        patches, points = read_piece(os.path.join(sys.argv[1], name + ".txt"))
        vertices = tessellate(patches, normalise(points))
        distinct = len(set(vertices))
        margin = [float("inf")]
        counts = [weld_count(vertices, float_of_bits(bits), margin) for bits in TOLERANCE_BITS]
        print(f"{name}: {len(vertices)} vertices, {128 * len(patches)} faces before the weld; "
              f"{distinct} distinct; after the weld at 0.009, 0.0009, 0.00009: {counts}; "
              f"smallest margin {margin[0]:.3g}")


if __name__ == "__main__":
    main()
