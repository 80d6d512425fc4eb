"""Small helpers for writing SVG by hand: numbers, paths, mirrored shapes, gradients, filters."""

import re

W = 1024
CX = W / 2


def n(v):
    """Compact number text: at most one decimal, no trailing zeros."""
    s = f"{v:.1f}"
    return s[:-2] if s.endswith(".0") else s


def pt(p):
    return f"{n(p[0])},{n(p[1])}"


def mx(p, cx=CX):
    """Mirror a point across the vertical centre line."""
    return (2 * cx - p[0], p[1])


def path(start, segs, close=True):
    """Cubic path: start point, then (c1, c2, end) segments."""
    d = [f"M{pt(start)}"]
    for c1, c2, e in segs:
        d.append(f"C{pt(c1)} {pt(c2)} {pt(e)}")
    if close:
        d.append("Z")
    return "".join(d)


def sym(start, segs, cx=CX):
    """Closed shape symmetric about x=cx.

    `start` and the last segment's end lie on the centre line; the segments trace the left half
    from top to bottom and the right half is their mirror image, traced back up.
    """
    left = list(segs)
    right = []
    prev = [start] + [s[2] for s in left]
    for i in range(len(left) - 1, -1, -1):
        c1, c2, _ = left[i]
        right.append((mx(c2, cx), mx(c1, cx), mx(prev[i], cx)))
    return path(start, left + right)


def mirror_path(start, segs, close=True, cx=CX):
    """The same open or closed path reflected to the other side of the face."""
    return path(mx(start, cx), [(mx(a, cx), mx(b, cx), mx(c, cx)) for a, b, c in segs], close)


def mirror_d(d, cx=CX):
    """Mirror path text that uses absolute commands with x,y pairs only (M, L, Q, C)."""
    return re.sub(r"(-?\d+(?:\.\d+)?),(-?\d+(?:\.\d+)?)",
                  lambda m: f"{n(2 * cx - float(m.group(1)))},{m.group(2)}", d)


def lin(id_, x1, y1, x2, y2, stops, units="objectBoundingBox"):
    st = "".join(stop(*s) for s in stops)
    return (f'<linearGradient id="{id_}" x1="{n(x1)}" y1="{n(y1)}" x2="{n(x2)}" y2="{n(y2)}" '
            f'gradientUnits="{units}">{st}</linearGradient>')


def rad(id_, cx, cy, r, stops, units="objectBoundingBox", fx=None, fy=None):
    st = "".join(stop(*s) for s in stops)
    focus = f' fx="{n(fx)}" fy="{n(fy)}"' if fx is not None else ""
    return (f'<radialGradient id="{id_}" cx="{n(cx)}" cy="{n(cy)}" r="{n(r)}"{focus} '
            f'gradientUnits="{units}">{st}</radialGradient>')


def stop(offset, color, opacity=1):
    op = "" if opacity == 1 else f' stop-opacity="{n(opacity) if opacity >= 0.1 else opacity}"'
    return f'<stop offset="{offset}" stop-color="{color}"{op}/>'


def blur(id_, sd):
    return (f'<filter id="{id_}" x="-50%" y="-50%" width="200%" height="200%">'
            f'<feGaussianBlur stdDeviation="{n(sd)}"/></filter>')


def blurs(*sds):
    """Blur filters named b<sd> for each standard deviation."""
    return "".join(blur(f"b{sd}", sd) for sd in sds)


def grain(id_, opacity=0.05, freq=0.9):
    """Fine noise overlay filter, so large soft gradients do not band after JPEG compression."""
    return (f'<filter id="{id_}" x="0" y="0" width="100%" height="100%">'
            f'<feTurbulence type="fractalNoise" baseFrequency="{freq}" numOctaves="2" seed="7"/>'
            f'<feColorMatrix type="matrix" values="1 0 0 0 0  1 0 0 0 0  1 0 0 0 0  0 0 0 0 {opacity}"/>'
            f'</filter>')


def el(tag, **attrs):
    parts = []
    for k, v in attrs.items():
        if v is None:
            continue
        key = k.rstrip("_").replace("_", "-")
        parts.append(f'{key}="{n(v) if isinstance(v, float) else v}"')
    return f"<{tag} {' '.join(parts)}/>"


def P(d, **attrs):
    return el("path", d=d, **attrs)


def E(cx, cy, rx, ry, **attrs):
    return el("ellipse", cx=float(cx), cy=float(cy), rx=float(rx), ry=float(ry), **attrs)


def C(cx, cy, r, **attrs):
    return el("circle", cx=float(cx), cy=float(cy), r=float(r), **attrs)


def R(x, y, w, h, **attrs):
    return el("rect", x=float(x), y=float(y), width=float(w), height=float(h), **attrs)


def g(children, **attrs):
    head = el("g", **attrs)[:-2] + ">" if attrs else "<g>"
    return head + "".join(children) + "</g>"


def doc(width, height, defs, body, title):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n<title>{title}</title>\n<defs>{"".join(defs)}</defs>\n'
            + "\n".join(body) + "\n</svg>\n")
