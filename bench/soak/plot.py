#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Draws the soak's samples as a small SVG: how far resident memory, its
# anonymous part, and the brk heap's resident part and size have grown
# since the first sample, against time, with the open files and the CPU
# share written beside.
# Standard library only (Debian's python3), no plotting package.
#
#   plot.py soak.csv soak.svg

import csv
import sys


def main(source, target):
    with open(source, newline="") as f:
        rows = [{k: float(v) for k, v in row.items()} for row in csv.DictReader(f)]
    if len(rows) < 2:
        sys.exit("plot.py: fewer than two samples")
    width, height, left, right, top, bottom = 640, 320, 70, 20, 30, 45
    minutes = [r["seconds"] / 60 for r in rows]
    def grown(key):
        return [r[key] - rows[0][key] for r in rows]

    series = [("resident", "#1f4e9c", grown("resident_kib")),
              ("anonymous", "#c0392b", grown("anonymous_kib")),
              ("heap resident", "#27ae60", grown("heap_resident_kib")),
              ("heap size", "#7f8c8d", grown("heap_kib"))]
    low = min(min(v) for _, _, v in series)
    high = max(max(v) for _, _, v in series)
    span = max(high - low, 64.0)
    low, high = low - span * 0.05, high + span * 0.05
    tmax = max(minutes[-1], 1e-9)

    def x(t):
        return left + (width - left - right) * t / tmax

    def y(v):
        return top + (height - top - bottom) * (1 - (v - low) / (high - low))

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'font-family="sans-serif" font-size="11">',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           f'<rect x="{left}" y="{top}" width="{width - left - right}" '
           f'height="{height - top - bottom}" fill="none" stroke="#888"/>']
    for i in range(5):
        v = low + (high - low) * i / 4
        out.append(f'<text x="{left - 4}" y="{y(v) + 4:.1f}" text-anchor="end">{v:.0f}</text>')
        t = tmax * i / 4
        out.append(f'<text x="{x(t):.1f}" y="{height - bottom + 15}" '
                   f'text-anchor="middle">{t:.0f}</text>')
    out.append(f'<text x="{(left + width - right) / 2}" y="{height - 8}" '
               f'text-anchor="middle">minutes</text>')
    out.append(f'<text x="12" y="{top + (height - top - bottom) / 2}" text-anchor="middle" '
               f'transform="rotate(-90 12 {top + (height - top - bottom) / 2})">'
               f'KiB more than at the start</text>')
    for i, (name, colour, values) in enumerate(series):
        points = " ".join(f"{x(t):.1f},{y(v):.1f}" for t, v in zip(minutes, values))
        out.append(f'<polyline points="{points}" fill="none" stroke="{colour}" '
                   f'stroke-width="1.5"/>')
        out.append(f'<text x="{left + 8 + 90 * i}" y="{top - 10}" fill="{colour}">'
                   f'{name}</text>')
    files = sorted({int(r["open_files"]) for r in rows})
    cpu = (rows[-1]["cpu_seconds"] - rows[0]["cpu_seconds"]) / max(
        rows[-1]["seconds"] - rows[0]["seconds"], 1e-9)
    out.append(f'<text x="{width - right - 6}" y="{height - bottom - 8}" text-anchor="end">'
               f'open files: {", ".join(map(str, files))}; CPU {100 * cpu:.0f} % of a core</text>')
    out.append("</svg>")
    with open(target, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: plot.py soak.csv soak.svg")
    main(sys.argv[1], sys.argv[2])
