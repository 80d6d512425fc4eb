"""Long hair: Elena's soft waves, Mei's straight black hair and Camila's curls.

Each lock is a list of cross-sections (outer end first) running from the root to the tip; the
outline and the strands are both derived from them, so the texture always follows the lock.
"""

import random

from strands import bez, comb, flow, inside_poly, lock_polygon, lock_shape
from svgkit import CX, E, P, g, lin, mx, path


def xs(outer, inner):
    """A straight cross-section from the outer to the inner edge of a lock."""
    return (outer, _mix(outer, inner, 1 / 3), _mix(outer, inner, 2 / 3), inner)


def _mix(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)


def mirror_lock(lines):
    return [tuple(mx(p) for p in L) for L in lines]


def lock(id_, lines, h, seed, count=160, width=(1.2, 3.2), strands=None, sheen=0.3):
    """One lock: a gradient body shaded towards the face, strands following it, a soft edge.

    The lock also casts a soft shadow on whatever lies under it (face, neck, clothes).
    """
    d = lock_shape(lines)
    inner = "M" + " L".join(f"{x:.1f},{y:.1f}" for x, y in (bez(L, 0.9) for L in lines))
    outer = "M" + " L".join(f"{x:.1f},{y:.1f}" for x, y in (bez(L, 0.3) for L in lines[1:-1]))
    cols = strands or [h["light"], h["base"], h["dark"]]
    return g([
        P(d, fill="#000000", opacity=0.35, filter="url(#b10)", transform="translate(8,12)"),
        f'<clipPath id="{id_}"><path d="{d}"/></clipPath>',
        P(d, fill="url(#hairG)"),
        g([P(inner, fill="none", stroke=h["dark"], stroke_width=34, opacity=0.55, filter="url(#b10)"),
           P(outer, fill="none", stroke=h["shine"], stroke_width=18, opacity=sheen, filter="url(#b10)")],
          clip_path=f"url(#{id_})"),
        flow(seed, count, lines, cols, width=width, opacity=(0.2, 0.5), clip=id_),
        flow(seed + 50, count // 4, lines, [h["shine"]], width=(1, 2), opacity=(0.15, 0.35), clip=id_),
        P(d, fill="none", stroke=h["dark"], stroke_width=2, opacity=0.35, filter="url(#b1)"),
    ])


def hair_gradients(h):
    return [lin("hairG", 0, 0, 1, 1, [(0, h["light"]), (0.45, h["base"]), (1, h["dark"])]),
            lin("hairBackG", 0, 0, 0, 1, [(0, h["base"]), (1, h["dark"])])]


def back_mass(top, half, bottom, spread=30):
    return path((CX, top), [
        ((CX - half * 0.8, top), (CX - half, top + 60), (CX - half - 5, top + 150)),
        ((CX - half - 15, 420), (CX - half - spread, 620), (CX - half - spread, bottom)),
        ((CX - half * 0.5, bottom + 40), (CX + half * 0.5, bottom + 40), (CX + half + spread, bottom)),
        ((CX + half + spread, 620), (CX + half + 15, 420), (CX + half + 5, top + 150)),
        ((CX + half, top + 60), (CX + half * 0.8, top), (CX, top)),
    ])


def back_layer(h, top, half, bottom, spread, seed):
    """Hair seen behind the neck: darker, with a few long strands so it is not a flat block."""
    d = back_mass(top, half, bottom, spread)
    roots = ((CX - half - 20, 300), (CX - half * 0.5, 300), (CX + half * 0.5, 300), (CX + half + 20, 300))
    tips = ((CX - half - spread, bottom), (CX - half * 0.5, bottom + 20), (CX + half * 0.5, bottom + 20),
            (CX + half + spread, bottom))
    return g([*hair_gradients(h), f'<clipPath id="backClip"><path d="{d}"/></clipPath>',
              P(d, fill="url(#hairBackG)"),
              comb(seed, 140, roots, tips, [h["base"], h["dark"], h["light"]], width=(1.2, 2.6), span=(0.4, 1.0),
                   opacity=(0.2, 0.45), clip="backClip")])


def forehead_shadow(d, f):
    return g([P(d, fill=f["skin"]["deep"], opacity=0.4, filter="url(#b10)", transform="translate(6,10)")],
             clip_path="url(#faceClip)")


def elena_hair(f):
    """Shoulder-length light-brown waves from a side parting."""
    h = f["hair"]
    part = CX - 40
    left = [xs((part - 2, 136), (part, 206)), xs((CX - 122, 144), (CX - 96, 236)),
            xs((CX - 186, 212), (CX - 136, 282)), xs((CX - 204, 320), (CX - 140, 345)),
            xs((CX - 196, 420), (CX - 150, 430)), xs((CX - 222, 520), (CX - 160, 530)),
            xs((CX - 214, 610), (CX - 150, 615)), xs((CX - 242, 700), (CX - 170, 700)),
            xs((CX - 250, 770), (CX - 196, 770)), xs((CX - 222, 812), (CX - 212, 806))]
    right = [xs((part, 134), (part + 2, 206)), xs((CX + 40, 128), (CX + 20, 224)),
             xs((CX + 136, 150), (CX + 92, 248)), xs((CX + 194, 232), (CX + 134, 296)),
             xs((CX + 210, 340), (CX + 140, 362)), xs((CX + 204, 440), (CX + 152, 450)),
             xs((CX + 228, 540), (CX + 160, 548)), xs((CX + 218, 630), (CX + 150, 632)),
             xs((CX + 244, 716), (CX + 172, 714)), xs((CX + 250, 780), (CX + 200, 780)),
             xs((CX + 222, 824), (CX + 212, 818))]
    back = back_layer(h, 128, 196, 790, 48, 23)
    front = g([
        forehead_shadow(lock_shape(right), f),
        lock("lockL", left, h, 21),
        lock("lockR", right, h, 22, count=200),
        E(CX + 30, 170, 100, 22, fill=h["shine"], opacity=0.3, filter="url(#b10)"),
    ])
    return back, front


def mei_hair(f):
    """Long, straight black hair with a centre parting and a soft sheen."""
    h = f["hair"]
    left = [xs((CX - 4, 130), (CX - 2, 204)), xs((CX - 90, 138), (CX - 70, 222)),
            xs((CX - 160, 198), (CX - 120, 266)), xs((CX - 182, 300), (CX - 136, 322)),
            xs((CX - 188, 420), (CX - 142, 420)), xs((CX - 192, 540), (CX - 136, 540)),
            xs((CX - 200, 650), (CX - 142, 645)), xs((CX - 226, 740), (CX - 156, 735)),
            xs((CX - 236, 820), (CX - 170, 815)), xs((CX - 232, 886), (CX - 178, 884)),
            xs((CX - 230, 896), (CX - 182, 896))]
    right = mirror_lock(left)
    sheen = path((CX - 150, 215), [((CX - 100, 160), (CX + 100, 160), (CX + 150, 215))], close=False)
    back = back_layer(h, 126, 188, 900, 26, 33)
    front = g([
        forehead_shadow(lock_shape(left), f),
        forehead_shadow(lock_shape(right), f),
        lock("lockL", left, h, 31, count=200, width=(1, 2.2), strands=[h["base"], h["dark"], h["light"]],
             sheen=0.1),
        lock("lockR", right, h, 32, count=200, width=(1, 2.2), strands=[h["base"], h["dark"], h["light"]],
             sheen=0.1),
        P(sheen, fill="none", stroke=h["shine"], stroke_width=22, opacity=0.3, filter="url(#b10)"),
    ])
    return back, front


def ringlet(seed, pts, h, r=14, pitch=20, width=4.0):
    """A corkscrew curl along a line: stacked arcs, each with a dark underside and a light top."""
    import math
    rng = random.Random(seed)
    lines = []
    total = sum(math.dist(pts[i], pts[i + 1]) for i in range(len(pts) - 1))
    steps = max(1, int(total / pitch))
    for k in range(steps):
        t = (k + rng.uniform(0, 0.3)) / steps
        # position along the polyline
        dist, i = t * total, 0
        while i < len(pts) - 2 and dist > math.dist(pts[i], pts[i + 1]):
            dist -= math.dist(pts[i], pts[i + 1])
            i += 1
        seg = math.dist(pts[i], pts[i + 1]) or 1
        u = min(1, dist / seg)
        x = pts[i][0] + (pts[i + 1][0] - pts[i][0]) * u
        y = pts[i][1] + (pts[i + 1][1] - pts[i][1]) * u
        rr = r * rng.uniform(0.8, 1.15) * (1 - 0.35 * t)
        a = f"M{x - rr:.1f},{y - pitch * 0.2:.1f} Q{x:.1f},{y + pitch * 0.9:.1f} {x + rr:.1f},{y + pitch * 0.2:.1f}"
        lines.append(P(a, fill="none", stroke=h["dark"], stroke_width=width + 3, stroke_linecap="round",
                       opacity=0.55))
        lines.append(P(a, fill="none", stroke=rng.choice([h["light"], h["shine"], h["base"]]),
                       stroke_width=width, stroke_linecap="round", opacity=round(rng.uniform(0.45, 0.85), 2),
                       transform="translate(0,-3)"))
    return lines


def _column(rng, top, bottom, sway):
    """A gently swaying line of points from top to bottom."""
    import math
    n = 6
    ph = rng.uniform(0, 6.28)
    return [(top[0] + (bottom[0] - top[0]) * i / n + sway * math.sin(ph + i * 1.3),
             top[1] + (bottom[1] - top[1]) * i / n) for i in range(n + 1)]


def curl_texture(seed, count, box, h, r=(10, 20), width=(3, 4.6), inside=None):
    """Loose C- and S-shaped curls in random directions: the look of a head of curly hair."""
    import math
    rng = random.Random(seed)
    x0, y0, x1, y1 = box
    out = []
    for _ in range(count):
        x, y = rng.uniform(x0, x1), rng.uniform(y0, y1)
        if inside and not inside((x, y)):
            continue
        rr = rng.uniform(*r)
        a0 = rng.uniform(0, 2 * math.pi)
        sweep = rng.uniform(3.8, 6.4)
        pts = [(x + rr * (1 - 0.42 * k / 6) * math.cos(a0 + sweep * k / 6),
                y + rr * (1 - 0.42 * k / 6) * math.sin(a0 + sweep * k / 6)) for k in range(7)]
        mids = [((pts[k][0] + pts[k + 1][0]) / 2, (pts[k][1] + pts[k + 1][1]) / 2) for k in range(1, 6)]
        d = f"M{pts[0][0]:.1f},{pts[0][1]:.1f}" + "".join(
            f" Q{pts[k][0]:.1f},{pts[k][1]:.1f} {mids[k - 1][0]:.1f},{mids[k - 1][1]:.1f}" for k in range(1, 6)
        ) + f" L{pts[6][0]:.1f},{pts[6][1]:.1f}"
        w = round(rng.uniform(*width), 1)
        out.append(P(d, fill="none", stroke=h["dark"], stroke_width=w + 3, stroke_linecap="round", opacity=0.5,
                     transform="translate(1.5,2.5)"))
        out.append(P(d, fill="none", stroke=rng.choice([h["light"], h["light"], h["shine"], h["base"], h["base"]]),
                     stroke_width=w, stroke_linecap="round", opacity=round(rng.uniform(0.4, 0.85), 2)))
    return out


def camila_hair(f):
    """Voluminous dark curls framing the face and falling past the shoulders."""
    h = f["hair"]
    outline = _scallop(CX, 420, 272, 390, 30, 14, 5)
    left = [xs((CX - 20, 128), (CX - 10, 214)), xs((CX - 120, 138), (CX - 96, 234)),
            xs((CX - 205, 210), (CX - 134, 284)), xs((CX - 240, 330), (CX - 140, 350)),
            xs((CX - 252, 450), (CX - 148, 450)), xs((CX - 262, 570), (CX - 150, 575)),
            xs((CX - 270, 690), (CX - 160, 690)), xs((CX - 255, 790), (CX - 176, 800)),
            xs((CX - 232, 850), (CX - 200, 850))]
    right = mirror_lock(left)
    back = [*hair_gradients(h), f'<clipPath id="massClip"><path d="{outline}"/></clipPath>',
            P(outline, fill="url(#hairBackG)"),
            g(curl_texture(61, 1100, (CX - 300, 20, CX + 300, 860), h, r=(8, 16), width=(2.4, 4),
                           inside=lambda p: ((p[0] - CX) / 290) ** 2 + ((p[1] - 420) / 410) ** 2 < 1),
              clip_path="url(#massClip)"),
            E(CX - 150, 260, 130, 200, fill=h["shine"], opacity=0.18, filter="url(#b30)")]
    front = [forehead_shadow(lock_shape(left), f), forehead_shadow(lock_shape(right), f)]
    for cid, lines, seed in (("lockL", left, 71), ("lockR", right, 72)):
        d = lock_shape(lines)
        front += [P(d, fill="#000000", opacity=0.35, filter="url(#b10)", transform="translate(8,12)"),
                  f'<clipPath id="{cid}"><path d="{d}"/></clipPath>', P(d, fill="url(#hairBackG)"),
                  g(curl_texture(seed, 1500, (CX - 300, 100, CX + 300, 880), h, r=(7, 15), width=(2.2, 3.8),
                                 inside=inside_poly(lock_polygon(lines))),
                    clip_path=f"url(#{cid})"),
                  g([P(d, fill="none", stroke=h["dark"], stroke_width=30, opacity=0.5, filter="url(#b10)")],
                    clip_path=f"url(#{cid})")]
        # loose curls breaking the outline
        edge = [bez(L, 0) for L in lines[2:]] + [bez(L, 1) for L in lines[3:]]
        rng = random.Random(seed)
        pick = [p for p in edge for _ in range(3)]
        for x, y in pick:
            front += curl_texture(rng.randint(0, 10 ** 6), 1, (x - 12, y - 12, x + 12, y + 12), h, r=(9, 15))
    return g(back), g(front)


def _scallop(cx, cy, rx, ry, k, bump, seed):
    """Ellipse-like outline with round bumps, for the silhouette of curly hair."""
    import math
    rng = random.Random(seed)
    pts = [(cx + rx * math.cos(2 * math.pi * i / k), cy + ry * math.sin(2 * math.pi * i / k)) for i in range(k)]
    d = f"M{pts[0][0]:.1f},{pts[0][1]:.1f}"
    for i in range(k):
        a, b = pts[i], pts[(i + 1) % k]
        m = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
        v = (m[0] - cx, m[1] - cy)
        ln = math.hypot(*v) or 1
        kk = bump * rng.uniform(0.7, 1.3)
        d += f" Q{m[0] + v[0] / ln * kk * 2:.1f},{m[1] + v[1] / ln * kk * 2:.1f} {b[0]:.1f},{b[1]:.1f}"
    return d + "Z"
