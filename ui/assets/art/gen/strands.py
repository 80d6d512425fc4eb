"""Hair texture: many thin curved strokes combed between a root line and a tip line."""

import random

from svgkit import P, g, n


def bez(seg, t):
    """Point at t on a cubic given as (p0, c1, c2, p3)."""
    p0, c1, c2, p3 = seg
    u = 1 - t
    return (u ** 3 * p0[0] + 3 * u * u * t * c1[0] + 3 * u * t * t * c2[0] + t ** 3 * p3[0],
            u ** 3 * p0[1] + 3 * u * u * t * c1[1] + 3 * u * t * t * c2[1] + t ** 3 * p3[1])


def lerp(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)


def comb(seed, count, roots, tips, colors, width=(1.5, 3.5), span=(0.25, 1.0), bend=0.0, wave=0.0,
         opacity=(0.25, 0.6), clip=None):
    """Strokes from points on `roots` to matching points on `tips` (both cubics).

    Each stroke covers a random part of its root-to-tip path, so the texture looks combed rather
    than ruled. `bend` pushes the middle of each stroke sideways (in pixels); `wave` adds an S.
    """
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        t = rng.random()
        a = bez(roots, min(1, max(0, t + rng.uniform(-0.02, 0.02))))
        b = bez(tips, min(1, max(0, t + rng.uniform(-0.03, 0.03))))
        u0 = rng.uniform(0, 1 - span[0])
        u1 = min(1, u0 + rng.uniform(*span))
        p0, p3 = lerp(a, b, u0), lerp(a, b, u1)
        dx, dy = p3[0] - p0[0], p3[1] - p0[1]
        ln = max(1e-6, (dx * dx + dy * dy) ** 0.5)
        nx, ny = -dy / ln, dx / ln
        k = bend * (u1 - u0) + rng.uniform(-4, 4)
        w = wave * (u1 - u0)
        c1 = (p0[0] + dx / 3 + nx * (k + w), p0[1] + dy / 3 + ny * (k + w))
        c2 = (p0[0] + 2 * dx / 3 + nx * (k - w), p0[1] + 2 * dy / 3 + ny * (k - w))
        d = (f"M{n(p0[0])},{n(p0[1])}C{n(c1[0])},{n(c1[1])} {n(c2[0])},{n(c2[1])} "
             f"{n(p3[0])},{n(p3[1])}")
        out.append(P(d, fill="none", stroke=rng.choice(colors), stroke_width=round(rng.uniform(*width), 1),
                     stroke_linecap="round", opacity=round(rng.uniform(*opacity), 2)))
    return g(out, clip_path=f"url(#{clip})" if clip else None)


def curls(seed, count, area, colors, r=(10, 20), width=(2, 4), opacity=(0.35, 0.8), clip=None):
    """Little open spirals scattered over a box (x0, y0, x1, y1): the texture of curly hair."""
    rng = random.Random(seed)
    x0, y0, x1, y1 = area
    out = []
    for _ in range(count):
        x, y = rng.uniform(x0, x1), rng.uniform(y0, y1)
        rr = rng.uniform(*r)
        a0 = rng.uniform(0, 6.28)
        sweep = rng.uniform(2.5, 4.5)
        out.append(_arc(x, y, rr, a0, sweep, rng.choice(colors), round(rng.uniform(*width), 1),
                        round(rng.uniform(*opacity), 2)))
    return g(out, clip_path=f"url(#{clip})" if clip else None)


def _arc(x, y, r, a0, sweep, color, w, op):
    import math
    pts = []
    steps = 6
    for i in range(steps + 1):
        a = a0 + sweep * i / steps
        rr = r * (1 - 0.35 * i / steps)
        pts.append((x + rr * math.cos(a), y + rr * math.sin(a) * 0.85))
    d = f"M{n(pts[0][0])},{n(pts[0][1])}" + "".join(
        f"Q{n(pts[i][0])},{n(pts[i][1])} {n((pts[i][0] + pts[i + 1][0]) / 2)},{n((pts[i][1] + pts[i + 1][1]) / 2)}"
        for i in range(1, steps))
    return P(d, fill="none", stroke=color, stroke_width=w, stroke_linecap="round", opacity=op)


