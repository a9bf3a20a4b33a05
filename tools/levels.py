"""Builds the normal levels of Stage/StageLevel from the system word list.

Every level is a wheel of 3 to 7 letters taken from one base word. The board words
are real, common words that can be spelled from the wheel (each letter used once);
the bonus words are every other real word of the wheel. The output is deterministic:
a fixed seed and sorted iteration only.
"""

import math
import os
import random
import re
from collections import Counter

DICT_PATH = "/usr/share/dict/american-english"
HERE = os.path.dirname(os.path.abspath(__file__))
BLOCKLIST_PATH = os.path.join(HERE, "blocklist.txt")
PUBLISHED_BLOCKLIST_PATH = os.path.join(HERE, "naughty-words-en.txt")
FREQUENCY_PATH = os.path.join(HERE, "subtlex-us.txt")
RARE_PATH = os.path.join(HERE, "rare_words.txt")
NOT_WORDS_PATH = os.path.join(HERE, "not_words.txt")

LEVEL_COUNT = 165
GRID_COLS = 9
GRID_ROWS = 6
MAX_BONUS_WORDS = 12
BONUS_RANK_LIMIT = 30000  # a bonus word is at least this common
LEVEL_GOLD = 30  # what the level-complete popup flies on a normal level

# (first level, wheel size, min board words, max board words)
STAGES = [
    (1, 3, 2, 3),
    (11, 4, 3, 4),
    (36, 5, 4, 5),
    (71, 6, 5, 7),
    (116, 7, 6, 8),
]

# (first level, rank limit): a board word of the level is among this many most frequent
# words of the frequency list. The first 30 levels use the everyday words only.
RANK_LIMITS = [
    (1, 3000),
    (31, 6000),
    (71, 10000),
    (116, 16000),
]

VOWELS = set("aeiouy")


def load_word_file(path):
    words = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                words.add(line)
    return words


def load_blocklist():
    """Our own list plus the single-word entries of the published list."""
    blocked = {w for w in load_word_file(BLOCKLIST_PATH)}
    blocked |= {w.lower() for w in load_word_file(PUBLISHED_BLOCKLIST_PATH)
                if re.fullmatch(r"[A-Za-z]+", w)}
    return blocked


def load_ranks(path=FREQUENCY_PATH):
    """Word -> rank (1 = most frequent) in the frequency list."""
    ranks = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            word = line.split()[0].lower()
            if word not in ranks:
                ranks[word] = len(ranks) + 1
    return ranks


def stems(w):
    """The word and every stem it could be an inflection of: plural, third person, past,
    -ing, comparative and superlative, agent, and -y forms, with the doubled final
    consonant and the dropped or changed final e / y of English spelling."""
    out = {w}
    for suffix in ("s", "es", "ed", "d", "ing", "er", "ers", "r", "rs", "est", "st", "y",
                   "ly", "ish"):
        if len(w) > len(suffix) + 1 and w.endswith(suffix):
            stem = w[: -len(suffix)]
            out.add(stem)
            out.add(stem + "e")
            if len(stem) >= 2 and stem[-1] == stem[-2]:
                out.add(stem[:-1])
    for suffix in ("ies", "ied", "ier", "iest", "ily"):
        if len(w) > len(suffix) + 1 and w.endswith(suffix):
            out.add(w[: -len(suffix)] + "y")
    return out


def is_blocked(w, blocked):
    return any(s in blocked for s in stems(w))


def british_spellings(words):
    """Words of the list that have an American form in the list too (saviour/savior,
    theatre/theater, travelled/traveled, realise/realize)."""
    out = set()
    for w in words:
        american = None
        m = re.fullmatch(r"(\w{3,})our(s|ed|ing|ite|ites)?", w)
        if m:
            american = m.group(1) + "or" + (m.group(2) or "")
        m = re.fullmatch(r"(\w{2,}[^aeiou])re(s|d)?", w)
        if american is None and m and not w.endswith(("ire", "ore", "ure", "are", "ere")):
            american = m.group(1) + "er" + (m.group(2) or "")
        m = re.fullmatch(r"(\w+[aeiou])ll(ed|ing|er|ers)", w)
        if american is None and m and len(re.findall(r"[aeiou]+", m.group(1))) >= 2:
            american = m.group(1) + "l" + m.group(2)
        m = re.fullmatch(r"(\w{3,})ence(s)?", w)
        if american is None and m:
            american = m.group(1) + "ense" + (m.group(2) or "")
        m = re.fullmatch(r"(\w{2,})s(y|ier|iest|ies)", w)
        if american is None and m:
            american = m.group(1) + "z" + m.group(2)
        m = re.fullmatch(r"(\w{3,})is(e|es|ed|ing)", w)
        if american is None and m:
            american = m.group(1) + "iz" + m.group(2)
        if american and american != w and american in words:
            out.add(w)
    return out


