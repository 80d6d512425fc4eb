"""A front-facing illustrated head: face shape, ears, soft shading, eyes, brows, nose and mouth.

Light comes from the upper left (a window in every room), so the right side of each face falls
into soft shade. Every size below is in pixels of a 1024 x 1024 portrait.
"""

from strands import bez
from svgkit import CX, C, E, P, R, g, lin, mirror_path, path, rad, sym


def head_outline(f):
    """Face silhouette from the crown of the forehead down to the chin."""
    t, yc = f["top"], f["chin_y"]
    tw, cw, jw, chw, jy = f["temple_w"], f["cheek_w"], f["jaw_w"], f["chin_w"], f["jaw_y"]
    return sym((CX, t), [
        ((CX - tw * 0.62, t), (CX - tw, t + 45), (CX - tw - 4, f["temple_y"])),
        ((CX - tw - 8, f["temple_y"] + 55), (CX - cw, f["cheek_y"] - 45), (CX - cw, f["cheek_y"])),
        ((CX - cw, f["cheek_y"] + 50), (CX - jw - 14, jy - 40), (CX - jw, jy)),
        ((CX - jw + 22, jy + 40), (CX - chw - 26, yc - 10), (CX - chw, yc - 2)),
        ((CX - chw * 0.5, yc + 3), (CX - 12, yc + 3), (CX, yc + 3)),
    ])


def ear(f, side):
    """One ear; side -1 is the left of the picture."""
    ex = CX + side * (f["cheek_w"] - 6)
    y0, y1 = f["ear_top"], f["ear_bottom"]
    out = side * f.get("ear_out", 26)
    d = path((ex, y0), [
        ((ex + out * 0.9, y0 - 14), (ex + out * 1.25, y0 + 12), (ex + out * 1.05, (y0 + y1) / 2)),
        ((ex + out * 0.95, y1 - 18), (ex + out * 0.7, y1 + 4), (ex - side * 4, y1)),
    ])
    inner = path((ex + out * 0.25, y0 + 14), [
        ((ex + out * 0.8, y0 + 6), (ex + out * 0.85, y0 + 30), (ex + out * 0.65, (y0 + y1) / 2 + 6)),
        ((ex + out * 0.5, y1 - 22), (ex + out * 0.3, y1 - 20), (ex + out * 0.35, y1 - 12)),
    ], close=False)
    s = f["skin"]
    tone = s["base"] if side < 0 else s["shade"]
    return g([
        P(d, fill=tone),
        P(d, fill=s["deep"], opacity=0.35 if side < 0 else 0.45, filter="url(#b6)"),
        P(inner, fill="none", stroke=s["deep"], stroke_width=5, stroke_linecap="round", opacity=0.55),
        P(inner, fill="none", stroke=s["light"], stroke_width=2, stroke_linecap="round", opacity=0.4,
          transform=f"translate({-side * 3},-2)"),
    ], clip_path=None)


def skin_defs(f):
    s = f["skin"]
    return [
        rad("skinG", 0.4, 0.42, 0.75, [(0, s["light"]), (0.22, s["base"]), (0.75, s["shade"]), (1, s["deep"])],
            fx=0.3, fy=0.34),
        lin("formG", 0, 0, 1, 0, [(0, s["deep"], 0.12), (0.3, s["deep"], 0), (0.55, s["deep"], 0),
                                  (1, s["deep"], 0.5)]),
        lin("neckG", 0, 0, 0, 1, [(0, s["deep"]), (0.35, s["shade"]), (1, s["base"])]),
        f'<clipPath id="faceClip"><path d="{head_outline(f)}"/></clipPath>',
    ]


