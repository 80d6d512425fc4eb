"""Collared clothes: David's navy overshirt over a white tee, Camila's olive shirt."""

from body import BOTTOM, fabric_defs, folds, torso_path
from svgkit import CX, C, P, g, lin, mirror_d, mirror_path, path, sym


def _collar_wing(nl_w, nl_top, point, out):
    """Left collar wing: from behind the neck round to its point, then back out over the shoulder."""
    return path((CX - nl_w + 6, nl_top - 26), [
        ((CX - nl_w - 14, nl_top + 10), (point[0] - 30, point[1] - 50), point),
        ((point[0] - 20, point[1] - 6), (out[0] + 30, out[1] + 14), out),
        ((out[0] + 6, out[1] - 26), (CX - nl_w - 30, nl_top - 34), (CX - nl_w + 6, nl_top - 26)),
    ])


def overshirt(f):
    """Navy overshirt worn open over a white crew-neck tee."""
    nl_w, nl_top = f["neck_w"] + 22, 712
    navy, navy_l, navy_d = "#243552", "#34496E", "#131D30"
    body = torso_path(nl_w + 20, nl_top, 780)
    tee = sym((CX, 770), [
        ((CX - 40, 770), (CX - nl_w + 6, 750), (CX - nl_w - 2, nl_top - 4)),
        ((CX - nl_w - 30, 740), (CX - 112, 800), (CX - 104, 860)),
        ((CX - 112, 930), (CX - 128, 990), (CX - 134, BOTTOM)),
        ((CX - 60, BOTTOM), (CX - 20, BOTTOM), (CX, BOTTOM)),
    ])
    tee_band = path((CX - nl_w - 2, nl_top - 2), [((CX - nl_w + 6, 748), (CX - 40, 768), (CX, 768)),
                                                 ((CX + 40, 768), (CX + nl_w - 6, 748), (CX + nl_w + 2, nl_top - 2))],
                    close=False)
    placket = ((CX - 104, 860), [((CX - 112, 930), (CX - 128, 990), (CX - 134, BOTTOM))])
    wing = _collar_wing(nl_w + 8, nl_top, (CX - 100, 850), (CX - 215, 752))
    parts = [
        fabric_defs(navy, navy_l, navy_d),
        lin("teeG", 0, 0, 1, 0, [(0, "#F4F4F2"), (0.6, "#E6E6E3"), (1, "#C9CACB")]),
        P(body, fill="url(#clothG)"),
        folds("#0A111E", 0.45),
        P(tee, fill="url(#teeG)"),
        P(tee_band, fill="none", stroke="#D9D9D6", stroke_width=12, stroke_linecap="round"),
        P(tee_band, fill="none", stroke="#9EA0A3", stroke_width=14, opacity=0.35, filter="url(#b4)",
          transform="translate(0,9)"),
    ]
    # front edges of the open shirt, with a shadow falling on the tee
    for mirror in (False, True):
        edge = (mirror_path if mirror else path)(placket[0], placket[1], close=False)
        parts += [P(edge, fill="none", stroke="#6B6F76", stroke_width=16, opacity=0.35, filter="url(#b6)",
                    transform=f"translate({-8 if mirror else 8},0)"),
                  P(edge, fill="none", stroke=navy_l, stroke_width=3, opacity=0.8)]
    parts += [
        P(wing, fill=navy_d, opacity=0.6, filter="url(#b6)", transform="translate(0,10)"),
        P(wing, fill="#2C4064"),
        P(mirror_d(wing), fill=navy, opacity=1),
        P(mirror_d(wing), fill=navy_d, opacity=0.25),
        P(wing, fill="none", stroke=navy_l, stroke_width=2.4, opacity=0.8),
        P(mirror_d(wing), fill="none", stroke=navy_l, stroke_width=2.4, opacity=0.6),
    ]
    return g(parts + _pockets_and_buttons(navy, navy_l, navy_d))


def _pockets_and_buttons(navy, navy_l, navy_d):
    """Chest pockets with flaps, and buttons down each open front."""
    parts = []
    for side in (-1, 1):
        x = CX + side * 215
        parts += [P(f"M{x - 55},905 h110 v100 h-110 Z", fill="none", stroke=navy_d, stroke_width=3, opacity=0.7),
                  P(f"M{x - 58},900 h116 l-6,34 h-104 Z", fill=navy_l if side < 0 else navy, opacity=0.9),
                  C(x, 925, 6, fill="#1A2336")]
        for y in (900, 980):
            bx = CX + side * (118 + (y - 860) * 0.18)
            parts.append(C(bx + side * 16, y, 7, fill="#1B2438", stroke=navy_l, stroke_width=1.5))
    return parts


def olive_shirt(f):
    """Olive button-up shirt, top button open, soft collar."""
    nl_w, nl_top = f["neck_w"] + 18, 712
    olive, olive_l, olive_d = "#6E7445", "#899060", "#474B2A"
    body = torso_path(nl_w, nl_top, 850, vee=True)
    wing = _collar_wing(nl_w + 6, nl_top, (CX - 20, 840), (CX - 190, 752))
    placket = path((CX - 2, 850), [((CX - 2, 920), (CX - 4, 980), (CX - 5, BOTTOM))], close=False)
    skin = f["skin"]
    parts = [
        # the open neck shows the breastbone's soft shadow
        P(path((CX, 760), [((CX - 2, 790), (CX, 820), (CX, 850))], close=False), fill="none",
          stroke=skin["deep"], stroke_width=8, opacity=0.3, filter="url(#b4)"),
        fabric_defs(olive, olive_l, olive_d),
        P(body, fill="url(#clothG)"),
        folds("#2E311A", 0.45),
        P(placket, fill="none", stroke=olive_d, stroke_width=26, opacity=0.3, filter="url(#b4)",
          transform="translate(6,0)"),
        P(placket, fill="none", stroke=olive_l, stroke_width=3, opacity=0.6, transform="translate(-12,0)"),
        P(placket, fill="none", stroke=olive_d, stroke_width=2.5, opacity=0.7, transform="translate(14,0)"),
        P(wing, fill=olive_d, opacity=0.55, filter="url(#b6)", transform="translate(0,10)"),
        P(mirror_d(wing), fill=olive_d, opacity=0.55, filter="url(#b6)", transform="translate(0,10)"),
        P(wing, fill=olive_l),
        P(mirror_d(wing), fill=olive),
        P(wing, fill="none", stroke=olive_d, stroke_width=2, opacity=0.6),
        P(mirror_d(wing), fill="none", stroke=olive_d, stroke_width=2, opacity=0.6),
    ]
    for y in (905, 995):
        parts.append(C(CX + 1, y, 7.5, fill="#D9D2BC", stroke="#8E8872", stroke_width=1.5))
    for side in (-1, 1):
        x = CX + side * 190
        parts.append(P(f"M{x - 60},910 h120 v105 h-120 Z", fill="none", stroke=olive_d, stroke_width=2.5,
                       opacity=0.6))
    return g(parts)
