"""Short hair: Marcus's side-swept crop and David's close crop, plus stubble and a short beard."""

import random

from strands import comb
from svgkit import CX, E, P, g, lin, path, sym


def hair_defs(h, id_="hairG"):
    return lin(id_, 0, 0, 1, 1, [(0, h["light"]), (0.5, h["base"]), (1, h["dark"])])


def crop(f, height=120, hairline=252, recess=26, sideburn=392, bulk=16):
    """Silhouette of short hair on the skull: a dome outside, the hairline shape inside.

    The hair is thick on top and thins out towards the sideburns, as a taper cut does.
    """
    top, side = height, f["temple_w"]
    o = side + bulk
    return path((CX - side - 6, sideburn), [
        ((CX - side - 10, 340), (CX - o - 6, 270), (CX - o + 4, 215)),
        ((CX - o + 10, top + 42), (CX - 92, top), (CX, top)),
        ((CX + 92, top), (CX + o - 10, top + 42), (CX + o - 4, 215)),
        ((CX + o + 6, 270), (CX + side + 10, 340), (CX + side + 6, sideburn)),
        ((CX + side + 2, sideburn), (CX + side - 6, sideburn - 10), (CX + side - 6, 330)),
        ((CX + side - 10, hairline + 40), (CX + 120, hairline + recess), (CX + 82, hairline + recess * 0.4)),
        ((CX + 40, hairline - 6), (CX - 40, hairline - 8), (CX - 82, hairline + recess * 0.3)),
        ((CX - 120, hairline + recess), (CX - side + 10, hairline + 40), (CX - side + 6, 330)),
        ((CX - side + 6, sideburn - 10), (CX - side - 2, sideburn), (CX - side - 6, sideburn)),
    ])


def fade_mask(top=285, bottom=400, low=0.35):
    """Mask that thins short hair out towards the ears, like a tapered cut."""
    v = int(255 * low)
    return (f'<linearGradient id="fadeG" x1="0" y1="{top}" x2="0" y2="{bottom}" gradientUnits="userSpaceOnUse">'
            f'<stop offset="0" stop-color="#FFFFFF"/><stop offset="1" stop-color="rgb({v},{v},{v})"/>'
            '</linearGradient>'
            f'<mask id="fadeMask" maskUnits="userSpaceOnUse" x="0" y="0" width="1024" height="1024">'
            f'<rect x="0" y="0" width="1024" height="1024" fill="url(#fadeG)"/></mask>')


def marcus_hair(f):
    """Short brown crop, longer on top and swept to one side."""
    h = f["hair"]
    d = crop(f, height=122, hairline=252, recess=30, bulk=22)
    quiff = path((CX - 128, 262), [
        ((CX - 160, 190), (CX - 90, 108), (CX + 10, 110)),
        ((CX + 100, 112), (CX + 160, 160), (CX + 154, 240)),
        ((CX + 120, 215), (CX + 40, 205), (CX - 20, 225)),
        ((CX - 60, 238), (CX - 100, 250), (CX - 128, 262)),
    ])
    roots = ((CX - 140, 290), (CX - 90, 245), (CX + 40, 236), (CX + 150, 275))
    tips = ((CX - 165, 185), (CX - 60, 105), (CX + 90, 108), (CX + 170, 190))
    back = g([])
    front = g([
        hair_defs(h),
        fade_mask(),
        f'<clipPath id="hairClip"><path d="{d}"/></clipPath>',
        f'<clipPath id="quiffClip"><path d="{quiff}"/></clipPath>',
        g([P(d, fill=h["dark"], filter="url(#b2)"),
           P(d, fill="url(#hairG)", opacity=0.85)], mask="url(#fadeMask)"),
        comb(11, 260, roots, tips, [h["light"], h["base"], h["dark"], h["shine"]], width=(2, 4.5),
             span=(0.3, 0.8), bend=18, clip="hairClip"),
        P(quiff, fill=h["base"], opacity=0.55, filter="url(#b3)"),
        comb(12, 170, ((CX - 130, 262), (CX - 90, 235), (CX + 30, 220), (CX + 160, 245)),
             ((CX - 150, 175), (CX - 70, 108), (CX + 80, 108), (CX + 160, 165)),
             [h["light"], h["shine"], h["base"]], width=(2, 4), span=(0.4, 0.9), bend=22, clip="quiffClip"),
        E(CX - 60, 170, 70, 26, fill=h["shine"], opacity=0.28, filter="url(#b10)"),
        P(d, fill="none", stroke=h["dark"], stroke_width=3, opacity=0.4, filter="url(#b2)"),
        # soft shadow that the hairline casts on the forehead
        g([P(d, fill="none", stroke=f["skin"]["deep"], stroke_width=16, opacity=0.3, filter="url(#b6)",
             transform="translate(0,8)")], clip_path="url(#faceClip)"),
    ])
    return back, front


