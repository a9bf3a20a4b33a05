"""Drawing helpers for the game's pictures: rounded candy panels, pressed buttons,
flat icons and shadowed captions. Everything is drawn at 3x and scaled down, so the
edges are smooth; nothing here is random, so the output is the same on every run."""

import math

from PIL import Image, ImageDraw, ImageFilter, ImageFont

SS = 3
FONT_PATH = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf"  # the shipped font
_fonts = {}


def font(size):
    key = int(size)
    if key not in _fonts:
        _fonts[key] = ImageFont.truetype(FONT_PATH, key)
    return _fonts[key]


def rgba(c, a=255):
    if len(c) == 4:
        return tuple(c)
    return (c[0], c[1], c[2], a)


def shade(c, f):
    """f > 1 lightens towards white, f < 1 darkens."""
    if f >= 1:
        t = f - 1
        out = [int(v + (255 - v) * t) for v in c[:3]]
    else:
        out = [int(v * f) for v in c[:3]]
    return tuple(max(0, min(255, v)) for v in out) + tuple(c[3:])


def vgrad(w, h, top, bottom):
    top, bottom = rgba(top), rgba(bottom)
    col = Image.new("RGBA", (1, max(1, h)))
    for y in range(h):
        t = y / max(1, h - 1)
        col.putpixel((0, y), tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(4)))
    return col.resize((max(1, w), max(1, h)))


def radial(w, h, inner, outer, cx=None, cy=None, radius=None):
    cx = w / 2 if cx is None else cx
    cy = h / 2 if cy is None else cy
    radius = radius or math.hypot(w, h) / 2
    inner, outer = rgba(inner), rgba(outer)
    small = Image.new("RGBA", (64, 64))
    for y in range(64):
        for x in range(64):
            d = min(1.0, math.hypot(x / 63 * w - cx, y / 63 * h - cy) / radius)
            small.putpixel((x, y), tuple(int(inner[i] + (outer[i] - inner[i]) * d) for i in range(4)))
    return small.resize((w, h), Image.BILINEAR)