def _catmull(points):
    """Cubic segments of a smooth curve through the points (Catmull-Rom)."""
    pts = [points[0]] + list(points) + [points[-1]]
    segs = []
    for i in range(1, len(pts) - 2):
        p0, p1, p2, p3 = pts[i - 1], pts[i], pts[i + 1], pts[i + 2]
        c1 = (p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6)
        segs.append((c1, c2, p2))
    return segs


def _segs_text(segs):
    return "".join(f"C{n(a[0])},{n(a[1])} {n(b[0])},{n(b[1])} {n(c[0])},{n(c[1])}" for a, b, c in segs)


def lock_shape(lines):
    """Closed outline of a lock of hair given as cross-section cubics, from its root to its tip.

    The first cross-section is the root edge, the last the tip; the two long sides run through
    the ends (t=0 and t=1) of every cross-section.
    """
    first, last = lines[0], lines[-1]
    side1 = [bez(L, 1) for L in lines]
    side0 = [bez(L, 0) for L in lines][::-1]
    d = f"M{n(first[0][0])},{n(first[0][1])}" + _segs_text([(first[1], first[2], first[3])])
    d += _segs_text(_catmull(side1)[0:])
    d += _segs_text([(last[2], last[1], last[0])])
    d += _segs_text(_catmull(side0))
    return d + "Z"


def flow(seed, count, lines, colors, width=(1.2, 3.0), opacity=(0.25, 0.6), span=(0.5, 1.0), clip=None,
         jitter=0.015):
    """Long strands that follow a lock of hair through every cross-section."""
    rng = random.Random(seed)
    out = []
    k = len(lines)
    for _ in range(count):
        t = rng.random()
        pts = [bez(L, min(1, max(0, t + rng.uniform(-jitter, jitter)))) for L in lines]
        a = rng.uniform(0, 1 - span[0])
        b = min(1, a + rng.uniform(*span))
        i0, i1 = int(a * (k - 1)), max(int(a * (k - 1)) + 1, round(b * (k - 1)))
        pts = pts[i0:i1 + 1]
        if len(pts) < 2:
            continue
        d = f"M{n(pts[0][0])},{n(pts[0][1])}" + _segs_text(_catmull(pts))
        out.append(P(d, fill="none", stroke=rng.choice(colors), stroke_width=round(rng.uniform(*width), 1),
                     stroke_linecap="round", opacity=round(rng.uniform(*opacity), 2)))
    return g(out, clip_path=f"url(#{clip})" if clip else None)


def bumpy(points, bump=14, seed=1):
    """Closed outline through the points with a small outward bulge between each pair: curly hair."""
    rng = random.Random(seed)
    cx = sum(p[0] for p in points) / len(points)
    cy = sum(p[1] for p in points) / len(points)
    d = f"M{n(points[0][0])},{n(points[0][1])}"
    for i in range(len(points)):
        a, b = points[i], points[(i + 1) % len(points)]
        mxp, myp = (a[0] + b[0]) / 2, (a[1] + b[1]) / 2
        vx, vy = mxp - cx, myp - cy
        ln = max(1e-6, (vx * vx + vy * vy) ** 0.5)
        k = bump * rng.uniform(0.6, 1.4)
        d += f"Q{n(mxp + vx / ln * k * 2)},{n(myp + vy / ln * k * 2)} {n(b[0])},{n(b[1])}"
    return d + "Z"


def inside_poly(points):
    """Point-in-polygon test (even-odd) for the polygon through `points`."""
    def test(p):
        x, y = p
        hit = False
        for i in range(len(points)):
            (x1, y1), (x2, y2) = points[i], points[i - 1]
            if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                hit = not hit
        return hit
    return test


def lock_polygon(lines, pad=14):
    """Rough polygon around a lock (its cross-section ends, pushed outwards a little)."""
    a = [bez(L, 0) for L in lines]
    b = [bez(L, 1) for L in lines][::-1]
    pts = a + b
    cx = sum(p[0] for p in pts) / len(pts)
    cy = sum(p[1] for p in pts) / len(pts)
    out = []
    for x, y in pts:
        dx, dy = x - cx, y - cy
        ln = max(1e-6, (dx * dx + dy * dy) ** 0.5)
        out.append((x + dx / ln * pad, y + dy / ln * pad))
    return out
