"""The virtual background scenes, 1280x720, softly out of focus as a camera lens would show them
behind a person. Each scene's own accent is its swatch colour (a cushion, art, light or trim)."""

import random

from svgkit import C, E, P, R, blurs, doc, g, grain, lin, rad

W, H = 1280, 720


def _wall(id_, top, bottom, angle=(0, 0, 0, 1)):
    return [lin(id_, *angle, [(0, top), (1, bottom)]), R(-40, -40, W + 80, H + 80, fill=f"url(#{id_})")]


def _glow(id_, x, y, rx, ry, color, strength=0.8):
    return [rad(id_, 0.5, 0.5, 0.5, [(0, color, strength), (1, color, 0)]), E(x, y, rx, ry, fill=f"url(#{id_})")]


def _skyline(x, y, w, h, sky, towers, seed, lit="#FFE8B0"):
    """A window onto a city: sky gradient, towers with a few lit windows."""
    rng = random.Random(seed)
    out = [lin(f"sky{seed}", 0, 0, 0, 1, [(0, sky[0]), (1, sky[1])]), R(x, y, w, h, fill=f"url(#sky{seed})")]
    tx = x
    while tx < x + w:
        tw = rng.uniform(50, 110)
        th = h * rng.uniform(0.25, 0.7)
        out.append(R(tx, y + h - th, tw - 6, th, fill=rng.choice(towers)))
        for _ in range(int(th / 40)):
            out.append(R(tx + rng.uniform(6, tw - 20), y + h - th + rng.uniform(10, th - 14), 8, 10, fill=lit,
                         opacity=round(rng.uniform(0.4, 0.9), 2)))
        tx += tw
    return out


def _mullions(x, y, w, h, count, color, width=10):
    return [R(x + w * i / count - width / 2, y, width, h, fill=color) for i in range(1, count)]


def _books(x0, y, width, height, colors, seed):
    rng = random.Random(seed)
    out, x = [], x0
    while x < x0 + width:
        bw = rng.uniform(14, 26)
        bh = height * rng.uniform(0.65, 1.0)
        out.append(R(x, y - bh, bw - 3, bh, fill=rng.choice(colors), rx=2))
        x += bw
    return out


def _shelf(x, y, w, h, wood, edge, rows, colors, seed):
    out = [R(x, y, w, h, fill=wood)]
    step = h / rows
    for i in range(rows):
        sy = y + step * (i + 1) - 14
        out.append(R(x, sy, w, 14, fill=edge))
        out += _books(x + 16, sy, w * 0.7, step * 0.6, colors, seed + i)
    return out


def _plant(x, y, s, leaf, dark, pot):
    out = []
    for i, (a, l) in enumerate([(-60, 1.0), (-35, 1.2), (-10, 1.3), (15, 1.15), (40, 1.0), (65, 0.9)]):
        tx, ty = x + a * 2.0 * s, y - 170 * l * s
        out.append(P(f"M{x:.0f},{y:.0f} C{x + a * 0.5 * s - 26 * s:.0f},{y - 80 * s:.0f} "
                     f"{tx - 26 * s:.0f},{ty + 36 * s:.0f} {tx:.0f},{ty:.0f} "
                     f"C{tx + 26 * s:.0f},{ty + 44 * s:.0f} {x + a * 0.5 * s + 26 * s:.0f},{y - 70 * s:.0f} "
                     f"{x:.0f},{y:.0f} Z", fill=leaf if i % 2 else dark))
    out.append(P(f"M{x - 52 * s:.0f},{y - 8 * s:.0f} C{x - 48 * s:.0f},{y + 70 * s:.0f} "
                 f"{x + 48 * s:.0f},{y + 70 * s:.0f} {x + 52 * s:.0f},{y - 8 * s:.0f} Z", fill=pot))
    return out


def _bokeh(count, area, color, seed, r=(14, 34), opacity=0.5):
    rng = random.Random(seed)
    x0, y0, x1, y1 = area
    return [C(rng.uniform(x0, x1), rng.uniform(y0, y1), rng.uniform(*r), fill=color,
              opacity=round(opacity * rng.uniform(0.5, 1), 2)) for _ in range(count)]


