"""Every picture the game names: loose image files and the frames of the sheets."""

import math
import random

from PIL import Image, ImageDraw, ImageFilter

import draw as d
from draw import (BLUE, CREAM, GOLD, GRAY, GREEN, ORANGE, PINK, PURPLE, RED, TEAL, WOOD, Canvas,
                  caption_button, round_button, shade)

W, H = 870, 1430
BOX = 70
PLATE = 480


# ---------------------------------------------------------------------------
# Backgrounds


def warm_background(w, h, top, bottom, seed, bubbles=24, stripes=False):
    rnd = random.Random(seed)
    c = Canvas(w, h)
    c.fill_mask(Image.new("L", c.img.size, 255), top, bottom)
    if stripes:
        for k in range(-4, 12):
            x = k * 140
            c.polygon([(x, h), (x + 70, h), (x + 70 + h * 0.5, 0), (x + h * 0.5, 0)], (255, 255, 255, 14))
    for _ in range(bubbles):
        r = rnd.uniform(20, 110)
        x, y = rnd.uniform(0, w), rnd.uniform(0, h)
        c.ellipse(x - r, y - r, x + r, y + r, (255, 255, 255, rnd.randint(14, 34)))
    return c


def candy(c, cx, cy, r, colour, kind):
    dark = shade(colour, 0.65)
    if kind == 0:  # wrapped candy
        for side in (-1, 1):
            c.polygon([(cx + side * r * 0.8, cy), (cx + side * r * 1.7, cy - r * 0.7),
                       (cx + side * r * 1.7, cy + r * 0.7)], shade(colour, 1.2), outline=dark, width=2)
        c.ellipse(cx - r, cy - r, cx + r, cy + r, colour, outline=dark, width=2)
        c.arc(cx - r * 0.7, cy - r * 0.7, cx + r * 0.7, cy + r * 0.7, 200, 280, (255, 255, 255, 200), r * 0.18)
    elif kind == 1:  # lollipop
        c.rrect(cx - r * 0.12, cy, cx + r * 0.12, cy + r * 2.0, r * 0.1, (250, 250, 250), outline=(200, 200, 200),
                width=1)
        c.ellipse(cx - r, cy - r, cx + r, cy + r, colour, outline=dark, width=2)
        for k in range(3):
            rr = r * (0.8 - 0.25 * k)
            c.arc(cx - rr, cy - rr, cx + rr, cy + rr, 30 + 90 * k, 220 + 90 * k, (255, 255, 255, 170), r * 0.12)
    else:  # round drop with sugar dots
        c.ellipse(cx - r, cy - r * 0.85, cx + r, cy + r * 0.85, colour, outline=dark, width=2)
        for k in range(6):
            a = k * 1.05
            c.ellipse(cx + r * 0.5 * math.cos(a) - 3, cy + r * 0.4 * math.sin(a) - 3,
                      cx + r * 0.5 * math.cos(a) + 3, cy + r * 0.4 * math.sin(a) + 3, (255, 255, 255, 220))


def loading_bg():
    c = warm_background(W, H, (255, 190, 120), (255, 120, 90), 11, stripes=True)
    c.text(W / 2, 520, "LORWICK", 130, stroke=(170, 60, 30), stroke_w=9)
    c.text(W / 2, 650, "word puzzles", 50, stroke=(170, 60, 30))
    return c.image().convert("RGB")


# Where the loading scene puts the candy strip on its background: centred at 0.49 of the
# width and 0.1 of the height from the bottom.
CANDIES_W, CANDIES_H = 600, 130


def loading_candies(background):
    """The candy row over the progress bar. A JPEG has no transparency, so the strip carries
    the part of the background it covers and blends in."""
    left = round(0.49 * W - CANDIES_W / 2)
    top = round(H - 0.1 * H - CANDIES_H / 2)
    c = Canvas(CANDIES_W, CANDIES_H)
    cols = [PINK, GOLD, BLUE, GREEN, PURPLE, ORANGE, RED]
    # The row is centred over the progress bar, which sits at the middle of the screen.
    mid = W / 2 - left
    for k in range(7):
        candy(c, mid + (k - 3) * 82, 46, 24, cols[k], k % 3)
    img = c.image()
    strip = background.crop((left, top, left + CANDIES_W, top + CANDIES_H)).convert("RGB")
    strip.paste(img, (0, 0), img)
    return strip


def bar(w, h, fill, track):
    c = Canvas(w, h)
    m = c.mask_rrect(2, 2, w - 2, h - 2, h / 2 - 2)
    if track:
        c.fill_mask(m, (120, 60, 30, 200), (160, 90, 50, 200))
        c.rrect(2, 2, w - 2, h - 2, h / 2 - 2, None, outline=(255, 240, 220), width=3)
    else:
        c.fill_mask(m, shade(fill, 1.3), shade(fill, 0.85))
        c.rrect(8, 5, w - 8, h * 0.42, h / 4, (255, 255, 255, 80))
    return c.image()


def ray(k, size=220):
    c = Canvas(size, size)
    cx = cy = size / 2
    n = 12
    R = size / 2
    for i in range(n):
        a0 = 2 * math.pi * i / n + k * (2 * math.pi / n / 5)
        a1 = a0 + math.pi / n * 0.9
        c.polygon([(cx, cy), (cx + R * math.cos(a0), cy + R * math.sin(a0)),
                   (cx + R * math.cos(a1), cy + R * math.sin(a1))], (255, 240, 150, 150))
    img = c.image()
    fade = d.radial(size, size, (0, 0, 0, 255), (0, 0, 0, 0), radius=size / 2).split()[3]
    from PIL import ImageChops
    img.putalpha(ImageChops.multiply(img.split()[3], fade))
    return img


def gray_mask():
    return Image.new("RGBA", (W, H), (20, 10, 30, 150))


def game_bg():
    c = warm_background(W, H, (255, 214, 150), (240, 140, 90), 21, bubbles=30, stripes=True)
    # Soft hills at the bottom.
    c.ellipse(-300, 1150, 600, 1700, (255, 255, 255, 40))
    c.ellipse(300, 1200, 1200, 1750, (255, 255, 255, 30))
    return c.image()


def welcome_bg():
    """The home background. Candies lie only where the home scene draws nothing: above the
    title, beside the play button and above the bottom row of buttons, clear of the settings
    fan that opens up from the lower left."""
    c = warm_background(W, H, (255, 200, 130), (250, 110, 110), 31, bubbles=34, stripes=True)
    rnd = random.Random(32)
    cols = [PINK, GOLD, BLUE, GREEN, PURPLE, ORANGE]
    # Free areas in drawing coordinates (y down): (x0, y0, x1, y1, candies).
    areas = [(60, 60, W - 60, 210, 5), (50, 600, 170, 1000, 3), (W - 170, 600, W - 50, 1000, 2),
             (320, 1090, W - 80, 1230, 3)]
    placed = []
    k = 0
    for x0, y0, x1, y1, n in areas:
        for _ in range(n):
            for _try in range(200):
                x, y = rnd.uniform(x0, x1), rnd.uniform(y0, y1)
                if all(math.hypot(x - px, y - py) > 120 for px, py in placed):
                    break
            placed.append((x, y))
            candy(c, x, y, rnd.uniform(20, 30), cols[k % len(cols)], k % 3)
            k += 1
    return c.image()