class Lexicon:
    """The usable words of the system list, ranked by how often people use them."""

    def __init__(self, path=DICT_PATH, blocklist=None, rare=None, ranks=None):
        with open(path, encoding="utf-8") as f:
            raw = [w.strip() for w in f]
        everything = set(raw)
        blocked = blocklist if blocklist is not None else load_blocklist()
        rare = rare if rare is not None else load_word_file(RARE_PATH)
        not_words = load_word_file(NOT_WORDS_PATH)
        self.ranks = ranks if ranks is not None else load_ranks()
        british = british_spellings(everything)
        plain = sorted(
            w for w in everything if re.fullmatch(r"[a-z]{3,7}", w) and VOWELS & set(w)
        )

        def inflected(w):
            # A word the list also carries in an inflected form, or that is itself an
            # inflection of a listed word. Abbreviations ("amt", "adj") have neither.
            if w + "'s" in everything:
                return True
            for suffix in ("s", "es", "ed", "d", "ing", "er", "ly"):
                if w + suffix in everything:
                    return True
                if w.endswith(suffix) and w[: -len(suffix)] in everything:
                    return True
            return False

        def usable(w):
            return (w not in not_words and w not in british and not is_blocked(w, blocked)
                    and (inflected(w) or self.rank(w) <= 3000))

        self.words = [w for w in plain if usable(w)]
        # Board words come from the frequency list: never a rare word or one it lacks.
        self.common = {w for w in self.words if w in self.ranks and w not in rare}
        self.by_key = {}
        for w in self.words:
            self.by_key.setdefault("".join(sorted(w)), []).append(w)

    def rank(self, w):
        return self.ranks.get(w, 10 ** 9)

    def words_of(self, letters):
        """Every usable word that fits inside the multiset of letters."""
        have = Counter(letters)
        out = []
        for w in self.words:
            if len(w) > len(letters):
                continue
            need = Counter(w)
            if all(have[c] >= k for c, k in need.items()):
                out.append(w)
        return out


def rank_limit(level):
    current = RANK_LIMITS[0][1]
    for first, limit in RANK_LIMITS:
        if level >= first:
            current = limit
    return current


def stage_of(level):
    current = STAGES[0]
    for st in STAGES:
        if level >= st[0]:
            current = st
    return current


def wheel_slots(count):
    """Letter slots on a circle inside the plate, as fractions of its size."""
    radius = 0.28 if count <= 6 else 0.31
    slots = []
    for k in range(count):
        angle = math.pi / 2 - 2 * math.pi * k / count
        fx = 0.5 + radius * math.cos(angle)
        fy = 0.5 + radius * math.sin(angle)
        slots.append((round(fx, 3), round(fy, 3)))
    return slots


