"""Sora: a hand-drawn 2D anime portrait with ink outlines, flat cel shading and big amber eyes."""

from rooms import anime_room
from svgkit import CX, C, E, P, R, blurs, doc, g, lin, mirror_d, path, rad, sym

INK = "#2A1B2E"
SKIN, SKIN_SHADE, SKIN_DEEP, BLUSH = "#FFE6D8", "#F5BCA8", "#E49A8A", "#FF8FA0"
HAIR, HAIR_SHADE, HAIR_LIGHT, HAIR_RIM, HAIR_INK = "#35447E", "#222C5C", "#5C78C4", "#9DBBF2", "#151A38"

ink = dict(stroke=INK, stroke_width=3.2, stroke_linejoin="round", stroke_linecap="round")
hair_ink = dict(stroke=HAIR_INK, stroke_width=3.2, stroke_linejoin="round", stroke_linecap="round")


def face_outline():
    return sym((CX, 196), [
        ((CX - 92, 196), (CX - 142, 240), (CX - 144, 330)),
        ((CX - 146, 410), (CX - 140, 468), (CX - 118, 520)),
        ((CX - 92, 566), (CX - 42, 600), (CX, 612)),
    ])


def back_hair():
    d = (f"M{CX - 196},300 C{CX - 214},120 {CX + 214},120 {CX + 196},300 "
         f"C{CX + 206},450 {CX + 222},610 {CX + 238},790 L{CX + 150},770 L{CX - 150},770 L{CX - 238},790 "
         f"C{CX - 222},610 {CX - 206},450 {CX - 196},300 Z")
    return g([P(d, fill=HAIR_SHADE, **hair_ink)])


def neck_and_body():
    neck = sym((CX, 540), [((CX - 50, 540), (CX - 56, 560), (CX - 56, 600)),
                           ((CX - 56, 660), (CX - 60, 700), (CX - 80, 740)),
                           ((CX - 40, 790), (CX - 10, 800), (CX, 800))])
    neck_shadow = sym((CX, 650), [((CX - 30, 650), (CX - 58, 620), (CX - 58, 560)), ((CX - 30, 600), (CX - 10, 612),
                                                                                     (CX, 612))])
    body = sym((CX, 860), [
        ((CX - 30, 830), (CX - 60, 770), (CX - 86, 722)),
        ((CX - 150, 740), (CX - 260, 760), (CX - 330, 790)),
        ((CX - 400, 820), (CX - 430, 880), (CX - 440, 960)),
        ((CX - 444, 1000), (CX - 446, 1060), (CX - 446, 1090)), ((CX - 200, 1090), (CX - 80, 1090), (CX, 1090)),
    ])
    collar_l = path((CX - 86, 722), [((CX - 160, 738), (CX - 300, 768), (CX - 360, 800)),
                                    ((CX - 330, 860), (CX - 250, 900), (CX - 180, 910)),
                                    ((CX - 120, 900), (CX - 40, 880), (CX, 900)),
                                    ((CX - 30, 850), (CX - 60, 790), (CX - 86, 722))])
    stripe_l = path((CX - 70, 760), [((CX - 140, 770), (CX - 270, 792), (CX - 326, 815))], close=False)
    bow = [P(f"M{CX},905 C{CX - 40},870 {CX - 95},880 {CX - 100},905 C{CX - 95},935 {CX - 40},940 {CX},905 Z",
             fill="#F59E0B", **ink),
           P(f"M{CX},905 C{CX + 40},870 {CX + 95},880 {CX + 100},905 C{CX + 95},935 {CX + 40},940 {CX},905 Z",
             fill="#F59E0B", **ink),
           P(f"M{CX - 30},915 L{CX - 55},1000 L{CX - 20},985 L{CX},925 Z", fill="#E58A00", **ink),
           P(f"M{CX + 30},915 L{CX + 55},1000 L{CX + 20},985 L{CX},925 Z", fill="#E58A00", **ink),
           P(f"M{CX - 60},895 C{CX - 40},890 {CX - 25},898 {CX - 15},905", fill="none", stroke="#FFD28A",
             stroke_width=4, stroke_linecap="round"),
           E(CX, 905, 18, 16, fill="#FBB23B", **ink)]
    clothes = _clothes(body, collar_l, stripe_l, bow)
    return g([
        P(neck, fill=SKIN, **ink),
        P(neck_shadow, fill=SKIN_SHADE),
        g(clothes, transform="translate(0,-34)"),
    ])


def _clothes(body, collar_l, stripe_l, bow):
    return [
        P(body, fill="#FBFBFF", **ink),
        # cel shade on the blouse, away from the light
        P(f"M{CX + 240},770 C{CX + 300},800 {CX + 380},840 {CX + 420},960 L{CX + 446},1090 L{CX + 300},1090 "
          f"C{CX + 320},960 {CX + 300},880 {CX + 240},770 Z", fill="#D9DEF0"),
        P(f"M{CX - 330},900 C{CX - 340},960 {CX - 345},1000 {CX - 350},1090", fill="none", stroke="#C4CBE3",
          stroke_width=4),
        P(collar_l, fill="#26346A", **ink), P(mirror_d(collar_l), fill="#1E2A58", **ink),
        P(stripe_l, fill="none", stroke="#FFFFFF", stroke_width=5),
        P(mirror_d(stripe_l), fill="none", stroke="#FFFFFF", stroke_width=5),
        *bow,
    ]