def _slats(x, y, w, h, color, gap, shade):
    out = [R(x, y, w, h, fill=shade)]
    sx = x
    while sx < x + w:
        out.append(R(sx, y, gap * 0.62, h, fill=color))
        sx += gap
    return out


def _lamp(x, y, shade, glow_id, glow):
    return [*_glow(glow_id, x, y + 30, 210, 170, glow, 0.7),
            P(f"M{x - 46},{y + 50} L{x + 46},{y + 50} L{x + 30},{y} L{x - 30},{y} Z", fill=shade),
            R(x - 3, y + 50, 6, 150, fill="#3A2F27")]


def _sofa(x, y, w, body, cushion):
    return [R(x, y, w, 150, fill=body, rx=26), R(x - 20, y + 40, 60, 130, fill=body, rx=22),
            R(x + w - 40, y + 40, 60, 130, fill=body, rx=22),
            R(x + 60, y - 50, 120, 100, fill=cushion, rx=20), R(x + w - 190, y - 46, 120, 96, fill=cushion, rx=20)]


def _scene(title, parts, base, depth=9, light=None):
    """One scene picture: its parts out of focus, a soft key light, vignette and fine grain."""
    defs = [blurs(depth), grain("grain", 0.05),
            rad("vig", 0.5, 0.5, 0.75, [(0.55, "#000000", 0), (1, "#000000", 0.32)])]
    body = [R(0, 0, W, H, fill=base), g(parts, filter=f"url(#b{depth})")]
    if light:
        defs.append(rad("key", 0.3, 0.25, 0.9, [(0, light, 0.22), (1, light, 0)]))
        body.append(R(0, 0, W, H, fill="url(#key)"))
    body += [R(0, 0, W, H, fill="url(#vig)"), R(0, 0, W, H, filter="url(#grain)")]
    return doc(W, H, defs, body, title)


def exec_office():
    p = _wall("w", "#3A2C24", "#201812")
    p += _skyline(620, 60, 640, 520, ("#6F8FB8", "#D9C7B0"), ["#4B5D78", "#5C6E88", "#3E4B60"], 11)
    p += _mullions(620, 60, 640, 520, 4, "#1A1410", 14)
    p += _shelf(40, 80, 420, 600, "#4A3426", "#2E2018", 3, ["#3B5998", "#C9B38A", "#6E4A32", "#D8CBB4", "#24344F"],
                20)
    p += [R(0, 600, W, 140, fill="#17110D"), R(540, 560, 700, 40, fill="#5A3E2C")]
    p += _glow("g1", 250, 40, 420, 120, "#FFE1B0", 0.5)
    return _scene("Executive Office", p, "#2A2019", light="#FFE6C0")


def glass_boardroom():
    p = _wall("w", "#E6ECF0", "#B7C3CC")
    p += [R(0, 40, W, 500, fill="#DDE7EE")]
    p += _skyline(0, 40, W, 500, ("#CFE0EE", "#F2F5F7"), ["#A9BCCB", "#B8C8D4", "#9DB1C2"], 12, lit="#FFFFFF")
    p += _mullions(0, 40, W, 500, 6, "#8FA2B2", 8)
    p += [R(0, 520, W, 26, fill="#8C6B50"), R(0, 546, W, 200, fill="#C7CED3"),
          R(200, 560, 880, 60, fill="#4B6B8A", rx=30), R(140, 470, 40, 100, fill="#3A4652", rx=10),
          R(1100, 470, 40, 100, fill="#3A4652", rx=10)]
    return _scene("Glass Boardroom", p, "#D2DCE3", light="#FFFFFF")


def home_desk():
    p = _wall("w", "#D9D2C7", "#B3A99B")
    p += _shelf(860, 90, 380, 560, "#8A6E55", "#6D5541", 3, ["#6B7280", "#C26A48", "#E7DCC8", "#4C6A58", "#2F3B4A"],
                30)
    p += [R(120, 120, 220, 280, fill="#2F2A25"), R(134, 134, 192, 252, fill="#F2EDE4"),
          R(160, 160, 140, 200, fill="#6B7280")]
    p += _plant(560, 620, 1.2, "#6E9466", "#4E7449", "#E8E0D4")
    p += [R(0, 600, W, 140, fill="#9C8C7A"), R(380, 560, 520, 30, fill="#7A5C44")]
    p += _glow("g1", 200, 60, 360, 200, "#FFFFFF", 0.6)
    return _scene("Home Office Desk", p, "#CBC2B5", light="#FFF6E6")