def shading(f):
    """Soft shade and light shapes inside the face, blurred so they read as form, not outlines."""
    nt, nw, mw = f["nose_y"], f["nose_w"], f["mouth_w"]
    fold_l = path((CX - nw * 1.2, nt + 2), [((CX - nw * 1.9, nt + 20), (CX - mw - 14, f["mouth_y"] - 22),
                                            (CX - mw - 12, f["mouth_y"] + 6))], close=False)
    fold_r = path((CX + nw * 1.2, nt + 2), [((CX + nw * 1.9, nt + 20), (CX + mw + 14, f["mouth_y"] - 22),
                                            (CX + mw + 12, f["mouth_y"] + 6))], close=False)
    return g(_contours(f, fold_l, fold_r) + _light_and_shade(f), clip_path="url(#faceClip)")


def _contours(f, fold_l, fold_r):
    """Folds beside the mouth, soft bags under the eyes and the jaw edge turning from the light."""
    s, ey = f["skin"], f["eye_y"]
    return [
        R(0, 0, 1024, 1024, fill="url(#formG)"),
        # nose-to-mouth folds and the soft bags under the eyes
        P(fold_l, fill="none", stroke=s["deep"], stroke_width=7, opacity=f.get("folds", 0.22), filter="url(#b4)"),
        P(fold_r, fill="none", stroke=s["deep"], stroke_width=9, opacity=f.get("folds", 0.22) * 1.3,
          filter="url(#b4)"),
        E(CX - f["eye_dx"] + 4, ey + 24, 30, 8, fill=s["deep"], opacity=0.18, filter="url(#b6)"),
        E(CX + f["eye_dx"] - 4, ey + 24, 30, 8, fill=s["deep"], opacity=0.24, filter="url(#b6)"),
        E(CX - f["eye_dx"] + 2, ey + 36, 28, 8, fill=s["light"], opacity=0.35, filter="url(#b6)"),
        # jaw edge turning away from the light
        P(head_outline(f), fill="none", stroke=s["deep"], stroke_width=26, opacity=0.28, filter="url(#b10)"),
    ]


def _light_and_shade(f):
    s = f["skin"]
    ey, nt, my, yc, cw = f["eye_y"], f["nose_y"], f["mouth_y"], f["chin_y"], f["cheek_w"]
    return [
        # shaded right cheek and temple, away from the window
        E(CX + cw * 0.95, ey + 40, cw * 0.55, 230, fill=s["shade"], opacity=0.75, filter="url(#b30)"),
        E(CX - cw * 1.12, ey + 30, cw * 0.3, 200, fill=s["shade"], opacity=0.45, filter="url(#b30)"),
        # under the cheekbones and along the jaw
        E(CX + cw * 0.62, my - 20, 40, 60, fill=s["deep"], opacity=0.25, filter="url(#b20)"),
        E(CX - cw * 0.66, my - 20, 34, 56, fill=s["shade"], opacity=0.35, filter="url(#b20)"),
        E(CX, yc + 40, f["jaw_w"] * 0.95, 70, fill=s["shade"], opacity=0.55, filter="url(#b20)"),
        # eye sockets
        E(CX - f["eye_dx"] + 2, ey - 4, 46, 26, fill=s["deep"], opacity=0.22, filter="url(#b10)"),
        E(CX + f["eye_dx"] - 2, ey - 4, 46, 26, fill=s["deep"], opacity=0.3, filter="url(#b10)"),
        E(CX + 4, ey - 8, 14, 22, fill=s["deep"], opacity=0.12, filter="url(#b10)"),
        # forehead, nose bridge, cheek and chin light
        E(CX - 40, f["top"] + 95, 95, 55, fill=s["light"], opacity=0.55, filter="url(#b20)"),
        E(CX - 5, (ey + nt) / 2, 10, 46, fill=s["light"], opacity=0.35, filter="url(#b10)"),
        E(CX - cw * 0.55, ey + 62, 45, 30, fill=s["light"], opacity=0.45, filter="url(#b20)"),
        E(CX - 10, yc - 28, 30, 16, fill=s["light"], opacity=0.4, filter="url(#b10)"),
        # blush
        E(CX - cw * 0.56, ey + 78, 44, 28, fill=s["blush"], opacity=f.get("blush", 0.28), filter="url(#b20)"),
        E(CX + cw * 0.56, ey + 78, 44, 28, fill=s["blush"], opacity=f.get("blush", 0.28) * 0.8,
          filter="url(#b20)"),
    ]