def eye(side):
    x = CX + side * 70
    inner, outer = x - side * 42, x + side * 42

    def X(dx):
        return x + side * dx

    white = path((X(-40), 410), [((X(-36), 452), (X(-10), 466), (X(4), 466)),
                                 ((X(26), 466), (X(40), 440), (X(40), 398)),
                                 ((X(10), 378), (X(-20), 384), (X(-40), 410))])
    lash = path((X(-44), 414), [((X(-34), 380), (X(0), 364), (X(30), 372)),
                                ((X(44), 376), (X(52), 388), (X(58), 402)),
                                ((X(50), 398), (X(44), 394), (X(40), 392)),
                                ((X(14), 380), (X(-18), 384), (X(-38), 414))])
    lid = path((X(-30), 372), [((X(-10), 356), (X(20), 354), (X(38), 364))], close=False)
    lower = path((X(2), 468), [((X(18), 467), (X(30), 458), (X(36), 446))], close=False)
    cid = f"animeEye{'L' if side < 0 else 'R'}"
    return g([
        f'<clipPath id="{cid}"><path d="{white}"/></clipPath>',
        P(white, fill="#FFFFFF"),
        g([E(X(0), 428, 31, 41, fill="url(#animeIris)"),
           E(X(0), 426, 31, 41, fill="none", stroke="#5A2A06", stroke_width=3),
           E(X(1), 424, 13, 19, fill="#3A1804"),
           P(f"M{X(-30)},380 L{X(40)},380 L{X(40)},408 C{X(10)},398 {X(-14)},398 {X(-30)},412 Z", fill="#7A4A6A",
             opacity=0.35),
           E(X(-12), 406, 10, 13, fill="#FFFFFF"),
           C(X(15), 446, 5, fill="#FFFFFF"),
           E(X(2), 452, 16, 5, fill="#FFE6A6", opacity=0.8)], clip_path=f"url(#{cid})"),
        P(white, fill="none", stroke=INK, stroke_width=1.6, opacity=0.6),
        P(lash, fill=INK),
        P(lid, fill="none", stroke=INK, stroke_width=2.2, opacity=0.7),
        P(lower, fill="none", stroke=INK, stroke_width=2.4),
        P(f"M{X(-42)},416 l{side * -4:.0f},6", stroke=INK, stroke_width=2.4, stroke_linecap="round"),
    ])


def brow(side):
    x = CX + side * 70
    d = (f"M{x - side * 38},352 C{x - side * 14},338 {x + side * 14},336 {x + side * 40},344 "
         f"C{x + side * 14},342 {x - side * 14},344 {x - side * 38},356 Z")
    return P(d, fill="#3A2A4A", stroke="#3A2A4A", stroke_width=2, stroke_linejoin="round")


def face():
    out = face_outline()
    bang_shadow = (f"M{CX - 150},300 L{CX - 128},372 L{CX - 96},318 L{CX - 70},386 L{CX - 40},326 L{CX - 6},380 "
                   f"L{CX + 30},322 L{CX + 60},392 L{CX + 92},320 L{CX + 126},372 L{CX + 150},300 Z")
    return g([
        f'<clipPath id="animeFace"><path d="{out}"/></clipPath>',
        P(out, fill=SKIN),
        g([P(bang_shadow, fill=SKIN_SHADE),
           P(f"M{CX + 150},300 C{CX + 130},420 {CX + 120},500 {CX + 60},600 L{CX + 160},620 L{CX + 170},300 Z",
             fill=SKIN_SHADE)], clip_path="url(#animeFace)"),
        P(out, fill="none", **ink),
        E(CX - 92, 488, 32, 13, fill=BLUSH, opacity=0.45, filter="url(#b4)"),
        E(CX + 92, 488, 32, 13, fill=BLUSH, opacity=0.45, filter="url(#b4)"),
        *[P(f"M{CX + s * (80 + k * 12)},{482 + k * 0}l{s * -6},12", stroke="#F36D86", stroke_width=2.4,
            stroke_linecap="round", opacity=0.8) for s in (-1, 1) for k in range(3)],
        brow(-1), brow(1), eye(-1), eye(1),
        P(f"M{CX + 4},482 L{CX - 2},496 L{CX + 6},497", fill="none", stroke=SKIN_DEEP, stroke_width=2.6,
          stroke_linecap="round", stroke_linejoin="round"),
        P(f"M{CX - 24},536 Q{CX},546 {CX + 24},536 Q{CX + 14},566 {CX},566 Q{CX - 14},566 {CX - 24},536 Z",
          fill="#A93A4C", **ink),
        P(f"M{CX - 12},556 Q{CX},548 {CX + 12},556 Q{CX + 6},565 {CX},565 Q{CX - 6},565 {CX - 12},556 Z",
          fill="#F08A92"),
    ])