def modern_living():
    p = _wall("w", "#EFE6DA", "#CDBFAE")
    p += [R(40, 60, 340, 520, fill="#F9F4EC"), R(60, 60, 300, 520, fill="#FFFFFF", opacity=0.7)]
    p += [P("M40,50 C90,250 70,420 110,600 L40,600 Z", fill="#F5EEE3", opacity=0.8)]
    p += _sofa(520, 470, 620, "#D8CBB8", "#B48A60")
    p += _plant(1180, 520, 1.3, "#6E9466", "#4E7449", "#E8E0D4")
    p += [R(0, 620, W, 120, fill="#B9A58C"), *_glow("g1", 800, 0, 520, 90, "#FFF3DC", 0.7)]
    return _scene("Modern Living Room", p, "#E3D8CA", light="#FFF4E2")


def sunlit_loft():
    p = [R(-40, -40, W + 80, H + 80, fill="#9A5638")]
    rng = random.Random(5)
    for row in range(0, 24):
        off = 0 if row % 2 else 38
        for col in range(-1, 18):
            shade = rng.choice(["#A65D3C", "#8F4E33", "#B0664A", "#9B5A3E"])
            p.append(R(col * 76 + off, row * 30, 72, 26, fill=shade))
    p += [R(560, 40, 620, 560, fill="#2B2622")]
    p += _skyline(572, 52, 596, 536, ("#F7C98B", "#FCE6C4"), ["#D4A77A", "#C6956B", "#E0B88F"], 13, lit="#FFF4DC")
    p += _mullions(572, 52, 596, 536, 4, "#2B2622", 10)
    p += [R(572, 300, 596, 10, fill="#2B2622"), R(0, 610, W, 130, fill="#5E3C28")]
    p += _glow("g1", 870, 340, 520, 360, "#FFD28A", 0.55)
    p += _plant(260, 620, 1.4, "#5E8752", "#3E6437", "#C97B4B")
    return _scene("Sunlit Loft", p, "#8F5035", light="#FFD9A0")


def podcast_den():
    p = _slats(0, 0, W, H, "#8A5E3C", 46, "#3A271B")
    p += _lamp(1040, 300, "#F3D9A6", "g1", "#FFC46B")
    p += [R(120, 150, 260, 160, fill="#2A1E16", rx=10), R(136, 166, 228, 128, fill="#8B5CF6", rx=6)]
    p += _bokeh(10, (80, 380, 700, 560), "#FFB866", 6, opacity=0.55)
    p += [R(0, 610, W, 130, fill="#2A1C13"), R(560, 520, 360, 90, fill="#4B3325", rx=12)]
    return _scene("Warm Studio Den", p, "#3A271B", light="#FFB870")


def minimal_bedroom():
    p = _wall("w", "#E7E3DD", "#C9C3BB")
    p += [R(300, 330, 680, 130, fill="#D7CFC4", rx=18), R(260, 440, 760, 200, fill="#F1EDE7", rx=16),
          R(340, 400, 200, 90, fill="#FFFFFF", rx=30), R(740, 400, 200, 90, fill="#FFFFFF", rx=30),
          R(260, 540, 760, 100, fill="#7C8594", rx=12)]
    p += _lamp(1120, 330, "#F2E6CF", "g1", "#FFE2B0")
    p += [R(1080, 480, 100, 160, fill="#BFB3A4", rx=8), R(0, 640, W, 100, fill="#B8AC9C")]
    p += _glow("g2", 160, 120, 260, 300, "#FFFFFF", 0.5)
    return _scene("Minimalist Bedroom", p, "#DAD5CE", light="#FFF3E0")


def arch_wall():
    p = _wall("w", "#8D939B", "#5C626B", angle=(0, 0, 1, 0.3))
    for i in range(9):
        x = i * 150 - 20
        p += [R(x, -20, 118, H + 40, fill="#A3A8AF" if i % 2 else "#7A808A"), R(x + 118, -20, 32, H + 40,
                                                                                fill="#4A5568")]
    p += [R(0, 600, W, 140, fill="#3E454F"), *_glow("g1", 640, 100, 600, 240, "#F4F1EA", 0.45)]
    return _scene("Architectural Wall", p, "#6B717A", light="#FFFFFF")


