"""The Nuvora mark (a lens with an N cut through it) and the two brand images built around it."""

from svgkit import C, P, R, blur, doc, g, lin, rad

BLUE, PINK, SKY, INK = "#0A84FF", "#EC4899", "#38BDF8", "#0A0B0E"


def mark_defs():
    return [
        lin("markFill", 0.1, 0.05, 0.9, 0.95, [(0, SKY), (0.45, BLUE), (1, PINK)]),
        rad("markSheen", 0.3, 0.22, 0.6, [(0, "#FFFFFF", 0.38), (1, "#FFFFFF", 0)]),
        lin("markRim", 0, 0, 1, 1, [(0, "#FFFFFF", 0.55), (0.5, "#FFFFFF", 0.08), (1, "#FFFFFF", 0.3)]),
        lin("glyphShade", 0, 0, 0, 1, [(0, "#FFFFFF"), (1, "#E8F1FF")]),
        blur("markBlur", 18),
    ]


def _glyph():
    """A heavy geometric N with rounded joints, centred on (512, 512)."""
    return ("M322,736 L322,318 C322,282 346,262 378,262 C398,262 414,270 426,288 L602,552 L602,300 "
            "C602,276 620,262 646,262 L676,262 C700,262 702,282 702,300 L702,706 C702,742 678,762 646,762 "
            "C626,762 610,754 598,736 L422,472 L422,724 C422,748 404,762 378,762 L348,762 C324,762 322,748 "
            "322,736 Z")


def mark(x=0, y=0, size=1024):
    """The mark drawn into a square box at (x, y); transparent outside the lens."""
    s = size / 1024
    return g([
        C(512, 540, 430, fill="#04060C", opacity=0.35, filter="url(#markBlur)"),
        C(512, 512, 448, fill="url(#markFill)"),
        C(512, 512, 448, fill="url(#markSheen)"),
        # inner lens ring: reads as a camera lens at large sizes and vanishes at small ones
        C(512, 512, 372, fill="none", stroke="#FFFFFF", stroke_width=10, opacity=0.22),
        C(512, 512, 440, fill="none", stroke="url(#markRim)", stroke_width=14),
        P(_glyph(), fill="#061226", opacity=0.3, filter="url(#markBlur)", transform="translate(0,14)"),
        P(_glyph(), fill="url(#glyphShade)"),
        C(760, 282, 34, fill="#FFFFFF", opacity=0.92),
    ], transform=f"translate({x},{y}) scale({s:.5f})")


def logo():
    return doc(1024, 1024, mark_defs(), [mark()], "Nuvora")


def _backdrop(w, h):
    return [
        R(0, 0, w, h, fill=INK),
        R(0, 0, w, h, fill="url(#glowBlue)"),
        R(0, 0, w, h, fill="url(#glowPink)"),
        R(0, 0, w, h, fill="url(#glowSky)"),
    ]


def _backdrop_defs():
    return [
        rad("glowBlue", 0.22, 0.2, 0.7, [(0, BLUE, 0.28), (1, BLUE, 0)]),
        rad("glowPink", 0.85, 0.9, 0.7, [(0, PINK, 0.22), (1, PINK, 0)]),
        rad("glowSky", 0.5, 0.45, 0.45, [(0, SKY, 0.08), (1, SKY, 0)]),
        lin("wordFill", 0, 0, 1, 0, [(0, "#FFFFFF"), (0.6, "#EAF3FF"), (1, "#CFE6FF")]),
    ]


FONT = "URW Gothic, Avant Garde, Nimbus Sans, DejaVu Sans, sans-serif"


def logo_full():
    w, h = 1024, 682
    body = _backdrop(w, h) + [
        mark(392, 78, 240),
        f'<text x="512" y="452" text-anchor="middle" font-family="{FONT}" font-weight="bold" font-size="132" '
        f'letter-spacing="2" fill="url(#wordFill)">Nuvora</text>',
        R(432, 488, 160, 4, fill="url(#markFill)", rx=2),
        f'<text x="512" y="548" text-anchor="middle" font-family="{FONT}" font-size="31" letter-spacing="1.5" '
        f'fill="#A7B0C0">Private Real-Time AI Avatar &amp; Voice Studio</text>',
    ]
    return doc(w, h, mark_defs() + _backdrop_defs(), body, "Nuvora")


def logo_icon():
    w, h = 1024, 682
    body = _backdrop(w, h) + [C(512, 341, 300, fill="url(#glowSky)"), mark(302, 131, 420)]
    return doc(w, h, mark_defs() + _backdrop_defs(), body, "Nuvora")


PICTURES = {"logo": logo, "logo-full": logo_full, "logo-icon": logo_icon}
