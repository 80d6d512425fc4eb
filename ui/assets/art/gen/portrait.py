"""Puts a portrait together: room, hair behind, body, head, hair in front, light and grain."""

from body import neck
from face import eye_defs, head, skin_defs
from svgkit import R, blurs, doc, grain, rad

BASE_FACE = dict(
    top=196, temple_y=300, temple_w=150, cheek_y=430, cheek_w=160, jaw_y=548, jaw_w=124,
    chin_w=44, chin_y=622, ear_top=380, ear_bottom=478,
    eye_y=402, eye_dx=68, eye_w=60, eye_h=13, nose_y=486, nose_w=26, mouth_y=548, mouth_w=34,
    neck_w=66,
)


def face_params(**over):
    f = dict(BASE_FACE)
    f.update(over)
    return f


def skin(base, light, shade, deep, blush, lip, lip_dark, mouth_line=None, nostril=None):
    return dict(base=base, light=light, shade=shade, deep=deep, blush=blush, lip=lip, lip_dark=lip_dark,
                mouth_line=mouth_line or deep, nostril=nostril or deep)


def portrait(title, f, room, hair, clothes, extra_front=()):
    """SVG text of one persona portrait.

    `hair` is a function of the face giving (behind, in front) groups; `clothes` gives the body.
    """
    back, front = hair(f)
    defs = [blurs(1, 2, 3, 4, 6, 10, 14, 20, 30), grain("grain", 0.06), *skin_defs(f), *eye_defs(f),
            rad("vignette", 0.5, 0.45, 0.75, [(0.6, "#000000", 0), (1, "#000000", 0.35)]),
            rad("keyLight", 0.15, 0.2, 0.8, [(0, "#FFF4E0", 0.18), (1, "#FFF4E0", 0)])]
    body = [
        room(),
        back,
        neck(f),
        clothes(f),
        head(f),
        front,
        *extra_front,
        R(0, 0, 1024, 1024, fill="url(#keyLight)"),
        R(0, 0, 1024, 1024, fill="url(#vignette)"),
        R(0, 0, 1024, 1024, filter="url(#grain)"),
    ]
    return doc(1024, 1024, defs, body, title)