class Canvas:
    """An RGBA picture drawn at SS times its size."""

    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * SS, h * SS), bg)

    def s(self, v):
        return int(round(v * SS))

    def box(self, x0, y0, x1, y1):
        return [self.s(x0), self.s(y0), self.s(x1), self.s(y1)]

    def layer(self):
        return Image.new("RGBA", self.img.size, (0, 0, 0, 0))

    def paste_layer(self, lay):
        self.img = Image.alpha_composite(self.img, lay)

    def mask_rrect(self, x0, y0, x1, y1, r):
        m = Image.new("L", self.img.size, 0)
        ImageDraw.Draw(m).rounded_rectangle(self.box(x0, y0, x1, y1), radius=self.s(r), fill=255)
        return m

    def mask_ellipse(self, x0, y0, x1, y1):
        m = Image.new("L", self.img.size, 0)
        ImageDraw.Draw(m).ellipse(self.box(x0, y0, x1, y1), fill=255)
        return m

    def fill_mask(self, mask, top, bottom=None, y0=0, y1=None):
        """Fills a mask with a vertical gradient from y0 to y1 (design units)."""
        y1 = self.h if y1 is None else y1
        bottom = top if bottom is None else bottom
        grad = Image.new("RGBA", self.img.size, rgba(top))
        band = vgrad(self.img.size[0], max(1, self.s(y1 - y0)), top, bottom)
        grad.paste(band, (0, self.s(y0)))
        if self.s(y1) < self.img.size[1]:
            grad.paste(Image.new("RGBA", (self.img.size[0], self.img.size[1] - self.s(y1)), rgba(bottom)),
                       (0, self.s(y1)))
        lay = self.layer()
        lay.paste(grad, (0, 0), mask)
        self.paste_layer(lay)

    def shadow(self, mask, dy=4, blur=4, alpha=90, colour=(60, 30, 10)):
        sh = Image.new("RGBA", self.img.size, rgba(colour, 0))
        m = mask.point(lambda v: v * alpha // 255)
        sh.putalpha(m)
        sh = sh.transform(sh.size, Image.AFFINE, (1, 0, 0, 0, 1, -self.s(dy)))
        sh = sh.filter(ImageFilter.GaussianBlur(self.s(blur)))
        self.paste_layer(sh)

    def draw(self):
        return ImageDraw.Draw(self.img)

    def polygon(self, pts, fill, outline=None, width=0):
        lay = self.layer()
        d = ImageDraw.Draw(lay)
        d.polygon([(self.s(x), self.s(y)) for x, y in pts], fill=rgba(fill),
                  outline=rgba(outline) if outline else None, width=self.s(width) if outline else 0)
        self.paste_layer(lay)

    def ellipse(self, x0, y0, x1, y1, fill, outline=None, width=0):
        lay = self.layer()
        ImageDraw.Draw(lay).ellipse(self.box(x0, y0, x1, y1), fill=rgba(fill) if fill else None,
                                    outline=rgba(outline) if outline else None,
                                    width=self.s(width) if outline else 0)
        self.paste_layer(lay)

    def rrect(self, x0, y0, x1, y1, r, fill, outline=None, width=0):
        lay = self.layer()
        ImageDraw.Draw(lay).rounded_rectangle(self.box(x0, y0, x1, y1), radius=self.s(r),
                                              fill=rgba(fill) if fill else None,
                                              outline=rgba(outline) if outline else None,
                                              width=self.s(width) if outline else 0)
        self.paste_layer(lay)

    def line(self, pts, fill, width, joint="curve"):
        lay = self.layer()
        ImageDraw.Draw(lay).line([(self.s(x), self.s(y)) for x, y in pts], fill=rgba(fill),
                                 width=self.s(width), joint=joint)
        self.paste_layer(lay)

    def arc(self, x0, y0, x1, y1, a0, a1, fill, width):
        lay = self.layer()
        ImageDraw.Draw(lay).arc(self.box(x0, y0, x1, y1), a0, a1, fill=rgba(fill), width=self.s(width))
        self.paste_layer(lay)

    def ink_box(self, cx, cy, txt, size, stroke=True, stroke_w=None, shadow=True):
        """The box (x0, y0, x1, y1) in canvas units that text() inks, stroke and shadow
        included."""
        f = font(size * SS)
        sw = self.s(stroke_w if stroke_w is not None else max(1, size / 12))
        probe = ImageDraw.Draw(Image.new("L", (1, 1)))
        x0, y0, x1, y1 = probe.textbbox((self.s(cx), self.s(cy)), txt, font=f, anchor="mm",
                                        stroke_width=sw if stroke else 0)
        if shadow:
            y1 = max(y1, y1 + self.s(size / 14) + sw)
            x0, x1 = min(x0, x0 - (0 if stroke else sw)), max(x1, x1 + (0 if stroke else sw))
        return (x0 / SS, y0 / SS, x1 / SS, y1 / SS)

    def text(self, cx, cy, txt, size, fill=(255, 255, 255), stroke=(120, 60, 20), stroke_w=None,
             shadow=True):
        # Never past the canvas: a text that would reach its edge is drawn smaller.
        margin = 2
        while size > 6:
            x0, y0, x1, y1 = self.ink_box(cx, cy, txt, size, bool(stroke), stroke_w, shadow)
            if x0 >= margin and y0 >= margin and x1 <= self.w - margin and y1 <= self.h - margin:
                break
            size *= 0.97
            if stroke_w is not None:
                stroke_w *= 0.97
        f = font(size * SS)
        sw = self.s(stroke_w if stroke_w is not None else max(1, size / 12))
        lay = self.layer()
        d = ImageDraw.Draw(lay)
        if shadow:
            d.text((self.s(cx), self.s(cy) + self.s(size / 14) + sw), txt, font=f, anchor="mm",
                   fill=(40, 20, 5, 110), stroke_width=sw, stroke_fill=(40, 20, 5, 110))
        d.text((self.s(cx), self.s(cy)), txt, font=f, anchor="mm", fill=rgba(fill),
               stroke_width=sw if stroke else 0, stroke_fill=rgba(stroke) if stroke else None)
        self.paste_layer(lay)

    def fit_text(self, cx, cy, txt, size, max_w, max_h=None, **kw):
        """text() at the largest size up to size whose ink is at most max_w wide (and max_h
        high), centred on (cx, cy)."""
        stroke = bool(kw.get("stroke", True))
        while size > 10:
            x0, y0, x1, y1 = self.ink_box(cx, cy, txt, size, stroke, kw.get("stroke_w"),
                                          kw.get("shadow", True))
            if x1 - x0 <= max_w and (max_h is None or y1 - y0 <= max_h):
                break
            size -= 1
            if kw.get("stroke_w") is not None:
                kw["stroke_w"] = kw["stroke_w"] * size / (size + 1)
        self.text(cx, cy, txt, size, **kw)

    def image(self):
        return self.img.resize((self.w, self.h), Image.LANCZOS)


def star_points(cx, cy, R, r, n=5, rot=-90):
    pts = []
    for k in range(2 * n):
        a = math.radians(rot + k * 180 / n)
        rad = R if k % 2 == 0 else r
        pts.append((cx + rad * math.cos(a), cy + rad * math.sin(a)))
    return pts


# ---------------------------------------------------------------------------
# Palette: warm candy colours with wooden brown edges.

WOOD = (150, 86, 40)
WOOD_DARK = (104, 56, 24)
CREAM = (255, 246, 222)
CREAM_DARK = (247, 222, 176)
GREEN = (104, 200, 64)
ORANGE = (255, 156, 36)
RED = (236, 72, 72)
BLUE = (58, 160, 242)
PINK = (255, 96, 150)
PURPLE = (150, 100, 230)
GOLD = (255, 204, 40)
GRAY = (160, 160, 168)
TEAL = (40, 190, 180)
# Popups: the game writes their texts in white (or a bright colour), so their bodies are dark
# chocolate under a caramel rim.
CHOCOLATE = (112, 60, 38)
CARAMEL = (222, 146, 62)


def panel(w, h, r=40, body=CREAM, edge=WOOD, edge_w=14, inner=True):
    """A wooden-rimmed cream panel with a soft drop shadow."""
    c = Canvas(w, h)
    pad = 8
    outer = c.mask_rrect(pad, pad, w - pad, h - pad - 6, r)
    c.shadow(outer, dy=6, blur=5, alpha=110)
    c.fill_mask(outer, shade(edge, 1.15), shade(edge, 0.8), pad, h - pad)
    c.rrect(pad + 3, pad + 3, w - pad - 3, h - pad - 9, r - 2, None, outline=shade(edge, 1.45), width=2)
    if inner:
        body_mask = c.mask_rrect(pad + edge_w, pad + edge_w, w - pad - edge_w, h - pad - 6 - edge_w,
                                 max(6, r - edge_w))
        c.fill_mask(body_mask, shade(body, 1.05), shade(body, 0.93), pad + edge_w, h - pad - edge_w)
        c.rrect(pad + edge_w, pad + edge_w, w - pad - edge_w, h - pad - 6 - edge_w, max(6, r - edge_w),
                None, outline=shade(edge, 0.7), width=2)
    return c


def button_canvas(w, h, colour, pressed, r=None, lip=7):
    """A candy button: glossy body over a darker lip. The pressed one sinks and darkens."""
    c = Canvas(w, h)
    r = h / 2 - 4 if r is None else r
    pad = 4
    body_top = pad + (lip - 2 if pressed else 0)
    body_h = h - 2 * pad - lip
    col = shade(colour, 0.82) if pressed else colour
    base = c.mask_rrect(pad, pad + lip, w - pad, h - pad, r)
    c.shadow(base, dy=2, blur=2, alpha=70)
    c.fill_mask(base, shade(col, 0.6), shade(col, 0.5), pad + lip, h - pad)
    body = c.mask_rrect(pad, body_top, w - pad, body_top + body_h, r)
    c.fill_mask(body, shade(col, 1.25), shade(col, 0.92), body_top, body_top + body_h)
    gloss_h = body_h * 0.42
    c.rrect(pad + r * 0.4, body_top + 3, w - pad - r * 0.4, body_top + gloss_h, min(r, gloss_h / 2),
            (255, 255, 255, 70))
    c.rrect(pad, body_top, w - pad, body_top + body_h, r, None, outline=shade(col, 0.62), width=2)
    c.centre = (w / 2, body_top + body_h / 2)
    c.body_h = body_h
    return c


def caption_button(w, h, colour, pressed, caption=None, size=None):
    c = button_canvas(w, h, colour, pressed)
    if caption:
        cx, cy = c.centre
        c.fit_text(cx, cy, caption, size or int(c.body_h * 0.45), w - 40, stroke=shade(colour, 0.45))
    return c.image()


def round_button(d, colour, pressed, icon=None, icon_colour=(255, 255, 255)):
    c = button_canvas(d, d, colour, pressed, r=(d - 8) / 2, lip=6)
    if icon:
        cx, cy = c.centre
        icon(c, cx, cy, c.body_h * 0.36, icon_colour, shade(colour, 0.45))
    return c.image()


# ---------------------------------------------------------------------------
# Icons: icon(canvas, cx, cy, radius, colour, outline colour)


def icon_play(c, cx, cy, r, col, dark):
    pts = [(cx - r * 0.6, cy - r), (cx + r, cy), (cx - r * 0.6, cy + r)]
    c.polygon([(x, y + 2) for x, y in pts], dark)
    c.polygon(pts, col)


def icon_plus(c, cx, cy, r, col, dark):
    t = r * 0.36
    for dy in (2, 0):
        fill = dark if dy else col
        c.rrect(cx - r, cy - t + dy, cx + r, cy + t + dy, t * 0.6, fill)
        c.rrect(cx - t, cy - r + dy, cx + t, cy + r + dy, t * 0.6, fill)


def icon_x(c, cx, cy, r, col, dark):
    for dy, fill in ((2, dark), (0, col)):
        c.line([(cx - r * 0.75, cy - r * 0.75 + dy), (cx + r * 0.75, cy + r * 0.75 + dy)], fill, r * 0.42)
        c.line([(cx + r * 0.75, cy - r * 0.75 + dy), (cx - r * 0.75, cy + r * 0.75 + dy)], fill, r * 0.42)


def icon_gear(c, cx, cy, r, col, dark):
    pts = []
    teeth = 8
    for k in range(teeth * 4):
        a = 2 * math.pi * k / (teeth * 4)
        rad = r if (k % 4) in (0, 1) else r * 0.74
        pts.append((cx + rad * math.cos(a), cy + rad * math.sin(a)))
    c.polygon([(x, y + 2) for x, y in pts], dark)
    c.polygon(pts, col)
    c.ellipse(cx - r * 0.34, cy - r * 0.34, cx + r * 0.34, cy + r * 0.34, dark)


def icon_note(c, cx, cy, r, col, dark):
    for dy, fill in ((2, dark), (0, col)):
        c.ellipse(cx - r * 0.9, cy + r * 0.35 + dy, cx - r * 0.2, cy + r * 0.95 + dy, fill)
        c.ellipse(cx + r * 0.2, cy + r * 0.15 + dy, cx + r * 0.9, cy + r * 0.75 + dy, fill)
        c.rrect(cx - r * 0.38, cy - r * 0.8 + dy, cx - r * 0.22, cy + r * 0.7 + dy, 2, fill)
        c.rrect(cx + r * 0.72, cy - r + dy, cx + r * 0.88, cy + r * 0.5 + dy, 2, fill)
        c.polygon([(cx - r * 0.38, cy - r * 0.8 + dy), (cx + r * 0.88, cy - r + dy),
                   (cx + r * 0.88, cy - r * 0.6 + dy), (cx - r * 0.38, cy - r * 0.4 + dy)], fill)


def icon_speaker(c, cx, cy, r, col, dark):
    for dy, fill in ((2, dark), (0, col)):
        c.polygon([(cx - r, cy - r * 0.35 + dy), (cx - r * 0.5, cy - r * 0.35 + dy), (cx, cy - r * 0.85 + dy),
                   (cx, cy + r * 0.85 + dy), (cx - r * 0.5, cy + r * 0.35 + dy), (cx - r, cy + r * 0.35 + dy)],
                  fill)
        c.arc(cx - r * 0.45, cy - r * 0.55 + dy, cx + r * 0.55, cy + r * 0.55 + dy, -50, 50, fill, r * 0.16)
        c.arc(cx - r * 0.55, cy - r * 0.95 + dy, cx + r * 0.95, cy + r * 0.95 + dy, -50, 50, fill, r * 0.16)


def icon_question(c, cx, cy, r, col, dark):
    c.text(cx, cy, "?", r * 2.1, fill=col, stroke=dark, stroke_w=r * 0.1, shadow=False)


def icon_envelope(c, cx, cy, r, col, dark):
    c.rrect(cx - r, cy - r * 0.65 + 2, cx + r, cy + r * 0.65 + 2, r * 0.15, dark)
    c.rrect(cx - r, cy - r * 0.65, cx + r, cy + r * 0.65, r * 0.15, col)
    c.line([(cx - r * 0.9, cy - r * 0.55), (cx, cy + r * 0.1), (cx + r * 0.9, cy - r * 0.55)], dark, r * 0.14)


def icon_star(c, cx, cy, r, col, dark):
    pts = star_points(cx, cy, r, r * 0.45)
    c.polygon([(x, y + 2) for x, y in pts], dark)
    c.polygon(pts, col)


def icon_menu(c, cx, cy, r, col, dark):
    for k in (-1, 0, 1):
        y = cy + k * r * 0.6
        c.rrect(cx - r * 0.85, y - r * 0.17 + 2, cx + r * 0.85, y + r * 0.17 + 2, r * 0.12, dark)
        c.rrect(cx - r * 0.85, y - r * 0.17, cx + r * 0.85, y + r * 0.17, r * 0.12, col)


def icon_bulb(c, cx, cy, r, col, dark):
    c.ellipse(cx - r * 0.75, cy - r * 1.0 + 2, cx + r * 0.75, cy + r * 0.45 + 2, dark)
    c.ellipse(cx - r * 0.75, cy - r * 1.0, cx + r * 0.75, cy + r * 0.45, (255, 236, 110))
    c.rrect(cx - r * 0.4, cy + r * 0.3, cx + r * 0.4, cy + r * 0.95, r * 0.12, (200, 200, 210))
    c.line([(cx - r * 0.38, cy + r * 0.55), (cx + r * 0.38, cy + r * 0.55)], (130, 130, 140), r * 0.1)
    c.ellipse(cx - r * 0.45, cy - r * 0.75, cx - r * 0.05, cy - r * 0.35, (255, 255, 255, 190))


def icon_tv(c, cx, cy, r, col, dark):
    c.rrect(cx - r, cy - r * 0.6 + 2, cx + r, cy + r * 0.75 + 2, r * 0.2, dark)
    c.rrect(cx - r, cy - r * 0.6, cx + r, cy + r * 0.75, r * 0.2, col)
    c.rrect(cx - r * 0.78, cy - r * 0.42, cx + r * 0.78, cy + r * 0.57, r * 0.12, (90, 170, 240))
    c.polygon([(cx - r * 0.2, cy - r * 0.2), (cx + r * 0.35, cy + r * 0.07), (cx - r * 0.2, cy + r * 0.35)],
              (255, 255, 255))
    c.line([(cx - r * 0.4, cy - r), (cx, cy - r * 0.6), (cx + r * 0.4, cy - r)], col, r * 0.12)


def icon_shuffle(c, cx, cy, r, col, dark):
    for dy, fill in ((2, dark), (0, col)):
        c.arc(cx - r * 0.8, cy - r * 0.8 + dy, cx + r * 0.8, cy + r * 0.8 + dy, 200, 340, fill, r * 0.26)
        c.arc(cx - r * 0.8, cy - r * 0.8 + dy, cx + r * 0.8, cy + r * 0.8 + dy, 20, 160, fill, r * 0.26)
        ax, ay = cx + r * 0.8 * math.cos(math.radians(340)), cy + r * 0.8 * math.sin(math.radians(340)) + dy
        c.polygon([(ax - r * 0.35, ay - r * 0.05), (ax + r * 0.35, ay - r * 0.05), (ax, ay + r * 0.4)], fill)
        bx, by = cx + r * 0.8 * math.cos(math.radians(160)), cy + r * 0.8 * math.sin(math.radians(160)) + dy
        c.polygon([(bx - r * 0.35, by + r * 0.05), (bx + r * 0.35, by + r * 0.05), (bx, by - r * 0.4)], fill)


def icon_restore(c, cx, cy, r, col, dark):
    """An arrow running round a circle: bring back what was bought."""
    for dy, fill in ((2, dark), (0, col)):
        c.arc(cx - r * 0.8, cy - r * 0.8 + dy, cx + r * 0.8, cy + r * 0.8 + dy, 300, 240 + 360, fill,
              r * 0.28)
        ax = cx + r * 0.8 * math.cos(math.radians(240))
        ay = cy + r * 0.8 * math.sin(math.radians(240)) + dy
        c.polygon([(ax - r * 0.45, ay - r * 0.12), (ax + r * 0.25, ay - r * 0.42), (ax + r * 0.12, ay + r * 0.38)],
                  fill)


def icon_arrow(c, cx, cy, r, col, dark, left=True):
    k = -1 if left else 1
    pts = [(cx + k * r, cy), (cx - k * r * 0.3, cy - r), (cx - k * r * 0.3, cy - r * 0.42),
           (cx - k * r, cy - r * 0.42), (cx - k * r, cy + r * 0.42), (cx - k * r * 0.3, cy + r * 0.42),
           (cx - k * r * 0.3, cy + r)]
    c.polygon([(x, y + 2) for x, y in pts], dark)
    c.polygon(pts, col)


def icon_check(c, cx, cy, r, col, dark):
    pts = [(cx - r, cy), (cx - r * 0.35, cy + r * 0.65), (cx + r, cy - r * 0.7)]
    c.line([(x, y + 3) for x, y in pts], dark, r * 0.45, joint="curve")
    c.line(pts, col, r * 0.42, joint="curve")


def icon_lock(c, cx, cy, r, col, dark):
    c.arc(cx - r * 0.55, cy - r * 1.0, cx + r * 0.55, cy + r * 0.1, 180, 360, dark, r * 0.2)
    c.rrect(cx - r * 0.8, cy - r * 0.35, cx + r * 0.8, cy + r * 0.85, r * 0.2, col, outline=dark, width=2)
    c.ellipse(cx - r * 0.14, cy + r * 0.05, cx + r * 0.14, cy + r * 0.33, dark)


def coin(c, cx, cy, r):
    c.ellipse(cx - r, cy - r + r * 0.12, cx + r, cy + r + r * 0.12, (190, 120, 0))
    c.ellipse(cx - r, cy - r, cx + r, cy + r, (255, 196, 30))
    c.ellipse(cx - r * 0.78, cy - r * 0.78, cx + r * 0.78, cy + r * 0.78, (255, 222, 90),
              outline=(214, 146, 0), width=max(1, r * 0.08))
    pts = star_points(cx, cy, r * 0.5, r * 0.22)
    c.polygon(pts, (235, 160, 0))
    c.arc(cx - r * 0.9, cy - r * 0.9, cx + r * 0.9, cy + r * 0.9, 200, 260, (255, 255, 255, 200), r * 0.1)


def sparkle(c, cx, cy, r, col):
    pts = star_points(cx, cy, r, r * 0.22, n=4, rot=-90)
    c.polygon(pts, shade(col, 0.9))
    c.polygon(star_points(cx, cy, r * 0.7, r * 0.18, n=4, rot=-90), shade(col, 1.4))
    c.ellipse(cx - r * 0.16, cy - r * 0.16, cx + r * 0.16, cy + r * 0.16, (255, 255, 255))


def glow(w, h, colour, rays=0, alpha=200):
    """A soft round glow, optionally with light rays."""
    c = Canvas(w, h)
    lay = radial(w * SS, h * SS, rgba(colour, alpha), rgba(colour, 0), radius=min(w, h) * SS / 2)
    c.paste_layer(lay)
    if rays:
        cx, cy = w / 2, h / 2
        R = min(w, h) / 2
        for k in range(rays):
            a0 = 2 * math.pi * k / rays
            a1 = a0 + math.pi / rays * 0.8
            c.polygon([(cx, cy), (cx + R * math.cos(a0), cy + R * math.sin(a0)),
                       (cx + R * math.cos(a1), cy + R * math.sin(a1))], rgba(shade(colour, 1.3), 70))
        lay = radial(w * SS, h * SS, (255, 255, 255, 0), (255, 255, 255, 0))
        # Fade the ray tips: mask by a radial alpha.
        img = c.img
        fade = radial(w * SS, h * SS, (0, 0, 0, 255), (0, 0, 0, 0), radius=min(w, h) * SS / 2).split()[3]
        alpha_ch = img.split()[3]
        from PIL import ImageChops
        img.putalpha(ImageChops.multiply(alpha_ch, fade))
        c.img = img
        del lay
    return c.image()


def ribbon(w, h, text, colour=PINK, size=None):
    """A title banner: a ribbon with folded ends and a white caption."""
    c = Canvas(w, h)
    tail = h * 0.32
    mid_top, mid_bot = h * 0.08, h * 0.78
    dark = shade(colour, 0.6)
    # folded ends
    for side in (-1, 1):
        x_out = 0 if side < 0 else w
        x_in = tail * 1.6 if side < 0 else w - tail * 1.6
        notch = tail * 0.6 if side < 0 else w - tail * 0.6
        c.polygon([(x_out, h * 0.3), (x_in, h * 0.3), (x_in, h * 0.98), (x_out, h * 0.98), (notch, h * 0.64)],
                  dark)
    m = c.mask_rrect(tail, mid_top, w - tail, mid_bot, h * 0.12)
    c.shadow(m, dy=4, blur=3, alpha=90)
    c.fill_mask(m, shade(colour, 1.2), shade(colour, 0.9), mid_top, mid_bot)
    c.rrect(tail + 6, mid_top + 5, w - tail - 6, mid_top + (mid_bot - mid_top) * 0.4, h * 0.1,
            (255, 255, 255, 60))
    c.rrect(tail, mid_top, w - tail, mid_bot, h * 0.12, None, outline=dark, width=3)
    c.fit_text(w / 2, (mid_top + mid_bot) / 2, text, size or int((mid_bot - mid_top) * 0.5),
               w - 2 * tail - 40, stroke=dark)
    return c.image()


def letter_tile(w, h, letter, colour=ORANGE, text_size=None):
    c = Canvas(w, h)
    pad = 3
    m = c.mask_rrect(pad, pad, w - pad, h - pad - 3, w * 0.2)
    c.shadow(m, dy=3, blur=2, alpha=90)
    c.fill_mask(m, shade(colour, 1.2), shade(colour, 0.88), pad, h - pad)
    c.rrect(pad + 4, pad + 3, w - pad - 4, pad + (h - 2 * pad) * 0.4, w * 0.15, (255, 255, 255, 60))
    c.rrect(pad, pad, w - pad, h - pad - 3, w * 0.2, None, outline=shade(colour, 0.6), width=2)
    if letter:
        c.text(w / 2, h / 2 - 2, letter, text_size or h * 0.6, stroke=shade(colour, 0.45))
    return c.image()