def _iris(f, ic, ir, at, h, sid):
    """Iris, pupil, the shadow of the upper lid and two catch lights, clipped to the eye opening."""
    return g([
        C(ic[0], ic[1], ir, fill="url(#irisG)"),
        C(ic[0], ic[1], ir * 0.42, fill="#120C0A"),
        C(ic[0], ic[1], ir, fill="none", stroke="#1A120E", stroke_width=2, opacity=0.6),
        P(path(at(-0.1, -h * 2), [(at(0.3, -h * 1.8), at(0.7, -h * 1.8), at(1.1, -h * 2)),
                                  (at(1.1, -h * 0.2), at(-0.1, -h * 0.2), at(-0.1, -h * 2))]),
          fill="#2A1A12", opacity=0.25, filter="url(#b4)"),
        C(ic[0] - ir * 0.35, ic[1] - ir * 0.38, ir * 0.24, fill="#FFFFFF", opacity=0.9),
        C(ic[0] + ir * 0.38, ic[1] + ir * 0.3, ir * 0.1, fill="#FFFFFF", opacity=0.5),
    ], clip_path=f"url(#{sid})")


def _lash_band(inner, upper, outer, side, color):
    """Lashes read as a heavier outer lid that ends in a small flick."""
    seg = (inner,) + upper
    band = [bez(seg, t) for t in (0.35, 0.5, 0.65, 0.8, 0.92, 1.0)]
    tip = (outer[0] + side * 13, outer[1] - 8)
    top = " L".join(f"{x:.1f},{y:.1f}" for x, y in band)
    under = " L".join(f"{x:.1f},{y - 1.5 - 3 * i / 5:.1f}" for i, (x, y) in enumerate(reversed(band)))
    d = f"M{top} Q{outer[0] + side * 8:.1f},{outer[1] - 1:.1f} {tip[0]:.1f},{tip[1]:.1f} {under}Z"
    return P(d, fill=color, stroke=color, stroke_width=1.5, stroke_linejoin="round")


def eye(f, side):
    """Almond eye with iris, catch light, lid line, crease and (optionally) lashes."""
    cx, cy = CX + side * f["eye_dx"], f["eye_y"]
    w, h = f["eye_w"], f["eye_h"]
    tilt = f.get("eye_tilt", 3)

    def at(u, dy):
        return (cx + side * (u - 0.5) * w, cy + dy)

    inner, outer = at(0, 3), at(1, -tilt)
    upper = (at(0.18, -h * 0.85), at(0.62, -h * 1.12), outer)
    lower = (at(0.78, h * 0.62), at(0.3, h * 0.72), inner)
    shape = path(inner, [upper, lower])
    gap = f.get("crease_gap", 6)
    crease = path(at(0.14, -h * 0.9 - gap * 0.6),
                  [(at(0.35, -h * 1.45 - gap), at(0.75, -h * 1.4 - gap), at(1.0, -tilt - h * 0.45))], close=False)
    lower_lid = path(at(0.95, -tilt + 2), [(at(0.72, h * 0.9), at(0.3, h * 0.95), at(0.05, 5))], close=False)
    sid = f"eye{'L' if side < 0 else 'R'}"
    deep, lash = f["skin"]["deep"], f.get("lash", "#24170F")
    parts = [
        f'<clipPath id="{sid}"><path d="{shape}"/></clipPath>',
        P(shape, fill="url(#scleraG)"),
        _iris(f, (cx + side * f.get("gaze", 0), cy + h * 0.1), h * f.get("iris", 1.02), at, h, sid),
        P(crease, fill="none", stroke=deep, stroke_width=2.6, stroke_linecap="round", opacity=f.get("crease", 0.55)),
        P(lower_lid, fill="none", stroke=deep, stroke_width=2, stroke_linecap="round", opacity=0.35),
        P(path(inner, [upper], close=False), fill="none", stroke=lash, stroke_width=f.get("lid_w", 4),
          stroke_linecap="round"),
    ]
    if f.get("lashes"):
        parts.append(_lash_band(inner, upper, outer, side, lash))
    return g(parts)


