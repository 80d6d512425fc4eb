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


def crew_tee(f, base, light, dark, band=None, rib=14):
    """Crew-neck t-shirt or sweater: body, neck band and soft folds."""
    nl_w, nl_top, nl_bottom = f["neck_w"] + 26, 716, 772
    body = torso_path(nl_w, nl_top, nl_bottom)
    collar = path((CX - nl_w - 4, nl_top - 2), [
        ((CX - nl_w + 2, nl_bottom - 20), (CX - 50, nl_bottom + 2), (CX, nl_bottom + 2)),
        ((CX + 50, nl_bottom + 2), (CX + nl_w - 2, nl_bottom - 20), (CX + nl_w + 4, nl_top - 2)),
    ], close=False)
    return g([
        fabric_defs(base, light, dark),
        P(body, fill="url(#clothG)"),
        folds(dark),
        P(collar, fill="none", stroke=dark, stroke_width=rib + 10, opacity=0.5, filter="url(#b6)",
          transform="translate(0,10)"),
        P(collar, fill="none", stroke=band or base, stroke_width=rib, stroke_linecap="round"),
        P(collar, fill="none", stroke=light, stroke_width=2, opacity=0.5, transform=f"translate(0,{-rib / 2 + 1})"),
    ])


def knit_sweater(f):
    """Cream knit sweater: thick ribbed collar and vertical knit ribs."""
    base, light, dark = "#EADFCB", "#F6EFE2", "#BFAF94"
    nl_w, nl_top, nl_bottom = f["neck_w"] + 30, 712, 778
    body = torso_path(nl_w, nl_top, nl_bottom)
    ribs = []
    for i in range(-14, 15):
        x = CX + i * 32
        bend = i * 2.2
        ribs.append(P(path((x, 790), [((x + bend, 870), (x + bend * 1.6, 950), (x + bend * 2, BOTTOM))],
                           close=False), fill="none", stroke=dark, stroke_width=3, opacity=0.28))
        ribs.append(P(path((x + 12, 790), [((x + 12 + bend, 870), (x + 12 + bend * 1.6, 950),
                                            (x + 12 + bend * 2, BOTTOM))], close=False),
                      fill="none", stroke=light, stroke_width=4, opacity=0.35))
    collar = path((CX - nl_w - 4, nl_top - 4), [
        ((CX - nl_w + 4, nl_bottom - 18), (CX - 52, nl_bottom + 4), (CX, nl_bottom + 4)),
        ((CX + 52, nl_bottom + 4), (CX + nl_w - 4, nl_bottom - 18), (CX + nl_w + 4, nl_top - 4)),
    ], close=False)
    band = [P(collar, fill="none", stroke=dark, stroke_width=40, opacity=0.45, filter="url(#b10)",
              transform="translate(0,14)"),
            P(collar, fill="none", stroke="#E3D6BE", stroke_width=28, stroke_linecap="round")]
    for k in range(-9, 10):
        t = k / 10
        x = CX + t * (nl_w + 2)
        y = nl_bottom + 4 - (1 - t * t) * 0 - (t * t) * (nl_bottom - nl_top + 6) * 0.98
        band.append(P(f"M{x:.1f},{y - 12:.1f}l{t * 6:.1f},24", stroke=dark, stroke_width=2.2, opacity=0.45))
    return g([fabric_defs(base, light, dark), f'<clipPath id="torsoClip"><path d="{body}"/></clipPath>',
              P(body, fill="url(#clothG)"), g(ribs, clip_path="url(#torsoClip)"), folds("#9C8A6E", 0.3)] + band)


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
