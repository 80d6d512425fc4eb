"""Neck, shoulders and the clothes of each persona."""

from svgkit import CX, E, P, g, lin, mirror_path, path, sym

BOTTOM = 1040


def neck(f):
    s = f["skin"]
    nw, top = f["neck_w"], f["jaw_y"] - 40
    d = sym((CX, top), [
        ((CX - nw * 0.6, top), (CX - nw, top), (CX - nw, top + 40)),
        ((CX - nw, 650), (CX - nw - 4, 690), (CX - nw - 40, 725)),
        ((CX - nw - 80, 760), (CX - nw - 90, 800), (CX - nw - 90, 860)),
        ((CX - 60, 860), (CX - 20, 860), (CX, 860)),
    ])
    chin_shadow = sym((CX, f["chin_y"] + 38), [
        ((CX - 40, f["chin_y"] + 38), (CX - nw - 4, f["jaw_y"] + 30), (CX - nw - 6, f["jaw_y"] - 10)),
        ((CX - nw, f["jaw_y"] - 60), (CX - 30, f["chin_y"] - 20), (CX, f["chin_y"] - 20)),
    ])
    return g([
        f'<clipPath id="neckClip"><path d="{d}"/></clipPath>',
        P(d, fill="url(#neckG)"),
        g([
            P(chin_shadow, fill=s["deep"], opacity=0.75, filter="url(#b10)"),
            E(CX + nw * 0.75, 690, 26, 110, fill=s["deep"], opacity=0.4, filter="url(#b10)"),
            E(CX - nw * 0.6, 700, 18, 80, fill=s["light"], opacity=0.25, filter="url(#b10)"),
            # the two neck muscles running down to the collarbone notch
            P(path((CX - nw * 0.7, 640), [((CX - nw * 0.55, 690), (CX - 30, 725), (CX - 12, 745))], close=False),
              fill="none", stroke=s["deep"], stroke_width=6, opacity=f.get("neck_lines", 0.25), filter="url(#b4)"),
            P(path((CX + nw * 0.7, 640), [((CX + nw * 0.55, 690), (CX + 30, 725), (CX + 12, 745))], close=False),
              fill="none", stroke=s["deep"], stroke_width=6, opacity=f.get("neck_lines", 0.25) * 1.2,
              filter="url(#b4)"),
        ], clip_path="url(#neckClip)"),
    ])


def torso_path(nl_w, nl_top, nl_bottom, shoulder=440, slope=772, vee=False):
    """Shoulders and chest, with a round neckline cut into the top edge.

    The trapezius runs almost straight from the neck to the shoulder point, then the deltoid
    rounds down into the arm.
    """
    sp = (CX - shoulder + 62, slope + 14)
    c1 = (CX - 8, nl_bottom - 12) if vee else (CX - nl_w * 0.5, nl_bottom)
    c2 = (CX - nl_w + 14, nl_top + 30) if vee else (CX - nl_w + 4, nl_bottom - (nl_bottom - nl_top) * 0.45)
    return sym((CX, nl_bottom), [
        (c1, c2, (CX - nl_w, nl_top)),
        ((CX - nl_w - 60, nl_top + 14), (CX - 220, slope - 18), sp),
        ((sp[0] - 50, sp[1] + 12), (CX - shoulder, sp[1] + 50), (CX - shoulder - 6, slope + 130)),
        ((CX - shoulder - 12, slope + 190), (CX - shoulder - 16, 1000), (CX - shoulder - 18, BOTTOM)),
        ((CX - 300, BOTTOM), (CX - 100, BOTTOM), (CX, BOTTOM)),
    ])


def fabric_defs(base, light, dark, id_="clothG"):
    return lin(id_, 0, 0, 1, 0.35, [(0, light), (0.45, base), (1, dark)])


def folds(color, opacity=0.35):
    """Shoulder seams, a chest fold and the shadow where each arm meets the body."""
    seam = path((CX - 300, 772), [((CX - 330, 820), (CX - 345, 880), (CX - 350, 960))], close=False)
    parts = [
        P(seam, fill="none", stroke=color, stroke_width=3, opacity=opacity),
        P(mirror_path((CX - 300, 772), [((CX - 330, 820), (CX - 345, 880), (CX - 350, 960))], close=False),
          fill="none", stroke=color, stroke_width=3, opacity=opacity),
        P(path((CX - 360, 960), [((CX - 365, 990), (CX - 368, 1010), (CX - 370, 1040))], close=False),
          fill="none", stroke=color, stroke_width=18, opacity=opacity * 0.8, filter="url(#b10)"),
        P(path((CX + 360, 960), [((CX + 365, 990), (CX + 368, 1010), (CX + 370, 1040))], close=False),
          fill="none", stroke=color, stroke_width=22, opacity=opacity, filter="url(#b10)"),
        P(path((CX - 200, 900), [((CX - 150, 930), (CX - 110, 960), (CX - 90, 1040))], close=False),
          fill="none", stroke=color, stroke_width=14, opacity=opacity * 0.5, filter="url(#b10)"),
        P(path((CX + 210, 880), [((CX + 160, 930), (CX + 130, 980), (CX + 120, 1040))], close=False),
          fill="none", stroke=color, stroke_width=16, opacity=opacity * 0.6, filter="url(#b10)"),
    ]
    return g(parts)


