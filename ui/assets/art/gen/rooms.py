"""Soft, out-of-focus rooms behind each portrait (a webcam at home, the window on the left)."""

import random

from svgkit import C, E, P, R, g, lin, path, rad


def _wall(top, bottom, glow):
    return [
        lin("wallG", 0, 0, 1, 0.2, [(0, top), (1, bottom)]),
        R(-120, -120, 1264, 1264, fill="url(#wallG)"),
        rad("glowG", 0.5, 0.5, 0.5, [(0, glow, 0.85), (1, glow, 0)]),
    ]


def _window(x, y, w, h, sky=("#F4F7FA", "#DCE6EE"), frame="#E9E4DC", panes=2):
    parts = [
        lin("skyG", 0, 0, 0, 1, [(0, sky[0]), (1, sky[1])]),
        R(x - 18, y - 18, w + 36, h + 36, fill=frame),
        R(x, y, w, h, fill="url(#skyG)"),
    ]
    for i in range(1, panes):
        parts.append(R(x + w * i / panes - 7, y, 14, h, fill=frame))
    parts.append(R(x, y + h * 0.42 - 7, w, 14, fill=frame))
    return parts


def _books(x0, y, width, height, colors, seed):
    rng = random.Random(seed)
    out, x = [], x0
    while x < x0 + width:
        bw = rng.uniform(16, 30)
        bh = height * rng.uniform(0.7, 1.0)
        out.append(R(x, y - bh, bw - 3, bh, fill=rng.choice(colors), rx=2))
        x += bw
    return out


def _plant(x, y, scale, leaf="#5E7F4F", dark="#3F5E38", pot="#D8CFC2"):
    leaves = []
    for i, (a, l) in enumerate([(-60, 1.0), (-35, 1.2), (-10, 1.3), (15, 1.15), (40, 1.0), (65, 0.9), (-80, 0.8)]):
        tip = (x + a * 2.2 * scale, y - 190 * l * scale)
        leaves.append(P(path((x, y), [((x + a * 0.6 * scale - 30 * scale, y - 90 * scale),
                                       (tip[0] - 30 * scale, tip[1] + 40 * scale), tip),
                                      ((tip[0] + 30 * scale, tip[1] + 50 * scale),
                                       (x + a * 0.6 * scale + 30 * scale, y - 80 * scale), (x, y))]),
                        fill=leaf if i % 2 else dark))
    return leaves + [P(path((x - 60 * scale, y - 10 * scale), [((x - 55 * scale, y + 80 * scale),
                                                               (x + 55 * scale, y + 80 * scale),
                                                               (x + 60 * scale, y - 10 * scale))]), fill=pot)]


def _scene(parts, base):
    """Everything behind the person, out of focus as a webcam lens would show it."""
    return g([R(-20, -20, 1064, 1064, fill=base), g(parts, filter="url(#b14)")])


def living_room():
    """Warm living room: window left, bookshelf and lamp right."""
    parts = _wall("#CBBBA8", "#8F7F70", "#FFE3B8")
    parts += _window(-60, 120, 300, 560, sky=("#F7F4EC", "#E1E4E0"), frame="#E4DACB")
    shelf = [R(700, 180, 420, 700, fill="#7A6250")]
    for y in (330, 520, 710):
        shelf.append(R(700, y, 420, 18, fill="#5E4A3C"))
    shelf += _books(720, 330, 380, 120, ["#B5543C", "#3E5C76", "#D8B46A", "#6E8B6A", "#EDE3D3", "#2F3A45"], 2)
    shelf += _books(720, 520, 380, 130, ["#8E3B2F", "#C9A15B", "#44617A", "#E6DCCB", "#58705A"], 3)
    shelf += _books(720, 710, 300, 120, ["#D1C2A8", "#7B4B3A", "#35506A", "#A7B49A"], 4)
    parts += shelf
    parts += [E(640, 260, 130, 130, fill="url(#glowG)"), C(640, 260, 46, fill="#FFF1D6", opacity=0.9)]
    parts += _plant(150, 900, 1.4)
    parts += [R(0, 880, 1024, 200, fill="#6F5D4E", opacity=0.6)]
    return _scene(parts, "#A89684")


def _frame(x, y, w, h, art, frame="#3B332C", mat="#F3EFE8"):
    return [R(x, y, w, h, fill=frame), R(x + 10, y + 10, w - 20, h - 20, fill=mat),
            R(x + 34, y + 34, w - 68, h - 68, fill=art)]


def _bokeh(points, color, r=(18, 34), opacity=0.5, seed=1):
    rng = random.Random(seed)
    return [C(x, y, rng.uniform(*r), fill=color, opacity=round(opacity * rng.uniform(0.6, 1), 2))
            for x, y in points]


def bright_room():
    """Airy cream room: tall window on the left, framed print and plant on the right."""
    parts = _wall("#EDE6DA", "#C9BBA8", "#FFFFFF")
    parts += _window(-40, 80, 290, 640, sky=("#FFFFFF", "#EAF0F2"), frame="#F3EEE6")
    parts += _frame(700, 170, 230, 290, "#C8B59A")
    parts += [R(660, 640, 420, 26, fill="#B08D6A"), R(680, 560, 60, 80, fill="#E9E1D4", rx=8),
              R(760, 590, 90, 50, fill="#8FA39A", rx=6)]
    parts += _plant(900, 900, 1.5, leaf="#6E9466", dark="#4E7449", pot="#E8E0D4")
    parts += [E(300, 200, 260, 260, fill="url(#glowG)")]
    return _scene(parts, "#DCD2C4")