BANG_TIPS = [(152, 412), (108, 352), (60, 350), (4, 378), (-54, 350), (-108, 354), (-154, 414)]
BANG_NOTCHES = [(132, 300), (86, 286), (32, 290), (-26, 290), (-82, 288), (-134, 302)]


def crown_and_bangs():
    """Top of the hair and the pointed fringe, as one shape with a zig-zag lower edge."""
    d = f"M{CX - 174},350 C{CX - 190},170 {CX - 92},108 {CX},108 C{CX + 92},108 {CX + 190},170 {CX + 174},350 "
    pts = []
    for i, tip in enumerate(BANG_TIPS):
        pts.append(tip)
        if i < len(BANG_NOTCHES):
            pts.append(BANG_NOTCHES[i])
    prev = (174, 350)
    for x, y in pts:
        # fringe strands curve out towards the side of the face they fall on
        cxp = (prev[0] + x) / 2 + (8 if x > 0 else -8)
        cyp = (prev[1] + y) / 2
        d += f"Q{CX + cxp:.0f},{cyp:.0f} {CX + x},{y} "
        prev = (x, y)
    d += f"Q{CX - 168},390 {CX - 174},350 Z"
    return d


def side_lock(sign, x0, x1, top, bottom, width):
    X = (lambda v: CX + sign * v)
    return (f"M{X(x0)},{top} C{X(x0 + 14)},{top + 120} {X(x1 + 10)},{bottom - 120} {X(x1)},{bottom} "
            f"C{X(x1 - width * 0.3)},{bottom - 110} {X(x0 - width + 10)},{top + 120} {X(x0 - width)},{top + 20} Z")


def front_hair():
    crown = crown_and_bangs()
    locks = []
    for sign in (-1, 1):
        locks += [P(side_lock(sign, 206, 214, 330, 720, 40), fill=HAIR_SHADE, **hair_ink),
                  P(side_lock(sign, 178, 152, 330, 662, 44), fill=HAIR if sign < 0 else HAIR_SHADE, **hair_ink),
                  P(side_lock(sign, 168, 150, 350, 600, 22), fill=HAIR_LIGHT if sign < 0 else HAIR, opacity=0.55)]
    ring_top = f"M{CX - 150},236 Q{CX},120 {CX + 150},236"
    # the shine band's lower edge is jagged, as cel-shaded hair highlights are
    zig = " ".join(f"L{CX + 150 - k * 25},{250 - abs(6 - k) ** 2 * 1.9 + (12 if k % 2 else 0):.0f}"
                   for k in range(13))
    strands = [P(f"M{CX + x},{y} Q{CX + x * 0.9 + 4},{y - 60} {CX + x * 0.7},{y - 120}", fill="none",
                 stroke=HAIR_INK, stroke_width=2.2, opacity=0.6) for x, y in BANG_NOTCHES]
    return g([
        *locks,
        f'<clipPath id="crownClip"><path d="{crown}"/></clipPath>',
        P(crown, fill=HAIR),
        g([P(f"M{CX + 40},100 C{CX + 160},140 {CX + 200},240 {CX + 180},420 L{CX + 260},420 L{CX + 260},100 Z",
             fill=HAIR_SHADE),
           P(f"M{CX - 180},300 L{CX + 180},300 L{CX + 180},440 L{CX - 180},440 Z", fill=HAIR_SHADE, opacity=0.5),
           P(ring_top + " " + zig + " Z", fill=HAIR_LIGHT),
           P(f"M{CX - 120},200 Q{CX - 60},150 {CX + 10},146", fill="none", stroke=HAIR_RIM, stroke_width=7,
             stroke_linecap="round"),
           P(f"M{CX - 186},330 C{CX - 190},230 {CX - 150},160 {CX - 90},128", fill="none", stroke=HAIR_RIM,
             stroke_width=5, stroke_linecap="round", opacity=0.8),
           *strands], clip_path="url(#crownClip)"),
        P(crown, fill="none", **hair_ink),
    ])


def sora():
    defs = [blurs(1, 2, 4, 6, 10, 14),
            lin("animeIris", 0, 0, 0, 1, [(0, "#6B3206"), (0.35, "#C46A0C"), (0.7, "#F59E0B"), (1, "#FFD36B")])]
    body = [anime_room(), back_hair(), neck_and_body(), face(), front_hair(),
            R(0, 0, 1024, 1024, fill="url(#animeLight)")]
    defs.append(rad("animeLight", 0.2, 0.15, 0.9, [(0, "#FFF6E8", 0.25), (1, "#FFF6E8", 0)]))
    return doc(1024, 1024, defs, body, "Sora")
