#!/usr/bin/env python3
"""Writes the SVG of a fake camera picture: a persona from the art generator in front of a plain
wall of one colour, 1280x720. Browser and host tests render it into the fake camera's MJPEG file.

Usage: person_frame.py WALL_HEX OUT.svg
"""

import os
import re
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "ui", "assets", "art", "gen"))

import people  # noqa: E402
import rooms  # noqa: E402
from svgkit import R  # noqa: E402


def main(wall, out):
    # The portrait's room becomes a flat wall; its light, vignette and grain are dropped too, so
    # every wall pixel has the one colour the tests look for.
    rooms.living_room = lambda: R(-20, -20, 1064, 1064, fill=wall)
    svg = people.marcus()
    svg = re.sub(r'<rect [^>]*fill="url\(#(keyLight|vignette)\)"/>', "", svg)
    svg = re.sub(r'<rect [^>]*filter="url\(#grain\)"/>', "", svg)
    # The 1024-square portrait stands in the middle of a 1280x720 picture of the same wall.
    body = svg[svg.index("<defs>"):svg.rindex("</svg>")]
    frame = (f'<svg xmlns="http://www.w3.org/2000/svg" width="1280" height="720" viewBox="0 0 1280 720">'
             f'<rect width="1280" height="720" fill="{wall}"/>'
             f'<svg x="280" y="0" width="720" height="720" viewBox="0 0 1024 1024">{body}</svg></svg>\n')
    with open(out, "w", encoding="utf-8") as fh:
        fh.write(frame)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