def collar_band(nl_w, nl_top, nl_bottom, rib):
    """Neck band that follows the neckline and runs out into the shoulder line at both ends."""
    o_w, o_b = nl_w + rib * 0.9, nl_bottom + rib
    d = path((CX - nl_w, nl_top), [
        ((CX - nl_w + 4, nl_bottom - (nl_bottom - nl_top) * 0.45), (CX - nl_w * 0.5, nl_bottom), (CX, nl_bottom)),
        ((CX + nl_w * 0.5, nl_bottom), (CX + nl_w - 4, nl_bottom - (nl_bottom - nl_top) * 0.45), (CX + nl_w, nl_top)),
        ((CX + o_w - 10, nl_top + rib * 0.2), (CX + o_w, nl_top + rib * 0.5), (CX + o_w - 2, nl_top + rib * 0.8)),
        ((CX + o_w - 8, o_b - (o_b - nl_top) * 0.4), (CX + o_w * 0.5, o_b), (CX, o_b)),
        ((CX - o_w * 0.5, o_b), (CX - o_w + 8, o_b - (o_b - nl_top) * 0.4), (CX - o_w + 2, nl_top + rib * 0.8)),
        ((CX - o_w, nl_top + rib * 0.5), (CX - o_w + 10, nl_top + rib * 0.2), (CX - nl_w, nl_top)),
    ])
    return d


def crew_tee(f, base, light, dark, band=None, rib=14):
    """Crew-neck t-shirt: body, neck band and soft folds."""
    nl_w, nl_top, nl_bottom = f["neck_w"] + 26, 716, 772
    body = torso_path(nl_w, nl_top, nl_bottom)
    ring = collar_band(nl_w, nl_top, nl_bottom, rib)
    return g([
        fabric_defs(base, light, dark),
        P(body, fill="url(#clothG)"),
        folds(dark),
        P(ring, fill=dark, opacity=0.5, filter="url(#b6)", transform="translate(0,9)"),
        P(ring, fill=band or base),
        P(ring, fill="none", stroke=light, stroke_width=1.5, opacity=0.35),
    ])


def _knit_pattern(dark, light):
    """Rows of small V stitches, the face of a stockinette knit."""
    return ('<pattern id="knit" width="13" height="10" patternUnits="userSpaceOnUse">'
            f'<path d="M0.5,0 Q2,7 6.5,10 M12.5,0 Q11,7 6.5,10" fill="none" stroke="{dark}" stroke-width="2" '
            'opacity="0.32"/>'
            f'<path d="M2.5,0.5 Q4,5.5 6.5,7.5 M10.5,0.5 Q9,5.5 6.5,7.5" fill="none" stroke="{light}" '
            'stroke-width="1.8" stroke-linecap="round" opacity="0.45"/></pattern>')


def knit_sweater(f):
    """Cream knit sweater with a thick ribbed collar."""
    base, light, dark = "#EADFCB", "#FBF6EC", "#B9A98D"
    nl_w, nl_top, nl_bottom = f["neck_w"] + 30, 712, 774
    body = torso_path(nl_w, nl_top, nl_bottom)
    rib = 26
    ring = collar_band(nl_w, nl_top, nl_bottom, rib)
    ribs = []
    for k in range(-12, 13):
        t = k / 12.5
        x = CX + t * (nl_w + rib * 0.45)
        y = nl_bottom + rib * 0.5 - (t * t) * (nl_bottom - nl_top) * 0.95
        ribs.append(f"M{x:.1f},{y - rib * 0.45:.1f}l{t * 8:.1f},{rib * 0.95:.1f}")
    return g([
        fabric_defs(base, light, dark), _knit_pattern(dark, light),
        P(body, fill="url(#clothG)"), P(body, fill="url(#knit)"),
        folds("#9C8A6E", 0.3),
        P(ring, fill=dark, opacity=0.45, filter="url(#b10)", transform="translate(0,12)"),
        f'<clipPath id="ribClip"><path d="{ring}"/></clipPath>',
        P(ring, fill="#E6DAC4"),
        g([P(" ".join(ribs), fill="none", stroke=dark, stroke_width=3, opacity=0.5)], clip_path="url(#ribClip)"),
        P(ring, fill="none", stroke=dark, stroke_width=1.5, opacity=0.4),
    ])


def black_top(f):
    """Minimal black top with a soft scoop neckline that shows the collarbones."""
    s = f["skin"]
    nl_w, nl_top, nl_bottom = f["neck_w"] + 95, 735, 815
    body = torso_path(nl_w, nl_top, nl_bottom, slope=780)
    bone = path((CX - 18, 770), [((CX - 60, 760), (CX - 110, 758), (CX - 150, 770))], close=False)
    edge = path((CX - nl_w, nl_top), [((CX - nl_w + 10, nl_bottom - 30), (CX - 70, nl_bottom), (CX, nl_bottom)),
                                      ((CX + 70, nl_bottom), (CX + nl_w - 10, nl_bottom - 30), (CX + nl_w, nl_top))],
                close=False)
    return g([
        P(bone, fill="none", stroke=s["deep"], stroke_width=5, opacity=0.35, filter="url(#b3)"),
        P(mirror_path((CX - 18, 770), [((CX - 60, 760), (CX - 110, 758), (CX - 150, 770))], close=False),
          fill="none", stroke=s["deep"], stroke_width=5, opacity=0.4, filter="url(#b3)"),
        P(bone, fill="none", stroke=s["light"], stroke_width=3, opacity=0.35, transform="translate(0,-6)"),
        fabric_defs("#1C1C21", "#34343C", "#0E0E11"),
        P(body, fill="url(#clothG)"),
        folds("#050507", 0.5),
        P(edge, fill="none", stroke="#45454F", stroke_width=2.5, opacity=0.7, transform="translate(0,3)"),
    ])
