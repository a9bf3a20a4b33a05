#!/usr/bin/python3
"""Regenerates everything under res/: pictures, sheets, sounds, the title animation,
the font copy and the CSV tables. Run with the system Python 3 (python3-pil):

    /usr/bin/python3 tools/generate.py            # writes into res/ next to tools/
    /usr/bin/python3 tools/generate.py OUT_DIR    # writes elsewhere

The output is byte-identical from run to run."""

import os
import shutil
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from PIL import Image  # noqa: E402

import art  # noqa: E402
import audio  # noqa: E402
import layout  # noqa: E402
import node  # noqa: E402
import tables  # noqa: E402

# Comfortaa Bold: a rounded face whose figures are narrow beside its capitals, so that a
# price such as "19.99" stays clear of the "USD" before it on the shop's buttons.
FONT_SRC = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf"
LICENCE_SRC = "/usr/share/doc/fonts-comfortaa/copyright"


def save_image(img, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if path.endswith(".jpg"):
        img.convert("RGB").save(path, "JPEG", quality=88, optimize=True)
        return
    if img.mode == "RGBA" and img.getextrema()[3][0] == 255:
        img = img.convert("RGB")
    img.save(path, "PNG", optimize=True)


def write_bytes(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    res = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(HERE), "res")
    frames, files = art.catalog()

    for path in sorted(files):
        save_image(files[path], os.path.join(res, path))

    sheets = []
    for sheet in art.SHEETS:
        mine = {k: v for k, v in frames.items() if k.split("/", 1)[0] == sheet}
        if not mine:
            raise SystemExit("sheet %s has no frames" % sheet)
        tw, th, rects = art.pack(mine)
        tex = Image.new("RGBA", (tw, th), (0, 0, 0, 0))
        lines = ["lwsheet 1", "# %s frames" % sheet, "texture sheets/%s.png" % sheet]
        for name in sorted(rects):
            x, y, w, h = rects[name]
            tex.paste(mine[name].convert("RGBA"), (x, y))
            lines.append("frame %d %d %d %d %s" % (x, y, w, h, name))
        os.makedirs(os.path.join(res, "sheets"), exist_ok=True)
        tex.save(os.path.join(res, "sheets", sheet + ".png"), "PNG", optimize=True)
        write_bytes(os.path.join(res, "sheets", sheet + ".sheet"), ("\n".join(lines) + "\n").encode("utf-8"))
        sheets.append(("sheets/%s.png" % sheet, "sheets/%s.sheet" % sheet))
    leftover = [k for k in frames if k.split("/", 1)[0] not in art.SHEETS]
    if leftover:
        raise SystemExit("frames without a sheet: %s" % leftover)

    for path, make in sorted(audio.SOUNDS.items()):
        write_bytes(os.path.join(res, path), audio.encoded(path, make()))

    write_bytes(os.path.join(res, "Node.csb"), node.node_text().encode("utf-8"))

    os.makedirs(os.path.join(res, "fonts"), exist_ok=True)
    shutil.copyfile(FONT_SRC, os.path.join(res, "fonts", "MOSSWICK.otf"))
    with open(LICENCE_SRC, encoding="utf-8") as f:
        licence = f.read()
    write_bytes(os.path.join(res, "fonts", "MOSSWICK-LICENSE.txt"),
                ("MOSSWICK.otf is an unmodified copy of Comfortaa Bold (Debian package fonts-comfortaa),\n"
                 "stored under the file name the game loads. Its licence follows.\n\n" + licence).encode("utf-8"))

    loose = [p for p in files if p.endswith((".png", ".jpg"))]
    page_rows = [(img, layout.page_points(i)) for i, img in enumerate(layout.PAGE_IMAGES)]
    tables.write_all(res, loose, sheets, page_rows)


if __name__ == "__main__":
    main()