def brow(f, side):
    cx, cy = CX + side * f["eye_dx"], f["eye_y"] - f.get("brow_gap", 40)
    w = f["eye_w"] * 1.25
    t0 = f.get("brow_t", 11)
    t1 = t0 * 0.35
    arch = f.get("brow_arch", 9)

    def at(u, dy):
        return (cx + side * (u - 0.45) * w, cy + dy)

    start = at(0, t0 * 0.4)
    d = path(start, [
        (at(-0.03, 0), at(-0.02, -t0 * 0.6), at(0.03, -t0 * 0.75)),
        (at(0.25, -t0 - arch * 0.6), at(0.5, -t0 - arch), at(0.68, -t0 * 0.7 - arch)),
        (at(0.82, -t0 * 0.5 - arch * 0.9), at(0.95, -arch * 0.4), at(1.05, arch * 0.1)),
        (at(0.92, -arch * 0.3 + t1 * 0.3), at(0.8, -arch * 0.6 + t1), at(0.65, -arch * 0.75 + t1 * 1.6)),
        (at(0.45, -arch * 0.5 + t0 * 0.3), at(0.2, t0 * 0.35), start),
    ])
    col = f.get("brow", f["hair"]["base"])
    gid = f"brow{'L' if side < 0 else 'R'}"
    x1, x2 = (1, 0) if side < 0 else (0, 1)
    return g([lin(gid, x1, 0, x2, 0, [(0, col, 0.35), (0.3, col, 0.9), (1, col, 0.75)]),
              P(d, fill=f"url(#{gid})", filter="url(#b1)")])


def nose(f):
    s = f["skin"]
    nt, nw, ey = f["nose_y"], f["nose_w"], f["eye_y"]
    left_ala = path((CX - nw * 0.7, nt - 16), [((CX - nw * 1.15, nt - 8), (CX - nw * 1.12, nt + 12),
                                                (CX - nw * 0.62, nt + 12))], close=False)
    return g([
        P(path((CX + 12, ey + 8), [((CX + 18, ey + 45), (CX + nw * 0.7, nt - 40), (CX + nw * 0.8, nt - 6))],
               close=False), fill="none", stroke=s["deep"], stroke_width=9, opacity=0.28, filter="url(#b6)"),
        P(path((CX - 12, ey + 12), [((CX - 16, ey + 45), (CX - nw * 0.6, nt - 40), (CX - nw * 0.75, nt - 10))],
               close=False), fill="none", stroke=s["deep"], stroke_width=6, opacity=0.12, filter="url(#b6)"),
        E(CX + 6, nt + 24, nw * 1.05, 8, fill=s["deep"], opacity=0.35, filter="url(#b6)"),
        E(CX - 3, nt - 6, nw * 0.42, 10, fill=s["light"], opacity=0.6, filter="url(#b4)"),
        E(CX - nw * 1.05, nt + 2, nw * 0.5, 16, fill=s["deep"], opacity=0.22, filter="url(#b6)"),
        E(CX + nw * 1.05, nt + 2, nw * 0.55, 18, fill=s["deep"], opacity=0.35, filter="url(#b6)"),
        P(left_ala, fill="none", stroke=s["deep"], stroke_width=3, stroke_linecap="round", opacity=0.35),
        P(mirror_path((CX - nw * 0.7, nt - 16), [((CX - nw * 1.15, nt - 8), (CX - nw * 1.12, nt + 12),
                                                  (CX - nw * 0.62, nt + 12))], close=False),
          fill="none", stroke=s["deep"], stroke_width=3, stroke_linecap="round", opacity=0.45),
        E(CX - nw * 0.44, nt + 10, nw * 0.24, 3.6, fill=s["nostril"], opacity=0.6, filter="url(#b1)",
          transform=f"rotate(16 {CX - nw * 0.44:.1f} {nt + 10})"),
        E(CX + nw * 0.44, nt + 10, nw * 0.24, 3.6, fill=s["nostril"], opacity=0.7, filter="url(#b1)",
          transform=f"rotate(-16 {CX + nw * 0.44:.1f} {nt + 10})"),
    ])


