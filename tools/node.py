"""The home title animation, written in the node-file format ("lwnode 1").

Clip "animation" (frames 0-94): the letters of the title drop in one after another and
squash on landing, then the banner pops up. Clip "animation1" (95-154): a gentle wave
through the letters that loops without a seam."""

TITLE = "LORWICK"
FPS = 30
FRAMES = 155


def node_text():
    lines = ["lwnode 1", "# Lorwick title animation", "size 870 1430"]
    lines.append("node 0 -1 group 0 0 0")
    lines.append("node 1 0 group 435 1080 1")
    keys = []
    props = []
    for k, ch in enumerate(TITLE):
        nid = 2 + k
        x = (k - 3) * 112
        lines.append("node %d 1 sprite %d 0 %d MainScene/title_%s.png" % (nid, x, 2 + k, ch))
        props.append("prop %d anchor 0.5 0.5" % nid)
        props.append("prop %d opacity 0" % nid)
        s = 6 * k
        keys += [
            "key %d 0 position %d 620" % (nid, x),
            "key %d %d position %d 620" % (nid, s, x),
            "key %d %d position %d -18" % (nid, s + 12, x),
            "key %d %d position %d 14" % (nid, s + 18, x),
            "key %d %d position %d 0" % (nid, s + 24, x),
            "key %d 0 opacity 0" % nid,
            "key %d %d opacity 0" % (nid, s),
            "key %d %d opacity 255" % (nid, s + 6),
            "key %d 0 scale 1 1" % nid,
            "key %d %d scale 1 1" % (nid, s + 11),
            "key %d %d scale 1.18 0.82" % (nid, s + 13),
            "key %d %d scale 0.94 1.06" % (nid, s + 18),
            "key %d %d scale 1 1" % (nid, s + 24),
            "key %d 94 position %d 0" % (nid, x),
            "key %d 94 scale 1 1" % nid,
            # Idle wave.
            "key %d 95 position %d 0" % (nid, x),
            "key %d %d position %d 0" % (nid, 95 + 3 * k, x),
            "key %d %d position %d 16" % (nid, 105 + 3 * k, x),
            "key %d %d position %d 0" % (nid, 115 + 3 * k, x),
            "key %d 154 position %d 0" % (nid, x),
        ]
    banner = 2 + len(TITLE)
    lines.append("node %d 1 sprite 0 -125 1 MainScene/title_banner.png" % banner)
    props += ["prop %d anchor 0.5 0.5" % banner, "prop %d opacity 0" % banner, "prop %d scale 0.2 0.2" % banner]
    keys += [
        "key %d 0 opacity 0" % banner,
        "key %d 58 opacity 0" % banner,
        "key %d 66 opacity 255" % banner,
        "key %d 0 scale 0.2 0.2" % banner,
        "key %d 58 scale 0.2 0.2" % banner,
        "key %d 72 scale 1.12 1.12" % banner,
        "key %d 80 scale 0.96 0.96" % banner,
        "key %d 86 scale 1 1" % banner,
        "key %d 94 scale 1 1" % banner,
        "key %d 95 scale 1 1" % banner,
        "key %d 125 scale 1.05 1.05" % banner,
        "key %d 154 scale 1 1" % banner,
        "key %d 0 rotation 0" % banner,
        "key %d 95 rotation 0" % banner,
        "key %d 110 rotation 2" % banner,
        "key %d 140 rotation -2" % banner,
        "key %d 154 rotation 0" % banner,
    ]
    lines += props
    lines.append("timeline %d %d" % (FRAMES, FPS))
    lines.append("clip animation 0 94")
    lines.append("clip animation1 95 154")
    seen = set()
    for key in keys:
        part = key.split()
        slot = (part[1], part[2], part[3])
        if slot not in seen:
            seen.add(slot)
            lines.append(key)
    return "\n".join(lines) + "\n"