def board():
    c = Canvas(850, 650)
    m = c.mask_rrect(6, 6, 844, 638, 40)
    c.shadow(m, dy=6, blur=5, alpha=70)
    c.fill_mask(m, (255, 250, 235, 170), (255, 236, 200, 170))
    c.rrect(6, 6, 844, 638, 40, None, outline=(255, 255, 255, 200), width=4)
    return c.image()


# ---------------------------------------------------------------------------
# Letters and digits


def char_map(cell_w, cell_h, chars, colour, outline, cols=None, shown=None, size=0.72, widen=1.0):
    """A character map: one glyph per cell, row-major. Each glyph is drawn in its own cell,
    clear of its edges, so no stroke or shadow reaches a neighbour. shown, when given, is
    the text drawn for each cell (e.g. capitals for the cells of "a".."z"). widen > 1 draws
    the glyphs up to that much wider (never past the cell), so that a number whose cells are
    wide does not read as spaced out."""
    cols = cols or len(chars)
    rows = (len(chars) + cols - 1) // cols
    sheet = Image.new("RGBA", (cell_w * cols, cell_h * rows), (0, 0, 0, 0))
    for i, ch in enumerate(shown or chars):
        narrow = max(1, int(cell_w / widen))
        cell = Canvas(narrow, cell_h)
        cell.fit_text(narrow / 2, cell_h / 2, ch, int(cell_h * size), narrow - 6, fill=colour, stroke=outline,
                      stroke_w=cell_h * 0.06)
        img = fill_specks(cell.image(), outline)
        x0, _, x1, _ = img.getbbox() or (0, 0, narrow, 0)
        ink = img.crop((x0, 0, x1, cell_h))
        w = min(cell_w - 6, int(round((x1 - x0) * widen)))
        out = Image.new("RGBA", (cell_w, cell_h), (0, 0, 0, 0))
        out.alpha_composite(ink.resize((w, cell_h), Image.LANCZOS), ((cell_w - w) // 2, 0))
        sheet.alpha_composite(out, ((i % cols) * cell_w, (i // cols) * cell_h))
    return sheet


def fill_specks(img, colour, largest=60):
    """Closes the pin holes the stroke leaves in a nearly closed counter (as in "A"): the
    shadow under them would show as a dark speck. Real counters stay open."""
    w, h = img.size
    open_px = img.split()[3].point(lambda a: 255 if a < 250 else 0)
    regions = Image.new("L", (w + 2, h + 2), 0)
    regions.paste(open_px, (1, 1))
    ImageDraw.floodfill(regions, (0, 0), 1)  # the outside
    px = regions.load()
    for y in range(h + 2):
        for x in range(w + 2):
            if px[x, y] != 255:
                continue
            ImageDraw.floodfill(regions, (x, y), 2)
            size = regions.histogram()[2]
            ImageDraw.floodfill(regions, (x, y), 3 if size <= largest else 4)
    specks = regions.crop((1, 1, w + 1, h + 1)).point(lambda v: 255 if v == 3 else 0)
    specks = specks.filter(ImageFilter.MaxFilter(3))
    out = img.copy()
    out.paste(Image.new("RGBA", img.size, tuple(colour) + (255,)), (0, 0), specks)
    return out


def praise(word, colour):
    """A praise word, as large as fits inside the picture with clear space all round (the
    play scene shows it at up to 1.1 times its size on the 870 wide screen)."""
    c = Canvas(720, 180)
    size, stroke_w = 110, 10
    while True:
        x0, y0, x1, y1 = c.ink_box(360, 90, word, size, True, stroke_w, True)
        if x1 - x0 <= 690 and y1 - y0 <= 156:
            break
        size, stroke_w = size - 1, stroke_w * (size - 1) / size
    # Centre the ink (descenders and the shadow included), not the text's em box.
    c.text(360 - (x0 + x1 - 720) / 2, 90 - (y0 + y1 - 180) / 2, word, size, fill=(255, 255, 255),
           stroke=colour, stroke_w=stroke_w)
    return c.image()


# ---------------------------------------------------------------------------
# Play scene pieces


def empty_box(w=BOX, h=BOX, special=False):
    c = Canvas(w, h)
    pad = 3
    m = c.mask_rrect(pad, pad, w - pad, h - pad, w * 0.2)
    if special:
        c.fill_mask(m, (255, 236, 150), (255, 196, 70))
        c.rrect(pad, pad, w - pad, h - pad, w * 0.2, None, outline=(214, 140, 0), width=3)
        d.coin(c, w - 18, h - 18, 10)
    else:
        c.fill_mask(m, (255, 255, 255, 235), (246, 232, 210, 235))
        c.rrect(pad, pad, w - pad, h - pad, w * 0.2, None, outline=(214, 170, 120), width=3)
    return c.image()


def plate(shadow=False):
    c = Canvas(PLATE, PLATE)
    if shadow:
        c.ellipse(6, 14, PLATE - 6, PLATE - 2, (70, 30, 10, 90))
        img = c.image().filter(ImageFilter.GaussianBlur(5))
        return img
    m = c.mask_ellipse(4, 4, PLATE - 4, PLATE - 4)
    c.fill_mask(m, (196, 120, 60), (140, 80, 36))
    # An apricot face: the swipe line (pale yellow at low opacity) and the white-rimmed brown
    # letters both stand out on it.
    inner = c.mask_ellipse(22, 22, PLATE - 22, PLATE - 22)
    c.fill_mask(inner, (252, 206, 150), (238, 170, 104))
    c.ellipse(22, 22, PLATE - 22, PLATE - 22, None, outline=(120, 66, 28), width=3)
    c.ellipse(60, 60, PLATE - 60, PLATE - 60, None, outline=(255, 226, 180), width=3)
    c.arc(30, 30, PLATE - 30, PLATE - 30, 200, 250, (255, 255, 255, 200), 6)
    return c.image()


def top_bar():
    c = Canvas(W, 110)
    m = c.mask_rrect(-40, -40, W + 40, 100, 40)
    c.shadow(m, dy=5, blur=4, alpha=90)
    c.fill_mask(m, (196, 112, 52), (150, 82, 34), 0, 100)
    for x in range(0, W, 58):
        c.line([(x, 0), (x + 20, 98)], (255, 255, 255, 18), 3)
    c.line([(0, 97), (W, 97)], (255, 210, 150), 3)
    return c.image()


def level_tag():
    c = Canvas(230, 70)
    m = c.mask_rrect(4, 4, 226, 64, 30)
    c.shadow(m, dy=3, blur=2, alpha=90)
    c.fill_mask(m, shade(PINK, 1.2), shade(PINK, 0.85), 4, 64)
    c.rrect(4, 4, 226, 64, 30, None, outline=shade(PINK, 0.6), width=3)
    return c.image()


def hud_box(w, h, icon):
    c = Canvas(w, h)
    m = c.mask_rrect(4, 4, w - 4, h - 4, h / 2 - 4)
    c.shadow(m, dy=3, blur=2, alpha=80)
    c.fill_mask(m, (110, 56, 24, 220), (80, 40, 16, 220), 4, h - 4)
    c.rrect(4, 4, w - 4, h - 4, h / 2 - 4, None, outline=(255, 220, 170), width=3)
    r = h / 2 - 9
    if icon == "coin":
        d.coin(c, 8 + r, h / 2, r)
    else:
        d.icon_star(c, 10 + r, h / 2, r, GOLD, (190, 120, 0))
    return c.image()


def bubble(fill, edge):
    c = Canvas(120, 72)
    m = c.mask_rrect(3, 3, 117, 69, 30)
    c.shadow(m, dy=3, blur=2, alpha=70)
    c.fill_mask(m, shade(fill, 1.15), shade(fill, 0.9), 3, 69)
    c.rrect(3, 3, 117, 69, 30, None, outline=edge, width=3)
    return c.image()


def jar(w=96, h=116, big=False):
    c = Canvas(w, h)
    glass = c.mask_rrect(w * 0.1, h * 0.22, w * 0.9, h - 3, w * 0.28)
    c.shadow(glass, dy=3, blur=3, alpha=70)
    c.fill_mask(glass, (190, 236, 255, 210), (120, 190, 240, 230), h * 0.22, h)
    c.rrect(w * 0.1, h * 0.22, w * 0.9, h - 3, w * 0.28, None, outline=(60, 120, 180), width=3)
    c.rrect(w * 0.24, h * 0.1, w * 0.76, h * 0.26, w * 0.06, (190, 236, 255, 230), outline=(60, 120, 180),
            width=3)
    # A few letters inside.
    for i, (ch, col) in enumerate((("a", PINK), ("b", GOLD), ("c", GREEN))):
        c.text(w * (0.3 + 0.2 * i), h * (0.72 - 0.08 * (i % 2)), ch, h * 0.2, fill=col, stroke=shade(col, 0.5),
               shadow=False)
    c.rrect(w * 0.2, h * 0.32, w * 0.3, h * 0.8, w * 0.05, (255, 255, 255, 120))
    if big:
        c.rrect(w * 0.2, h * 0.02, w * 0.8, h * 0.12, w * 0.05, (214, 120, 50), outline=(140, 70, 20), width=3)
    return c.image()


# The play scene puts the jar's lid at (0.8, 0.86) of the jar picture (origin bottom-left), so
# the jar leans to the right with its mouth there, and the lid leans with it.
JAR_TILT = 30
LID_AT = (0.8, 0.14)  # the lid's centre as fractions of the jar picture, from the top


def _tilted(img, anchor, degrees):
    """img turned clockwise by degrees about its centre: (picture, where anchor went)."""
    w, h = img.size
    pad = max(w, h)
    big = Image.new("RGBA", (w + 2 * pad, h + 2 * pad), (0, 0, 0, 0))
    big.alpha_composite(img, (pad, pad))
    cx, cy = big.size[0] / 2, big.size[1] / 2
    rot = big.rotate(-degrees, resample=Image.BICUBIC, center=(cx, cy))
    a = math.radians(degrees)
    dx, dy = anchor[0] + pad - cx, anchor[1] + pad - cy
    return rot, (cx + dx * math.cos(a) - dy * math.sin(a), cy + dx * math.sin(a) + dy * math.cos(a))


def tilted_jar():
    up = jar(96, 116)
    lid_centre = (48, 116 * 0.1 - 7)  # just above the neck, where the lid rests
    rot, (mx, my) = _tilted(up, lid_centre, JAR_TILT)
    x0, y0, x1, y1 = rot.getbbox()
    fx, fy = LID_AT
    w = math.ceil(max((mx - x0) / fx, (x1 - mx) / (1 - fx))) + 2
    h = math.ceil(max((my - y0) / fy, (y1 - my) / (1 - fy))) + 2
    out = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    out.alpha_composite(rot, (int(round(fx * w - mx)), int(round(fy * h - my))))
    return out


def lid():
    c = Canvas(58, 24)
    c.rrect(3, 3, 55, 21, 7, (214, 120, 50), outline=(140, 70, 20), width=3)
    c.rrect(8, 6, 50, 11, 3, (255, 255, 255, 80))
    rot, _ = _tilted(c.image(), (29, 12), JAR_TILT)
    return rot.crop(rot.getbbox())


def hand():
    c = Canvas(100, 124)
    skin, edge = (255, 224, 190), (190, 120, 80)
    c.rrect(30, 6, 54, 74, 12, skin, outline=edge, width=3)  # pointing finger
    m = c.mask_rrect(18, 56, 88, 118, 24)
    c.shadow(m, dy=3, blur=2, alpha=80)
    c.rrect(18, 56, 88, 118, 24, skin, outline=edge, width=3)
    for k in range(3):
        c.rrect(52 + k * 11, 50 + k * 3, 66 + k * 11, 76, 7, skin, outline=edge, width=2)
    c.rrect(4, 70, 30, 90, 10, skin, outline=edge, width=3)
    c.rrect(34, 90, 80, 118, 12, (70, 160, 240), outline=(40, 100, 170), width=3)
    return c.image()


def free_badge():
    c = Canvas(110, 44)
    m = c.mask_rrect(3, 3, 107, 41, 18)
    c.fill_mask(m, shade(RED, 1.2), shade(RED, 0.85), 3, 41)
    c.rrect(3, 3, 107, 41, 18, None, outline=(255, 255, 255), width=3)
    c.text(55, 22, "FREE", 24, stroke=shade(RED, 0.5))
    return c.image()


def dot(size=16):
    c = Canvas(size, size)
    c.ellipse(1, 1, size - 1, size - 1, (255, 255, 255))
    return c.image()


def star_sprite(size, colour, lit=True, tilt=0):
    c = Canvas(size, size)
    cx = cy = size / 2
    R = size * 0.48
    pts = d.star_points(cx, cy + size * 0.02, R, R * 0.5, rot=-90 + tilt)
    if lit:
        c.polygon([(x, y + size * 0.03) for x, y in pts], (180, 110, 0))
        c.polygon(pts, colour, outline=(214, 130, 0), width=max(1, size / 40))
        c.polygon(d.star_points(cx, cy, R * 0.55, R * 0.27, rot=-90 + tilt), shade(colour, 1.35))
    else:
        c.polygon([(x, y + size * 0.03) for x, y in pts], (80, 70, 70, 160))
        c.polygon(pts, (150, 140, 140), outline=(100, 92, 92), width=max(1, size / 40))
        c.polygon(d.star_points(cx, cy, R * 0.55, R * 0.27, rot=-90 + tilt), (175, 165, 165))
    return c.image()


def sparkle_img(size, colour):
    c = Canvas(size, size)
    d.sparkle(c, size / 2, size / 2, size * 0.48, colour)
    return c.image()


def coin_img(size):
    c = Canvas(size, size)
    d.coin(c, size / 2, size / 2 - size * 0.04, size * 0.44)
    return c.image()


# ---------------------------------------------------------------------------
# Level select


def level_button(kind):
    size = 104
    # Purple reads on every page colour (meadow, sand and sky); the current level glows.
    colour = {"done": PURPLE, "current": ORANGE, "locked": GRAY}[kind]
    c = Canvas(size, size)
    if kind == "current":
        c.ellipse(0, 0, size, size, (255, 240, 120, 120))
    m = c.mask_ellipse(8, 10, size - 8, size - 4)
    c.shadow(m, dy=3, blur=2, alpha=90)
    c.fill_mask(m, shade(colour, 0.55), shade(colour, 0.5), 10, size)
    body = c.mask_ellipse(8, 6, size - 8, size - 10)
    c.fill_mask(body, shade(colour, 1.3), shade(colour, 0.9), 6, size - 10)
    c.ellipse(8, 6, size - 8, size - 10, None, outline=(255, 255, 255), width=4)
    c.ellipse(26, 14, size - 26, 38, (255, 255, 255, 70))
    if kind == "locked":
        d.icon_lock(c, size - 26, size - 30, 12, (250, 210, 90), (120, 90, 20))
    return c.image()


def activity_button():
    c = Canvas(130, 150)
    c.line([(65, 0), (65, 24)], (140, 80, 36), 5)
    m = c.mask_rrect(10, 20, 120, 140, 26)
    c.shadow(m, dy=4, blur=3, alpha=90)
    c.fill_mask(m, shade(RED, 1.25), shade(RED, 0.85), 20, 140)
    c.rrect(10, 20, 120, 140, 26, None, outline=(255, 230, 160), width=4)
    # A gift box.
    c.rrect(34, 62, 96, 112, 6, GOLD, outline=(190, 120, 0), width=2)
    c.rrect(28, 50, 102, 66, 5, shade(GOLD, 1.2), outline=(190, 120, 0), width=2)
    c.rrect(60, 50, 70, 112, 2, GREEN)
    c.ellipse(46, 36, 64, 54, None, outline=GREEN, width=5)
    c.ellipse(66, 36, 84, 54, None, outline=GREEN, width=5)
    c.text(65, 127, "EVENT", 18, stroke=shade(RED, 0.45))
    return c.image()


def time_box():
    c = Canvas(176, 52)
    m = c.mask_rrect(3, 3, 173, 49, 22)
    c.fill_mask(m, (90, 44, 20, 220), (60, 30, 12, 220), 3, 49)
    c.rrect(3, 3, 173, 49, 22, None, outline=(255, 210, 140), width=3)
    return c.image()


def event_badge():
    c = Canvas(140, 140)
    m = c.mask_ellipse(6, 6, 134, 134)
    c.shadow(m, dy=4, blur=3, alpha=90)
    c.fill_mask(m, shade(BLUE, 1.3), shade(BLUE, 0.8), 6, 134)
    c.ellipse(6, 6, 134, 134, None, outline=(255, 255, 255), width=5)
    d.icon_star(c, 70, 62, 34, GOLD, (190, 120, 0))
    c.text(70, 110, "EVENT", 22, stroke=shade(BLUE, 0.45))
    return c.image()


# The meadow colours up the map: page n runs from colour n at its foot to colour n + 1 at its
# head, so that the pages join without a seam.
MAP_COLOURS = [(120, 196, 100), (150, 210, 110), (200, 214, 110), (250, 210, 120), (236, 180, 110),
               (214, 170, 150), (170, 190, 230), (140, 176, 230), (120, 200, 200), (130, 206, 150),
               (170, 220, 130), (210, 230, 140)]


def map_road(index):
    """The road's centre line on page index, in drawing coordinates (origin top-left): from the
    middle of the page's foot (on the first page: from level 1) through its level buttons to
    the middle of its head (on the last page: to the last level). It leaves and enters a page
    straight up, so that the road runs on across a page join."""
    from layout import PAGE_COUNT, page_points, slots_on_page
    pts = [(x, H - y) for x, y in page_points(index)][: slots_on_page(index)]
    path = ([] if index == 0 else [(W / 2, H)]) + pts + ([] if index == PAGE_COUNT - 1 else [(W / 2, 0)])
    smooth = []
    for i in range(len(path) - 1):
        (x0, y0), (x1, y1) = path[i], path[i + 1]
        edge = (i == 0 and index > 0) or (i == len(path) - 2 and index < PAGE_COUNT - 1)
        for t in range(24):
            f = t / 24
            e = (1 - math.cos(f * math.pi)) / 2
            if edge:
                # Through a page edge: straight up at the edge, the turn towards the button
                # afterwards.
                g = f * f if i == 0 else 1 - (1 - f) * (1 - f)
                smooth.append((x0 + (x1 - x0) * g, y0 + (y1 - y0) * f))
            else:
                smooth.append((x0 + (x1 - x0) * f, y0 + (y1 - y0) * e))
    smooth.append(path[-1])
    if index > 0:
        smooth.insert(0, (W / 2, H + 60))
    if index < PAGE_COUNT - 1:
        smooth.append((W / 2, -60))
    return smooth


def map_page(index):
    """A level-select page: a meadow with a winding road through the 15 places."""
    c = Canvas(W, H)
    foot = MAP_COLOURS[index % len(MAP_COLOURS)]
    head = MAP_COLOURS[(index + 1) % len(MAP_COLOURS)]
    c.fill_mask(Image.new("L", c.img.size, 255), head, foot)
    rnd = random.Random(100 + index)
    for _ in range(40):
        # Soft light patches, kept off the page's edges so that none is cut at a join.
        r = rnd.uniform(20, 90)
        x, y = rnd.uniform(0, W), rnd.uniform(r, H - r)
        c.ellipse(x - r, y - r * 0.6, x + r, y + r * 0.6, (255, 255, 255, rnd.randint(12, 30)))
    smooth = map_road(index)
    ends = [p for p in (smooth[0], smooth[-1]) if 0 < p[1] < H]
    for width, colour, dy in ((62, (90, 60, 30, 90), 6), (56, (240, 214, 160), 0), (40, (255, 236, 196), 0)):
        c.line([(x, y + dy) for x, y in smooth], colour, width)
        for x, y in ends:
            c.ellipse(x - width / 2, y + dy - width / 2, x + width / 2, y + dy + width / 2, colour)
    for i in range(0, len(smooth), 6):
        x, y = smooth[i]
        if 8 < y < H - 8:
            c.ellipse(x - 4, y - 4, x + 4, y + 4, (214, 180, 120))
    # Trees and flowers clear of the path.
    for _ in range(60):
        x, y = rnd.uniform(30, W - 30), rnd.uniform(160, H - 60)
        if min(math.hypot(x - px, y - py) for px, py in smooth) < 80:
            continue
        if rnd.random() < 0.5:
            c.rrect(x - 5, y, x + 5, y + 30, 3, (120, 80, 40))
            col = shade((70, 160, 70), rnd.uniform(0.8, 1.2))
            c.ellipse(x - 26, y - 40, x + 26, y + 8, col, outline=shade(col, 0.7), width=2)
            c.ellipse(x - 14, y - 32, x, y - 20, (255, 255, 255, 60))
        else:
            col = rnd.choice([PINK, GOLD, PURPLE, RED, (255, 255, 255)])
            for k in range(5):
                a = k * 2 * math.pi / 5
                c.ellipse(x + 8 * math.cos(a) - 6, y + 8 * math.sin(a) - 6, x + 8 * math.cos(a) + 6,
                          y + 8 * math.sin(a) + 6, col)
            c.ellipse(x - 5, y - 5, x + 5, y + 5, GOLD)
    return c.image().convert("RGB")


# ---------------------------------------------------------------------------
# Title letters for the home animation

TITLE = "LORWICK"
TITLE_COLOURS = [PINK, ORANGE, GOLD, GREEN, TEAL, BLUE, PURPLE]


def title_letter(ch, colour):
    c = Canvas(120, 140)
    m = c.mask_rrect(6, 8, 114, 132, 28)
    c.shadow(m, dy=5, blur=3, alpha=100)
    c.fill_mask(m, shade(colour, 1.3), shade(colour, 0.85), 8, 132)
    c.rrect(6, 8, 114, 132, 28, None, outline=(255, 255, 255), width=5)
    c.rrect(16, 14, 104, 58, 20, (255, 255, 255, 70))
    # A solid extrusion under the letter instead of a see-through shadow, which would show as
    # a blob inside the counter of "O" or "R"; wide letters are narrowed to stay on the tile.
    dark = shade(colour, 0.45)
    c.fit_text(60, 76, ch, 92, 100, fill=dark, stroke=dark, stroke_w=6, shadow=False)
    c.fit_text(60, 70, ch, 92, 100, stroke=dark, stroke_w=6, shadow=False)
    return c.image()


# ---------------------------------------------------------------------------
# Popups


def popup_panel(w, h):
    """A dialog panel: white captions and lines are written on it, so the body is dark."""
    return d.panel(w, h, body=d.CHOCOLATE, edge=d.CARAMEL).image()


def stage_clear_bg():
    """Full-screen: a dim backdrop and one panel that holds the stars (0.7 up), the score
    (0.47), the coins and the Next button (0.15 up); the ribbon sits above it."""
    c = Canvas(W, H)
    c.fill_mask(Image.new("L", c.img.size, 255), (60, 30, 90, 120), (40, 20, 60, 170))
    top, bottom = 320, 1320
    m = c.mask_rrect(60, top, W - 60, bottom, 50)
    c.shadow(m, dy=8, blur=6, alpha=120)
    c.fill_mask(m, shade(d.CHOCOLATE, 1.12), shade(d.CHOCOLATE, 0.9), top, bottom)
    c.rrect(60, top, W - 60, bottom, 50, None, outline=d.CARAMEL, width=14)
    c.rrect(74, top + 14, W - 74, bottom - 14, 40, None, outline=shade(d.CARAMEL, 1.25), width=3)
    # A darker well behind the score digits and the coin line.
    c.rrect(150, 640, W - 150, 930, 36, (40, 18, 8, 110))
    return c.image()


SHOP_ROWS = (0.84, 0.71, 0.57, 0.42, 0.27, 0.125)


def shop_panel(w=840, h=1040):
    """The shop panel: a coin by each of the six coin packs and a thin line between the rows.
    The packs' counts, badges and buttons and the round restore button below the last row
    are placed by the game at fixed fractions of this picture's size."""
    c = d.panel(w, h, body=d.CHOCOLATE, edge=d.CARAMEL)
    for upper, lower in zip(SHOP_ROWS, SHOP_ROWS[1:]):
        y = h - (upper + lower) / 2 * h
        c.rrect(60, y - 1.5, w - 60, y + 1.5, 1.5, (236, 176, 110, 120))
    for fy in SHOP_ROWS:
        d.coin(c, 100, h - fy * h, 30)
    return c.image()


def tutorial_page(k):
    """One how-to-play picture, 670 x 745: a wheel, a board and a hint about the step."""
    texts = [
        ("Swipe the letters", "to make a word"),
        ("Found words fill", "the boxes above"),
        ("Extra words go", "into the bonus jar"),
        ("Stuck? Use a hint", "or shuffle the wheel"),
        ("Gold boxes pay", "extra coins"),
    ]
    c = warm_background(670, 745, (255, 236, 200), (255, 200, 150), 200 + k, bubbles=10)
    c.rrect(20, 20, 650, 725, 36, None, outline=(214, 150, 90), width=6)
    a, b = texts[k]
    c.text(335, 80, a, 46, stroke=(170, 80, 30))
    c.text(335, 140, b, 46, stroke=(170, 80, 30))
    # A tiny board.
    word = "cat"
    for i in range(3):
        filled = (k == 1) or (k == 3 and i == 0)
        x = 335 - 90 + i * 90
        if filled:
            tile = d.letter_tile(76, 76, word[i].upper())
        else:
            tile = empty_box(76, 76, special=(k == 4 and i == 1))
        c.img.alpha_composite(tile.resize((76 * d.SS, 76 * d.SS), Image.LANCZOS),
                              (int((x - 38) * d.SS), int(200 * d.SS)))
    # Wheel.
    pl = plate().resize((300 * d.SS, 300 * d.SS), Image.LANCZOS)
    c.img.alpha_composite(pl, (int(185 * d.SS), int(350 * d.SS)))
    pts = []
    for i, ch in enumerate("CAT"):
        ang = -math.pi / 2 + i * 2 * math.pi / 3
        x, y = 335 + 85 * math.cos(ang), 500 + 85 * math.sin(ang)
        pts.append((x, y))
        c.text(x, y, ch, 60, fill=(150, 80, 30), stroke=None, shadow=False)
    if k == 0:
        c.line(pts[:2] + pts[2:], (255, 120, 60, 200), 14)
    if k == 2:
        c.img.alpha_composite(jar().resize((96 * d.SS, 116 * d.SS), Image.LANCZOS),
                              (int(540 * d.SS), int(580 * d.SS)))
    if k == 3:
        bulb = round_button(90, ORANGE, False, d.icon_bulb)
        c.img.alpha_composite(bulb.resize((90 * d.SS, 90 * d.SS), Image.LANCZOS),
                              (int(560 * d.SS), int(620 * d.SS)))
    return c.image().convert("RGB")


def shop_badge(text, colour, w=128, h=56):
    """A ribbon tag; the shop shows it at 0.75 between a pack's count and its button."""
    c = Canvas(w, h)
    c.polygon([(2, 2), (w - 2, 2), (w - 14, h / 2), (w - 2, h - 2), (2, h - 2), (14, h / 2)], colour,
              outline=shade(colour, 0.6), width=3)
    c.fit_text(w / 2, h / 2, text, 30, w - 36, h - 12, stroke=shade(colour, 0.45), shadow=False)
    return c.image()


def check_mark(size=42):
    """Small enough to sit in a day tile's corner beside the coin amount."""
    c = Canvas(size, size)
    c.ellipse(2, 2, size - 2, size - 2, GREEN, outline=(255, 255, 255), width=3)
    d.icon_check(c, size / 2, size / 2 + 1, size * 0.26, (255, 255, 255), shade(GREEN, 0.5))
    return c.image()


def sign_tile(w, h, big):
    c = Canvas(w, h)
    m = c.mask_rrect(4, 4, w - 4, h - 4, 22)
    c.shadow(m, dy=4, blur=3, alpha=80)
    # The day and the coins are written on the tile in white.
    col = (236, 120, 40) if big else (214, 126, 60)
    c.fill_mask(m, shade(col, 1.1), shade(col, 0.85), 4, h - 4)
    c.rrect(4, 4, w - 4, h - 4, 22, None, outline=(255, 214, 150), width=4)
    n = 3 if big else 1
    for i in range(n):
        d.coin(c, w / 2 + (i - (n - 1) / 2) * 30, h * 0.5, 26)
    return c.image()


def sign_button(w, h):
    """Today's tile: drawn over the resting tile, a golden glowing frame and a bright tint
    (the day number and the amount stay readable on it)."""
    c = Canvas(w, h)
    for k, a in ((0, 70), (2, 120), (4, 170)):
        c.rrect(k, k, w - k, h - k, 26 - k, None, outline=(255, 236, 120, a), width=3)
    c.rrect(6, 6, w - 6, h - 6, 20, (255, 230, 120, 70), outline=(255, 206, 40), width=6)
    c.rrect(16, 12, w * 0.5, 28, 8, (255, 255, 255, 90))
    return c.image()


def shutdown():
    c = Canvas(100, 100)
    c.ellipse(8, 8, 92, 92, None, outline=(220, 40, 40, 230), width=9)
    c.line([(22, 78), (78, 22)], (220, 40, 40, 230), 9)
    return c.image()


def spinner():
    """White dots on a dark disc, so that the spinner reads over a light screen too."""
    c = Canvas(110, 110)
    c.ellipse(2, 2, 108, 108, (50, 24, 12, 150))
    for k in range(12):
        a = 2 * math.pi * k / 12
        alpha = 60 + k * 16
        x, y = 55 + 40 * math.cos(a), 55 + 40 * math.sin(a)
        c.ellipse(x - 8, y - 8, x + 8, y + 8, (255, 255, 255, min(255, alpha)))
    return c.image()


def toast():
    c = Canvas(120, 70)
    m = c.mask_rrect(2, 2, 118, 68, 28)
    c.fill_mask(m, (60, 30, 20, 210), (40, 20, 10, 210), 2, 68)
    c.rrect(2, 2, 118, 68, 28, None, outline=(255, 214, 150, 230), width=3)
    return c.image()


def progress_frame(w=560, h=120):
    """The jar popup's bar plate. The popup centres it at (0.5, 0.45) of its 720 x 760 panel,
    the bar at (0.46, 0.455) and the reward label at (0.835, 0.4): the bar's slot sits left of
    centre, the reward's pod at the right end, with the coin over the label's place."""
    c = Canvas(w, h)
    m = c.mask_rrect(4, 4, w - 4, h - 4, 40)
    c.shadow(m, dy=3, blur=2, alpha=80)
    c.fill_mask(m, (196, 120, 60), (140, 80, 36), 4, h - 4)
    c.rrect(4, 4, w - 4, h - 4, 40, None, outline=(255, 220, 170), width=3)
    # The bar's slot: the bar (400 x 40) is centred 0.04 panel widths left of the plate's centre.
    bar_x, bar_y = w / 2 - 0.04 * 720, h / 2 - 0.005 * 760
    c.rrect(bar_x - 206, bar_y - 24, bar_x + 206, bar_y + 24, 22, (90, 46, 18, 200))
    # The reward pod: the label sits 0.335 panel widths right of and 0.05 panel heights below the
    # plate's centre.
    px, py = w / 2 + 0.335 * 720, h / 2 + 0.05 * 760
    c.rrect(px - 40, 10, min(w - 8, px + 40), h - 10, 24, (90, 46, 18, 200), outline=(255, 220, 170, 160),
            width=2)
    d.coin(c, px, py - 36, 17)
    return c.image()


def rotated(img, deg):
    return img.rotate(deg, resample=Image.BICUBIC, expand=True)


def catalog():
    """(sheet frames by sheet name, loose files by path). Pictures are PIL images."""
    frames = {}
    files = {}

    def fr(name, img):
        frames[name] = img

    def both(name, img):
        frames[name] = img
        files[name] = img

    # Loading scene: files.
    files["loading/loading_bg.jpg"] = loading_bg()
    files["loading/loading-candies.jpg"] = loading_candies(files["loading/loading_bg.jpg"])
    files["loading/loading2.png"] = bar(600, 40, None, True)
    files["loading/loading1.png"] = bar(600, 40, GREEN, False)
    for k in range(1, 6):
        files["loading/ray_%02d.png" % k] = ray(k - 1)

    # Common files.
    files["Common/grayMask.png"] = gray_mask()
    files["Common/bg.png"] = game_bg()
    files["Common/zi_mu_kuang.png"] = board()
    files["Common/zi_mu.png"] = char_map(118, 116, "abcdefghijklmnopqrstuvwxyz", (150, 80, 30), (255, 255, 255),
                                         cols=13, shown="ABCDEFGHIJKLMNOPQRSTUVWXYZ")
    files["Common/shopNum.png"] = char_map(36, 45, "0123456789", (255, 255, 255), (150, 80, 30), widen=1.3)
    # The score digits fill their wide cells, so that a number does not read as spaced out.
    files["Common/scoreNum.png"] = char_map(83, 87, "0123456789", (255, 214, 60), (160, 70, 20), size=0.86,
                                            widen=1.4)
    for word, col in (("awesome", PINK), ("bingo", GREEN), ("bravo", BLUE), ("candelicious", PURPLE),
                      ("terrific", ORANGE)):
        files["Common/%s.png" % word] = praise(word.capitalize() + "!", shade(col, 0.7))
    files["Common/pausedBg.png"] = popup_panel(700, 720)
    files["Common/tutorialBg.png"] = popup_panel(780, 900)
    files["Common/stageClearBg.png"] = stage_clear_bg()
    for k in range(1, 6):
        files["TutorialLayer/yin_dao_%d.jpg" % k] = tutorial_page(k - 1)

    # Panels whose kind (file or frame) is open: both.
    both("Common/welcomeBg.jpg", welcome_bg())
    both("Common/signBg.png", popup_panel(780, 760))
    both("Common/rewardBg.png", popup_panel(720, 760))
    both("Common/gameShopBg.png", shop_panel())

    # Common frames.
    fr("Common/huan_cun.png", spinner())
    fr("Common/messageprompt.png", popup_panel(840, 580))
    fr("Common/bt_1_normal.png", caption_button(260, 96, GREEN, False))
    fr("Common/bt_1_select.png", caption_button(260, 96, GREEN, True))
    fr("Common/bt_2_normal.png", caption_button(260, 96, ORANGE, False))
    fr("Common/bt_2_select.png", caption_button(260, 96, ORANGE, True))
    fr("Common/ti_shi_tiao.png", toast())
    fr("Common/exit_normal.png", round_button(90, RED, False, d.icon_x))
    fr("Common/exit_select.png", round_button(90, RED, True, d.icon_x))

    # Play scene frames.
    fr("GamePlay/di_kuang.png", empty_box())
    fr("GamePlay/specialWord.png", empty_box(special=True))
    for ch in "abcdefghijklmnopqrstuvwxyz":
        fr("GamePlay/%s.png" % ch, d.letter_tile(BOX, BOX, ch.upper()))
    fr("GamePlay/ping_zi.png", tilted_jar())
    fr("GamePlay/ping_gai.png", lid())
    fr("GamePlay/pingzi_guang.png", d.glow(170, 170, (255, 240, 140), rays=10))
    fr("GamePlay/hand.png", hand())
    fr("GamePlay/pan_zi1.png", plate(shadow=True))
    fr("GamePlay/pan_zi_2.png", plate())
    fr("GamePlay/biao_qian_1.png", top_bar())
    fr("GamePlay/biao_qian_2.png", level_tag())
    fr("GamePlay/gold_box.png", hud_box(220, 66, "coin"))
    both("GamePlay/score_box.png", hud_box(240, 66, "star"))
    fr("GamePlay/plus_normal.png", round_button(62, GREEN, False, d.icon_plus))
    fr("GamePlay/plus_select.png", round_button(62, GREEN, True, d.icon_plus))
    fr("GamePlay/cai_dan_normal.png", round_button(90, PURPLE, False, d.icon_menu))
    fr("GamePlay/cai_dan_select.png", round_button(90, PURPLE, True, d.icon_menu))
    fr("GamePlay/ti_shi_normal.png", round_button(100, ORANGE, False, d.icon_bulb))
    fr("GamePlay/ti_shi_select.png", round_button(100, ORANGE, True, d.icon_bulb))
    fr("GamePlay/tv_1.png", round_button(100, PINK, False, d.icon_tv))
    fr("GamePlay/tv_2.png", round_button(100, PINK, True, d.icon_tv))
    fr("GamePlay/freehint.png", free_badge())
    fr("GamePlay/shua_xin_normal.png", round_button(100, BLUE, False, d.icon_shuffle))
    fr("GamePlay/shua_xin_select.png", round_button(100, BLUE, True, d.icon_shuffle))
    fr("GamePlay/ti_shi_kuang_1.png", bubble((255, 249, 159), (200, 170, 40)))
    fr("GamePlay/ti_shi_kuang_2.png", bubble((228, 21, 21), (140, 10, 10)))
    fr("GamePlay/ti_shi_kuang_3.png", bubble((81, 243, 17), (40, 140, 10)))
    fr("GamePlay/ti_shi_kuang_5.png", bubble((255, 198, 0), (170, 120, 0)))
    fr("GamePlay/ti_shi_kuang_4.png", bubble((17, 177, 243), (10, 100, 160)))
    fr("GamePlay/dian.png", dot())
    for n, col in enumerate((GOLD, PINK, BLUE, GREEN, PURPLE, ORANGE), start=1):
        both("GamePlay/xing%d.png" % n, sparkle_img(40, col))

    # Home scene.
    fr("MainScene/btn_play_normal.png", caption_button(320, 130, GREEN, False, "PLAY", 56))
    fr("MainScene/btn_play_select.png", caption_button(320, 130, GREEN, True, "PLAY", 56))
    fr("MainScene/you_jian_normal.png", round_button(100, BLUE, False, d.icon_envelope))
    fr("MainScene/you_jian_select.png", round_button(100, BLUE, True, d.icon_envelope))
    fr("MainScene/ping_fen_normal.png", round_button(100, ORANGE, False, d.icon_star, GOLD))
    fr("MainScene/ping_fen_select.png", round_button(100, ORANGE, True, d.icon_star, GOLD))
    for ch, col in zip(TITLE, TITLE_COLOURS):
        both("MainScene/title_%s.png" % ch, title_letter(ch, col))
    both("MainScene/title_banner.png", d.ribbon(560, 110, "WORD PUZZLES", colour=RED, size=44))

    # Settings fan.
    fr("SettingsScene/she_zhi_normal.png", round_button(100, PURPLE, False, d.icon_gear))
    fr("SettingsScene/she_zhi_select.png", round_button(100, PURPLE, True, d.icon_gear))
    fr("SettingsScene/yin_xiao_1_normal.png", round_button(100, TEAL, False, d.icon_note))
    fr("SettingsScene/yin_xiao_1_select.png", round_button(100, TEAL, True, d.icon_note))
    fr("SettingsScene/sheng_yin_1_normal.png", round_button(100, BLUE, False, d.icon_speaker))
    fr("SettingsScene/sheng_yin_1_select.png", round_button(100, BLUE, True, d.icon_speaker))
    fr("SettingsScene/How_to_play_normal.png", round_button(100, ORANGE, False, d.icon_question))
    fr("SettingsScene/How_to_play_select.png", round_button(100, ORANGE, True, d.icon_question))
    both("SettingsScene/shutdown.png", shutdown())

    # Level select.
    both("PickScene/guan_qia_an_niu_1_normal.png", level_button("done"))
    both("PickScene/guan_qia_an_niu_3_normal.png", level_button("current"))
    both("PickScene/guan_qia_an_niu_2.png", level_button("locked"))
    both("PickScene/xing_xing_1.png", star_sprite(36, GOLD))
    both("PickScene/xing_xing_2.png", star_sprite(36, GOLD, lit=False))
    both("PickScene/activityBtn.png", activity_button())
    both("PickScene/shi_jian_kuang.png", time_box())
    fr("PickScene/independence_day.png", event_badge())

    # Pause.
    fr("PausedLayer/pausedTitle.png", d.ribbon(440, 110, "PAUSED", colour=PURPLE))
    fr("PausedLayer/pauseQuit_normal.png", caption_button(330, 100, RED, False, "QUIT LEVEL", 36))
    fr("PausedLayer/pauseQuit_select.png", caption_button(330, 100, RED, True, "QUIT LEVEL", 36))
    fr("PausedLayer/askFriends_normal.png", caption_button(330, 100, BLUE, False, "ASK FRIENDS", 36))
    fr("PausedLayer/askFriends_select.png", caption_button(330, 100, BLUE, True, "ASK FRIENDS", 36))

    # Jar reward.
    fr("RewardLayer/hideWordTitle.png", d.ribbon(460, 110, "BONUS WORDS", colour=BLUE))
    fr("RewardLayer/progressBarForeground_1.png", progress_frame())
    fr("RewardLayer/progressBarForeground.png", bar(400, 40, None, True))
    fr("RewardLayer/progressBarBackground.png", bar(400, 40, GREEN, False))
    fr("RewardLayer/bottleSprite.png", jar(200, 240, big=True))
    fr("RewardLayer/yin_cang_ci_guang.png", d.glow(340, 340, (255, 240, 150), rays=14))
    fr("RewardLayer/obtainBtn_normal.png", caption_button(280, 96, GREEN, False))
    fr("RewardLayer/obtainBtn_select.png", caption_button(280, 96, GREEN, True))

    # Shop.
    fr("ShopScene/shopTitle.png", d.ribbon(400, 110, "SHOP", colour=ORANGE))
    fr("ShopScene/mostPopular.png", shop_badge("HOT", PINK))
    fr("ShopScene/gameShopRecommond.png", shop_badge("BEST", PURPLE))
    fr("ShopScene/gameFreePurchase_normal.png", caption_button(210, 86, ORANGE, False))
    fr("ShopScene/gameFreePurchase_select.png", caption_button(210, 86, ORANGE, True))
    fr("ShopScene/gameShopPurchase_normal.png", caption_button(210, 86, GREEN, False))
    fr("ShopScene/gameShopPurchase_select.png", caption_button(210, 86, GREEN, True))
    # Round, so that it fits below the last pack between its count and its badge.
    fr("ShopScene/gameShopRestore_normal.png", round_button(64, BLUE, False, d.icon_restore))
    fr("ShopScene/gameShopRestore_select.png", round_button(64, BLUE, True, d.icon_restore))

    # Daily sign-in.
    both("SignLayer/dailyRewardsTitle.png", d.ribbon(520, 110, "DAILY REWARDS", colour=GREEN))
    both("SignLayer/reward1.png", sign_tile(160, 190, False))
    fr("SignLayer/reward2.png", sign_button(160, 190))
    both("SignLayer/reward3.png", sign_tile(180, 190, True))
    fr("SignLayer/reward4.png", sign_button(180, 190))
    both("SignLayer/check.png", check_mark())
    both("SignLayer/jin_bi.png", coin_img(110))
    fr("SignLayer/qian_dao_guang.png", d.glow(300, 300, (255, 236, 140), rays=16))

    # Level complete.
    fr("StageClearLayer/cai_dai.png", d.ribbon(640, 140, "LEVEL COMPLETE!", colour=RED))
    for lit, prefix in ((False, "starDark"), (True, "starLight")):
        fr("StageClearLayer/%sLeft.png" % prefix, rotated(star_sprite(130, GOLD, lit), 15))
        fr("StageClearLayer/%sMedium.png" % prefix, star_sprite(170, GOLD, lit))
        fr("StageClearLayer/%sRight.png" % prefix, rotated(star_sprite(130, GOLD, lit), -15))
    fr("StageClearLayer/nextStageBtn_normal.png", caption_button(300, 100, GREEN, False))
    fr("StageClearLayer/nextStageBtn_select.png", caption_button(300, 100, GREEN, True))
    fr("StageClearLayer/buttonGold.png", coin_img(60))
    fr("StageClearLayer/xing_guang.png", sparkle_img(60, GOLD))

    # How to play.
    fr("TutorialLayer/how to piay.png", d.ribbon(480, 110, "HOW TO PLAY", colour=TEAL))
    for side, left in (("left", True), ("right", False)):
        for state, pressed in (("normal", False), ("select", True)):
            icon = (lambda c, x, y, r, col, dk, L=left: d.icon_arrow(c, x, y, r, col, dk, L))
            both("TutorialLayer/%s_fan_ye_%s.png" % (side, state), round_button(90, ORANGE, pressed, icon))
    both("TutorialLayer/dian_1.png", dot_img(26, (200, 170, 140)))
    both("TutorialLayer/dian_2.png", dot_img(26, ORANGE))

    # Map pages.
    from layout import PAGE_IMAGES
    for i, name in enumerate(PAGE_IMAGES):
        files[name] = map_page(i)
    return frames, files


def dot_img(size, colour):
    c = Canvas(size, size)
    c.ellipse(2, 2, size - 2, size - 2, colour, outline=(255, 255, 255), width=3)
    return c.image()


SHEETS = ["Common", "GamePlay", "MainScene", "SettingsScene", "PickScene", "PausedLayer", "RewardLayer",
          "ShopScene", "SignLayer", "StageClearLayer", "TutorialLayer"]


def pack(frames, pad=2, max_w=2048):
    """Shelf packing, tallest first. Returns (width, height, {name: (x, y, w, h)})."""
    items = sorted(frames.items(), key=lambda kv: (-kv[1].size[1], -kv[1].size[0], kv[0]))
    widest = max(img.size[0] for _, img in items)
    width = max_w if widest + 2 * pad <= max_w else widest + 2 * pad
    # Try narrower textures first so small sheets stay small.
    best = None
    for tw in (256, 512, 1024, 2048, width):
        if tw < widest + 2 * pad:
            continue
        x = y = pad
        shelf = 0
        rects = {}
        for name, img in items:
            w, h = img.size
            if x + w + pad > tw:
                x = pad
                y += shelf + pad
                shelf = 0
            rects[name] = (x, y, w, h)
            x += w + pad
            shelf = max(shelf, h)
        th = y + shelf + pad
        # Squarest texture first (GPUs limit each side), then the smallest area.
        rank = (max(tw, th), tw * th, tw)
        if best is None or rank < best[0]:
            best = (rank, (tw, th, rects))
    return best[1]
