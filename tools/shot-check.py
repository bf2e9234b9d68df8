#!/usr/bin/python3
"""Says whether each picture shows a page with something on it, not a plain
window: the share of its pixels off its commonest colour and how many colours
it holds. Exits 1 when any picture is missing, unreadable or plain.

  tools/shot-check.py PICTURE.png...

Debian's Python: GdkPixbuf comes with the desktop libraries the build needs.
"""
import collections
import sys

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

# A screen with text, buttons and pictures on it has thousands of colours
# (text is drawn with smoothed edges) and far more than this share of pixels
# off its background; a blank window or an empty root has one or two.
MIN_COLOURS = 64
MIN_OFF_BACKGROUND = 0.01


def looks(path):
    pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
    width, height, stride = pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_rowstride()
    step = pixbuf.get_n_channels()
    data = pixbuf.get_pixels()
    counts = collections.Counter()
    for y in range(0, height, 2):
        row = data[y * stride:y * stride + width * step]
        counts.update(bytes(row[x:x + 3]) for x in range(0, len(row), step * 2))
    total = sum(counts.values())
    background = counts.most_common(1)[0][1] if counts else 0
    return len(counts), (total - background) / total if total else 0.0


def main(paths):
    plain = 0
    for path in paths:
        try:
            colours, off = looks(path)
        except Exception as e:  # an unreadable file is as bad as a plain one
            print(f"{path}: not a picture ({e})", file=sys.stderr)
            plain += 1
            continue
        ok = colours >= MIN_COLOURS and off >= MIN_OFF_BACKGROUND
        print(f"{path}: {colours} colours, {off:.1%} off the background{'' if ok else ': plain'}",
              file=sys.stdout if ok else sys.stderr)
        plain += not ok
    return 1 if plain or not paths else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