def david_hair(f):
    """Close-cropped black hair with a soft taper, drawn as dense tiny coils."""
    h = f["hair"]
    d = crop(f, height=150, hairline=244, recess=14, sideburn=400, bulk=10)
    rng = random.Random(5)
    dots = []
    for _ in range(1600):
        x, y = rng.uniform(CX - 190, CX + 190), rng.uniform(140, 400)
        r = rng.uniform(1.4, 3)
        dots.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{r:.1f}" fill="{rng.choice([h["light"], h["dark"]])}" '
                    f'opacity="{rng.uniform(0.25, 0.6):.2f}"/>')
    front = g([
        hair_defs(h),
        fade_mask(300, 405, 0.55),
        g([P(d, fill="url(#hairG)", filter="url(#b1)"), g(dots, clip_path="url(#hairClip)")], mask="url(#fadeMask)"),
        f'<clipPath id="hairClip"><path d="{d}"/></clipPath>',
        E(CX - 55, 185, 80, 30, fill=h["shine"], opacity=0.25, filter="url(#b10)"),
        g([P(d, fill="none", stroke=f["skin"]["deep"], stroke_width=12, opacity=0.35, filter="url(#b4)",
             transform="translate(0,5)")], clip_path="url(#faceClip)"),
    ])
    return g([]), front


def stubble(f, color, opacity=0.22, seed=3):
    """Light stubble over the jaw, chin and upper lip."""
    my, yc, jw = f["mouth_y"], f["chin_y"], f["jaw_w"]
    area = sym((CX, f["nose_y"] + 26), [
        ((CX - 40, f["nose_y"] + 22), (CX - f["mouth_w"] - 30, my - 40), (CX - f["mouth_w"] - 40, my - 10)),
        ((CX - f["mouth_w"] - 60, my + 10), (CX - jw - 10, f["jaw_y"] - 60), (CX - jw - 20, f["cheek_y"] + 10)),
        ((CX - jw - 10, f["jaw_y"] + 10), (CX - 70, yc + 10), (CX, yc + 6)),
    ])
    rng = random.Random(seed)
    dots = [f'<circle cx="{rng.uniform(CX - 180, CX + 180):.1f}" cy="{rng.uniform(f["nose_y"], yc + 10):.1f}" '
            f'r="{rng.uniform(0.7, 1.3):.1f}" fill="{color}"/>' for _ in range(1800)]
    return g([
        f'<mask id="stubbleMask"><path d="{area}" fill="#FFFFFF" filter="url(#b10)"/></mask>',
        g([P(area, fill=color, opacity=opacity), g(dots, opacity=opacity * 0.9)], mask="url(#stubbleMask)"),
    ], clip_path="url(#faceClip)")


def short_beard(f, h):
    """Neat short beard and moustache that follow the jaw."""
    my, yc, jw, mw = f["mouth_y"], f["chin_y"], f["jaw_w"], f["mouth_w"]
    beard = sym((CX, my + 22), [
        ((CX - mw * 0.6, my + 22), (CX - mw - 12, my + 10), (CX - mw - 12, my - 14)),
        ((CX - mw - 30, my - 30), (CX - jw - 14, f["cheek_y"] + 30), (CX - jw - 26, f["cheek_y"] - 10)),
        ((CX - jw - 12, f["jaw_y"] + 30), (CX - 90, yc + 26), (CX, yc + 22)),
    ])
    stache = sym((CX, f["nose_y"] + 22), [
        ((CX - 20, f["nose_y"] + 20), (CX - mw - 8, my - 24), (CX - mw - 10, my + 2)),
        ((CX - mw + 4, my - 8), (CX - 20, my - 14), (CX, my - 13)),
    ])
    rng = random.Random(9)
    dots = [f'<circle cx="{rng.uniform(CX - 190, CX + 190):.1f}" cy="{rng.uniform(f["nose_y"], yc + 30):.1f}" '
            f'r="{rng.uniform(1, 2.2):.1f}" fill="{rng.choice([h["light"], h["dark"]])}" '
            f'opacity="{rng.uniform(0.25, 0.6):.2f}"/>' for _ in range(1500)]
    return g([
        f'<clipPath id="beardClip"><path d="{beard}"/><path d="{stache}"/></clipPath>',
        P(beard, fill=h["base"], opacity=0.9, filter="url(#b3)"),
        P(stache, fill=h["base"], opacity=0.95, filter="url(#b1)"),
        g(dots, clip_path="url(#beardClip)"),
    ])
