"""Places of the 15 level buttons on each level-select page (origin bottom-left)."""

import math

import levels

# One picture per page: the road runs on from each page into the next one at the middle of the
# page join, and stops at the last level on the last page.
PAGE_COUNT = math.ceil(levels.LEVEL_COUNT / 15)
PAGE_IMAGES = ["map/map_page_%d.jpg" % (i + 1) for i in range(PAGE_COUNT)]

# Per page: the five row heights, the three columns and the lift of each row's middle
# button. Rows run left to right, then right to left, so the path winds upwards.
_PAGES = [
    ([130, 370, 610, 850, 1090], [200, 435, 670], 40, [300, 500, 700]),
    ([150, 390, 630, 870, 1110], [160, 435, 710], -40, [290, 500, 710]),
    ([120, 360, 600, 840, 1080], [230, 450, 660], 50, [300, 480, 660]),
]


def slots_on_page(index):
    """How many level buttons of the last page carry a level (15 on every other page)."""
    return min(15, levels.LEVEL_COUNT - 15 * index)


def page_points(index):
    rows, cols, lift, top_cols = _PAGES[index % len(_PAGES)]
    pts = []
    for r, y in enumerate(rows):
        xs = top_cols if r == len(rows) - 1 else cols
        if r % 2 == 1:
            xs = list(reversed(xs))
        for k, x in enumerate(xs):
            pts.append((x, y + (lift if k == 1 else 0)))
    return pts