def minimal_room():
    """Quiet light-grey room: soft window light, a low shelf with a vase and a pendant lamp."""
    parts = _wall("#DAD9D6", "#A9A8A6", "#FFF8EC")
    parts += _window(-80, 140, 280, 560, sky=("#FBFBFA", "#E6E9EA"), frame="#E9E8E5", panes=1)
    parts += [R(640, 600, 460, 20, fill="#CFC6BA"), R(640, 620, 460, 300, fill="#BDB3A6"),
              P("M760,600 C740,560 745,520 770,500 C795,520 800,560 780,600 Z", fill="#EFEBE4"),
              R(860, 540, 70, 60, fill="#6F6A64", rx=8), R(950, 520, 24, 80, fill="#D9CBB3", rx=6),
              R(776, 0, 4, 240, fill="#6B6660"), E(778, 262, 56, 30, fill="#F2E6CF"),
              E(778, 280, 130, 90, fill="url(#glowG)")]
    parts += _plant(140, 950, 1.2, leaf="#7C9473", dark="#5E7757", pot="#EAE6DF")
    return _scene(parts, "#C4C2BE")


def study_room():
    """Home study: deep green wall, books on the left, a warm desk lamp and a print on the right."""
    parts = _wall("#5F6F66", "#38443E", "#FFD9A0")
    shelf = [R(-80, 160, 360, 760, fill="#4A3A2E")]
    for y in (320, 500, 680):
        shelf.append(R(-80, y, 360, 18, fill="#33281F"))
    shelf += _books(-60, 320, 320, 130, ["#C2733F", "#E6D7B8", "#38597A", "#9C3D32", "#D7B35E", "#2B3B33"], 7)
    shelf += _books(-60, 500, 320, 140, ["#E0CFA8", "#6E4C8A", "#B04A38", "#3C6E70", "#CFA551"], 8)
    shelf += _books(-60, 680, 300, 120, ["#8A5A3B", "#DCC9A5", "#4A6B4F", "#B9503E"], 9)
    parts += shelf
    parts += _frame(720, 150, 220, 260, "#D98E4C", frame="#2B2420", mat="#EFE6D6")
    parts += [E(860, 560, 170, 170, fill="url(#glowG)"), P("M820,560 L900,560 L880,500 L840,500 Z",
                                                           fill="#F3D9A6")]
    parts += _plant(980, 980, 1.3, leaf="#5D7E4F", dark="#3F5E37", pot="#2F2A25")
    return _scene(parts, "#46534C")


def warm_room():
    """Warm terracotta room: sheer-curtained window, a big leafy plant and string-light bokeh."""
    parts = _wall("#E3B89A", "#B27A5E", "#FFE7C4")
    parts += _window(-30, 100, 300, 600, sky=("#FFF6EA", "#F3E2D0"), frame="#F0DCC8")
    parts += [P("M-30,80 C40,300 20,500 60,720 L-30,720 Z", fill="#FBF1E6", opacity=0.75),
              P("M270,80 C230,300 250,520 220,720 L290,720 L290,80 Z", fill="#FBF1E6", opacity=0.6)]
    parts += _plant(880, 960, 1.9, leaf="#5E8752", dark="#3E6437", pot="#C98F6C")
    parts += _bokeh([(560 + i * 90, 120 + (i % 2) * 40) for i in range(6)], "#FFE2A8", seed=3)
    parts += _frame(620, 300, 180, 220, "#8E6B55", frame="#6A4A38", mat="#F6E7D6")
    return _scene(parts, "#C99A7E")


def anime_room():
    """Bright anime bedroom: a big window with blue sky and clouds, a poster and a shelf."""
    parts = [lin("animeWall", 0, 0, 0, 1, [(0, "#FCE9DD"), (1, "#F1CDBC")]),
             R(-40, -40, 1104, 1104, fill="url(#animeWall)"),
             lin("animeSky", 0, 0, 0, 1, [(0, "#5FB3F0"), (1, "#BFE4FA")]),
             R(40, 90, 420, 560, fill="#FFFFFF"), R(62, 112, 376, 516, fill="url(#animeSky)"),
             E(160, 260, 90, 40, fill="#FFFFFF"), E(230, 240, 70, 48, fill="#FFFFFF"),
             E(330, 420, 80, 30, fill="#FFFFFF", opacity=0.9), R(245, 112, 10, 516, fill="#FFFFFF"),
             R(62, 360, 376, 10, fill="#FFFFFF"),
             R(640, 150, 250, 330, fill="#F6B1A0"), R(660, 170, 210, 290, fill="#FFD9A8"),
             C(765, 300, 70, fill="#F59E0B", opacity=0.8),
             R(600, 640, 480, 22, fill="#C98A6A"), R(640, 560, 40, 80, fill="#8EC5E8"),
             R(700, 580, 50, 60, fill="#F4A3B8"), R(780, 540, 36, 100, fill="#FFF1E0")]
    return _scene(parts, "#F3D3C3")
