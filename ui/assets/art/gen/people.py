"""The five photographic-style personas: their faces, skin, hair, clothes and rooms."""

import body
import hair_long
import hair_short
import rooms
import shirts
from portrait import face_params, portrait, skin


def marcus():
    f = face_params(temple_w=142, cheek_w=152, jaw_w=138, chin_w=62, jaw_y=562, chin_y=628, brow_t=13,
                    brow_arch=6, brow_gap=40, eye_dx=70, eye_w=66, eye_h=15.5, lid_w=4.5, nose_w=33, nose_y=494,
                    mouth_w=49, mouth_y=552, lip_up=11, lip_lo=15, smile=5, neck_w=100, folds=0.28,
                    iris_color=("#7A5A3C", "#5B4029", "#2E1F14"), crease=0.5)
    f["skin"] = skin("#E7B898", "#F6D6BD", "#CC997A", "#A87257", "#E39A86", "#C98173", "#B06A5E",
                     mouth_line="#8A4E44", nostril="#7E4A3A")
    f["hair"] = dict(base="#5B3E2A", light="#7C5639", dark="#33221A", shine="#9A7350")
    f["brow"] = "#4A3324"
    f["stubble"] = hair_short.stubble(f, "#5A4030", 0.09)
    return portrait("Marcus", f, rooms.living_room, hair_short.marcus_hair,
                    lambda f: body.crew_tee(f, "#3B3E44", "#555961", "#232529", band="#34373C"))


def elena():
    f = face_params(temple_w=136, cheek_w=142, jaw_w=112, chin_w=38, chin_y=612, jaw_y=540, eye_dx=68, eye_w=64,
                    eye_h=17, lashes=True, lid_w=4.6, brow_t=10, brow_arch=10, nose_w=26, mouth_w=43, lip_up=12,
                    lip_lo=17, smile=6, neck_w=72, neck_lines=0.08, blush=0.35,
                    iris_color=("#9DB5C2", "#5F8298", "#2C4152"))
    f["skin"] = skin("#F1CCB4", "#FBE4D4", "#DBA98E", "#BA8169", "#EC9A8C", "#D5837F", "#BF6C6C",
                     mouth_line="#93504F", nostril="#8E5849")
    f["hair"] = dict(base="#8A6242", light="#B38A5E", dark="#553A25", shine="#D6B283")
    f["brow"] = "#6B4C33"
    return portrait("Elena", f, rooms.bright_room, hair_long.elena_hair, body.knit_sweater)


def mei():
    f = face_params(temple_w=138, cheek_w=146, jaw_w=114, chin_w=36, chin_y=612, jaw_y=540, eye_dx=70, eye_w=64,
                    eye_h=14.5, eye_tilt=6, crease=0.18, crease_gap=2, lashes=True, lid_w=4.8, brow_t=9,
                    brow_arch=4, brow_gap=42, nose_w=27, mouth_w=38, lip_up=11, lip_lo=16, smile=5, neck_w=70,
                    neck_lines=0.08,
                    iris_color=("#5A3E2C", "#34231A", "#150D09"), blush=0.3)
    f["skin"] = skin("#F0CCAD", "#FAE2CC", "#D9AB88", "#BC8D6C", "#EFA08E", "#CF7C78", "#B9676A",
                     mouth_line="#8F5050", nostril="#8A5C46")
    f["hair"] = dict(base="#1F1B1C", light="#3B3538", dark="#0B0909", shine="#7A7580")
    f["brow"] = "#2A2220"
    return portrait("Mei", f, rooms.minimal_room, hair_long.mei_hair, body.black_top)


def david():
    f = face_params(temple_w=142, cheek_w=152, jaw_w=130, chin_w=52, jaw_y=552, brow_t=12, brow_arch=6,
                    brow_gap=42, eye_dx=72, eye_w=66, eye_h=16, lid_w=4.5, nose_w=38, nose_y=490, mouth_w=48,
                    lip_up=15, lip_lo=19, smile=5, neck_w=96, crease=0.45, folds=0.3,
                    iris_color=("#4A2E1E", "#2E1A10", "#120905"), blush=0.12)
    f["skin"] = skin("#6E4432", "#93634A", "#55331F", "#3A2114", "#8A3E2E", "#7A4236", "#5A2F27",
                     mouth_line="#2A140D", nostril="#1E0E08")
    f["hair"] = dict(base="#17110E", light="#2E2520", dark="#0A0705", shine="#4A3F38")
    f["brow"] = "#140E0B"
    f["lash"] = "#0E0806"
    f["beard"] = hair_short.short_beard(f, f["hair"])
    return portrait("David", f, rooms.study_room, hair_short.david_hair, shirts.overshirt)


def camila():
    f = face_params(temple_w=136, cheek_w=144, jaw_w=114, chin_w=40, chin_y=612, jaw_y=540, eye_dx=69, eye_w=65,
                    eye_h=17, lashes=True, lid_w=5, brow_t=12, brow_arch=9, nose_w=29, mouth_w=42, lip_up=14,
                    lip_lo=18, smile=6, neck_w=72, neck_lines=0.1, blush=0.3,
                    iris_color=("#6B4429", "#45291A", "#1C0F08"))
    f["skin"] = skin("#D39C74", "#E9BD97", "#B88058", "#94603F", "#D9846C", "#B4665B", "#9A514A",
                     mouth_line="#6E3A33", nostril="#6A3C2A")
    f["hair"] = dict(base="#2C1C14", light="#5A3A25", dark="#140C08", shine="#85593A")
    f["brow"] = "#2A1B12"
    return portrait("Camila", f, rooms.warm_room, hair_long.camila_hair, shirts.olive_shirt)


PEOPLE = {"marcus": marcus, "elena": elena, "nova": mei, "director": david, "nuvo3d": camila}