def grid_layout(words):
    """Rows and columns on the 9 x 6 grid, or None when the words need the auto-fit."""
    rows = [[w] for w in words]
    # Pack the shortest words two to a row while there are too many rows.
    while len(rows) > GRID_ROWS:
        singles = sorted((i for i, r in enumerate(rows) if len(r) == 1), key=lambda i: len(rows[i][0]))
        merged = False
        for a_i in range(len(singles)):
            for b_i in range(a_i + 1, len(singles)):
                a, b = singles[a_i], singles[b_i]
                if len(rows[a][0]) + 1 + len(rows[b][0]) <= GRID_COLS:
                    rows[a] = [rows[a][0], rows[b][0]]
                    del rows[b]
                    merged = True
                    break
            if merged:
                break
        if not merged:
            return None
    top = (GRID_ROWS - len(rows)) // 2
    placed = []
    for r, row in enumerate(rows):
        if len(row) == 1:
            w = row[0]
            placed.append((w, (GRID_COLS - len(w)) // 2, top + r))
        else:
            a, b = row
            span = len(a) + 1 + len(b)
            start = (GRID_COLS - span) // 2
            placed.append((a, start, top + r))
            placed.append((b, start + len(a) + 1, top + r))
    return placed


def pick_board(rng, lex, base, candidates, target, limit, used=None):
    """The base word plus other frequent words of the wheel, up to target words; words
    that fewer earlier boards carry come first."""
    used = used if used is not None else Counter()
    others = [w for w in candidates if w != base and w in lex.common and lex.rank(w) <= limit]
    others.sort(key=lambda w: (-len(w), w))
    # Keep some short words too, so a board is not all long words.
    chosen = [base]
    longs = [w for w in others if len(w) >= 4]
    shorts = [w for w in others if len(w) == 3]
    rng.shuffle(longs)
    rng.shuffle(shorts)
    longs.sort(key=lambda w: (used[w], -len(w)))
    shorts.sort(key=lambda w: used[w])
    pool = []
    while longs or shorts:
        if longs:
            pool.append(longs.pop(0))
        if shorts:
            pool.append(shorts.pop(0))
    for w in pool:
        if len(chosen) >= target:
            break
        chosen.append(w)
    return chosen


def make_levels(lex=None, count=LEVEL_COUNT, seed=20261227):
    lex = lex or Lexicon()
    rng = random.Random(seed)
    used_wheels = set()
    used_words = Counter()
    levels = []
    order = {}
    for level in range(1, count + 1):
        _, n, lo, hi = stage_of(level)
        limit = rank_limit(level)
        target = lo + (level % (hi - lo + 1))
        if (n, limit) not in order:
            # Base words of this wheel size and frequency band, in a fixed shuffled order.
            pool = sorted(w for w in lex.common if len(w) == n and lex.rank(w) <= limit)
            rng.shuffle(pool)
            order[(n, limit)] = pool
        bases = ["cat"] if level == 1 else order[(n, limit)]
        chosen = None
        for base in bases:
            key = "".join(sorted(base))
            if key in used_wheels:
                continue
            cands = lex.words_of(base)
            board = pick_board(rng, lex, base, cands, target, limit, used_words)
            if len(board) < lo:
                continue
            chosen = (base, key, board, cands)
            break
        if chosen is None:
            raise RuntimeError("no wheel left for level %d" % level)
        base, key, board, cands = chosen
        used_wheels.add(key)
        used_words.update(board)
        levels.append(build_row(rng, lex, level, base, board, cands))
    return levels


def build_row(rng, lex, level, base, board, cands):
    n = len(base)
    board_set = set(board)
    # The most frequent other words of the wheel, at most a dozen, so that finding every
    # bonus word (three stars) stays within reach.
    others = sorted((w for w in cands if w not in board_set and lex.rank(w) <= BONUS_RANK_LIMIT),
                    key=lambda w: (lex.rank(w), w))
    bonus = sorted(others[:MAX_BONUS_WORDS])
    layout = None
    ordered = sorted(board, key=lambda w: (len(w), w))
    if len(ordered) <= GRID_ROWS or level % 2 != 0:
        layout = grid_layout(ordered)
    if layout is not None:
        form = 1
        words = [w for w, _, _ in layout]
        pos = [(c, r) for _, c, r in layout]
    else:
        # Auto-fit puts word 0 at the bottom: longest first, shortest on top.
        form = -1
        words = sorted(board, key=lambda w: (-len(w), w))
        pos = [(0, i) for i in range(len(words))]
    letters = list(base)
    rng.shuffle(letters)
    special = "-1"
    if level >= 3 and level % 4 == 3:
        idx = rng.randrange(len(words))
        w = words[idx]
        flags = ["0"] * len(w)
        flags[rng.randrange(len(w))] = "1"
        if level >= 40 and len(w) >= 4:
            flags[rng.randrange(len(w))] = "1"
        special = str(idx) + "".join(flags)
    particle = "-1"
    if level >= 2 and level % 5 in (0, 2):
        longest = max(range(len(words)), key=lambda i: (len(words[i]), -i))
        particle = str(longest)
    return {
        "Word": "|".join(words),
        "SpecialWord": special,
        "HideWord": "|".join(bonus),
        "TotalBonus": 10 + 2 * (n - 3) + level // 15,
        "TotalGold": LEVEL_GOLD,
        "HideBonus": 5 + (n - 3),
        "FormSize": form,
        "PosWord": "|".join("%d|%d" % p for p in pos),
        "PosLetter": "|".join("%g|%g" % s for s in wheel_slots(n)),
        "ParticleWord": particle,
        "Letter": "|".join(letters),
    }


# Event levels, written by hand: each question's answers are the board words.
# Board (in its own pixels) is 850 x 650; the question lines take y 250-520, so
# the boxes use a top band (y 595) and a bottom band (y 205 / 125 / 45).
EVENT_LEVELS = [
    ("sun|run|nun", "s|u|n|n|r", "Three rhymes for fun:|it shines# a racer does it|and she lives in an abbey"),
    ("cat|rat|art", "c|a|t|r", "A pet that purrs# a pest|that squeaks and what|hangs in a gallery"),
    ("sea|tea|eat", "s|e|a|t", "Ships sail on it# a hot|drink and what you do|at dinner"),
    ("star|rats|arts", "s|t|a|r", "It twinkles at night.|Backwards it is pests.|Music and painting."),
    ("heart|earth|hater", "h|e|a|r|t", "It beats in your chest.|Our planet.|One who loves nothing."),
    ("lemon|melon", "l|e|m|o|n", "Two fruits: one sour|and yellow# one sweet|and green."),
    ("snow|owns|sown", "s|n|o|w", "White and cold it falls.|He has# she has ...|Seeds in the field are ..."),
    ("night|thing|thin", "n|i|g|h|t", "When the moon is out.|An object of any kind.|Not thick at all."),
    ("bread|beard|bare", "b|r|e|a|d", "The baker makes it.|It grows on a chin.|Uncovered# naked."),
    ("apple|leap|pale|peal", "a|p|p|l|e", "Keeps the doctor away.|A big jump.|Light in colour.|The ringing of bells."),
    ("stone|notes|tones|onset", "s|t|o|n|e", "A pebble is a small one.|Music is written in ...|Shades of a colour.|The start of something."),
    ("garden|danger|ranged", "g|a|r|d|e|n", "Flowers grow here.|A warning sign means ...|It roamed far and wide."),
]


def event_positions(words, scale=0.8, box=70, board_w=850):
    """First-box centres for the event boards: one top band, then bottom rows."""
    bands = [595, 205, 125, 45]
    step = box * scale + 20
    out = []
    for i, w in enumerate(words):
        y = bands[i]
        span = (len(w) - 1) * step
        x = int(board_w / 2 - span / 2)
        out.append((x, y))
    return out


QUESTION_FONT = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf"  # the shipped font
QUESTION_MAX_WIDTH = 760  # the lines start at x 70 on the 850 wide board


def check_question(desc):
    """Each question line must fit on the board at the label's size 47."""
    from PIL import ImageFont

    font = ImageFont.truetype(QUESTION_FONT, 47)
    lines = desc.split("|")
    if not 1 <= len(lines) <= 4:
        raise ValueError("1 to 4 question lines: %r" % desc)
    for line in lines:
        if "," in line or font.getlength(line.replace("#", ",")) > QUESTION_MAX_WIDTH:
            raise ValueError("question line too wide or holds a comma: %r" % line)


def make_event_levels():
    rows = []
    for i, (words_cell, letters_cell, desc) in enumerate(EVENT_LEVELS):
        check_question(desc)
        words = words_cell.split("|")
        letters = letters_cell.split("|")
        pos = event_positions(words)
        special = "-1" if i % 3 != 1 else "0" + "1" + "0" * (len(words[0]) - 1)
        rows.append({
            "Word": words_cell,
            "SpecialWord": special,
            "TotalBonus": 20 + 2 * i,
            "TotalGold": 100,
            "HideBonus": 0,
            "FormSize": "0.8",
            "PosWord": "|".join("%d|%d" % p for p in pos),
            "PosLetter": "|".join("%g|%g" % s for s in wheel_slots(len(letters))),
            "ParticleWord": "0" if i % 2 == 0 else "-1",
            "Letter": letters_cell,
            "Description": desc,
        })
    return rows