def studio_blur():
    p = [lin("w", 0, 0, 1, 1, [(0, "#4B5563"), (1, "#1F2937")]), R(-40, -40, W + 80, H + 80, fill="url(#w)")]
    p += _glow("g1", 380, 300, 520, 420, "#9CA3AF", 0.45)
    p += _glow("g2", 1000, 220, 360, 300, "#374151", 0.9)
    p += _bokeh(18, (0, 40, W, 520), "#D1D5DB", 8, r=(18, 46), opacity=0.28)
    return _scene("Soft Studio Blur", p, "#2B313B", depth=20)


def penthouse():
    p = _wall("w", "#2A2420", "#120F0D")
    p += _skyline(0, 40, W, 540, ("#1B2340", "#5A4A6A"), ["#1A1D2B", "#22263A", "#141722"], 14, lit="#FFD27A")
    p += _mullions(0, 40, W, 540, 5, "#0D0B0A", 12)
    p += _sofa(140, 500, 560, "#E9E1D2", "#D4AF37")
    p += [R(0, 610, W, 130, fill="#1A1512"), R(820, 540, 300, 20, fill="#D4AF37"), R(850, 560, 240, 60,
                                                                                    fill="#2C241E")]
    p += _glow("g1", 980, 470, 200, 140, "#FFD27A", 0.6)
    return _scene("Luxury Penthouse", p, "#1A1614", light="#FFD98A")


def hotel_suite():
    p = _wall("w", "#E4D6C2", "#B89E80")
    for i in range(6):
        p.append(R(60 + i * 200, 60, 170, 480, fill="none", stroke="#C9B295", stroke_width=8))
    p += [R(320, 360, 640, 150, fill="#A67C52", rx=14), R(280, 470, 720, 170, fill="#F7F1E8", rx=16),
          R(360, 430, 220, 90, fill="#FFFFFF", rx=28), R(700, 430, 220, 90, fill="#FFFFFF", rx=28),
          R(280, 560, 720, 80, fill="#8E6A46", rx=10)]
    p += _lamp(180, 330, "#F6E7CC", "g1", "#FFD9A0")
    p += _lamp(1100, 330, "#F6E7CC", "g2", "#FFD9A0")
    p += [R(0, 640, W, 100, fill="#7A5E44")]
    return _scene("Five-Star Suite", p, "#D2C0A8", light="#FFEBD0")


def yacht_lounge():
    p = [lin("sea", 0, 0, 0, 1, [(0, "#8ED3F5"), (0.55, "#E6F6FD"), (0.56, "#0EA5E9"), (1, "#0B6E9E")]),
         R(-40, -40, W + 80, H + 80, fill="url(#sea)")]
    for i in range(5):
        p.append(R(i * 280 - 20, 30, 240, 400, fill="none", stroke="#F4EFE6", stroke_width=22, rx=40))
    p += _bokeh(14, (0, 420, W, 520), "#FFFFFF", 9, r=(6, 16), opacity=0.6)
    p += [R(0, 0, W, 40, fill="#F4EFE6"), R(0, 540, W, 200, fill="#6B4A33"),
          R(100, 520, 1080, 40, fill="#F4EFE6"), *_sofa(260, 560, 760, "#F7F3EC", "#0EA5E9")]
    return _scene("Private Yacht Lounge", p, "#5DBCE6", light="#FFFFFF")


SCENES = {
    "bg-exec-office": exec_office,
    "bg-glass-boardroom": glass_boardroom,
    "bg-home-desk": home_desk,
    "bg-modern-living": modern_living,
    "bg-sunlit-loft": sunlit_loft,
    "bg-podcast-den": podcast_den,
    "bg-minimal-bedroom": minimal_bedroom,
    "bg-arch-wall": arch_wall,
    "bg-studio-blur": studio_blur,
    "bg-penthouse": penthouse,
    "bg-hotel-suite": hotel_suite,
    "bg-yacht-lounge": yacht_lounge,
}