def mouth(f):
    s = f["skin"]
    my, mw = f["mouth_y"], f["mouth_w"]
    up, lo, smile = f.get("lip_up", 11), f.get("lip_lo", 15), f.get("smile", 2)
    corner = (CX - mw, my - smile)
    upper = sym((CX, my - up * 0.78), [
        ((CX - 5, my - up * 0.95), (CX - 9, my - up * 1.08), (CX - 13, my - up * 1.05)),
        ((CX - mw * 0.45, my - up * 0.9), (CX - mw * 0.8, my - up * 0.35), corner),
        ((CX - mw * 0.7, my + 1), (CX - mw * 0.3, my + 2.5), (CX, my + 2)),
    ])
    lower = sym((CX, my + 2), [
        ((CX - mw * 0.3, my + 2.5), (CX - mw * 0.7, my + 1), corner),
        ((CX - mw * 0.75, my + lo * 0.55), (CX - mw * 0.45, my + lo * 1.05), (CX, my + lo * 1.08)),
    ])
    line = path(corner, [((CX - mw * 0.6, my + 1.5), (CX - mw * 0.25, my + 3.5), (CX, my + 2.5)),
                         ((CX + mw * 0.25, my + 3.5), (CX + mw * 0.6, my + 1.5), (CX + mw, my - smile))],
                close=False)
    return g([
        E(CX, my + lo + 12, mw * 0.55, 9, fill=s["deep"], opacity=0.3, filter="url(#b6)"),
        E(CX, my - up - 14, 9, 12, fill=s["deep"], opacity=0.14, filter="url(#b4)"),
        lin("lowerLipG", 0, 0, 0, 1, [(0, s["lip_dark"]), (0.35, s["lip"]), (1, s["lip_dark"])]),
        P(upper, fill=s["lip_dark"]),
        P(lower, fill="url(#lowerLipG)"),
        E(CX - 6, my + lo * 0.5, mw * 0.38, lo * 0.2, fill="#FFFFFF", opacity=0.25, filter="url(#b3)"),
        E(CX - 10, my - up * 0.55, mw * 0.3, up * 0.15, fill="#FFFFFF", opacity=0.12, filter="url(#b2)"),
        P(line, fill="none", stroke=s["mouth_line"], stroke_width=2.6, stroke_linecap="round", opacity=0.85),
        C(CX - mw - 1, my - smile - 1, 3, fill=s["deep"], opacity=0.35, filter="url(#b1)"),
        C(CX + mw + 1, my - smile - 1, 3, fill=s["deep"], opacity=0.35, filter="url(#b1)"),
    ])


def eye_defs(f):
    ic = f["iris_color"]
    return [
        rad("irisG", 0.5, 0.5, 0.5, [(0, ic[0]), (0.55, ic[1]), (1, ic[2])]),
        lin("scleraG", 0, 0, 0, 1, [(0, "#C9B8AE"), (0.45, "#F1EAE4"), (1, "#EDE4DE")]),
    ]


def head(f):
    """Ears, face with shading and features; hair is drawn by the caller around this."""
    s = f["skin"]
    outline = head_outline(f)
    parts = [ear(f, -1), ear(f, 1), P(outline, fill="url(#skinG)"), shading(f)]
    if f.get("stubble"):
        parts.append(f["stubble"])
    parts += [brow(f, -1), brow(f, 1), eye(f, -1), eye(f, 1), nose(f), mouth(f)]
    if f.get("beard"):
        parts.append(f["beard"])
    parts.append(P(outline, fill="none", stroke=s["deep"], stroke_width=2, opacity=0.25))
    return g(parts)
