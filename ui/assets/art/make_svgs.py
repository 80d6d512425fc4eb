#!/usr/bin/env python3
"""Writes the studio's picture sources (*.svg beside this file) from the drawing code in gen/.

Usage: make_svgs.py [name ...]   (no names: every picture)
"""

import os
import sys

sys.dont_write_bytecode = True  # keep the source folder free of caches
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "gen"))

from anime import sora  # noqa: E402
from brand import PICTURES as BRAND  # noqa: E402
from people import PEOPLE  # noqa: E402
from scenes import SCENES  # noqa: E402

PICTURES = dict(BRAND, **PEOPLE, sora=sora, **SCENES)


def main(names):
    unknown = [x for x in names if x not in PICTURES]
    if unknown:
        sys.exit(f"unknown picture: {', '.join(unknown)} (known: {', '.join(PICTURES)})")
    for name in names or PICTURES:
        out = os.path.join(HERE, f"{name}.svg")
        with open(out, "w", encoding="utf-8") as fh:
            fh.write(PICTURES[name]())
        print(f"wrote {os.path.relpath(out)}")


if __name__ == "__main__":
    main(sys.argv[1:])
