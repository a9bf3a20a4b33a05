"""Writes the CSV tables under res/config/csv/.

Format: UTF-8 with a byte-order mark, three header lines (names, types, notes), one
row per line, ids 0, 1, 2, ... in file order. Cells never hold a comma: texts that
need one write "#" and the game turns it back.
"""

import os

import levels

BOM = "\ufeff"


def write_table(res_dir, name, names, types, notes, rows):
    assert len(names) == len(types) == len(notes)
    path = os.path.join(res_dir, "config", "csv", name + ".csv")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    lines = [",".join(names), ",".join(types), ",".join(notes)]
    for i, row in enumerate(rows):
        cells = [str(i)] + [str(c) for c in row]
        if len(cells) != len(names):
            raise ValueError("%s row %d has %d cells, want %d" % (name, i, len(cells), len(names)))
        for c in cells:
            if "," in c or "\n" in c or "\r" in c:
                raise ValueError("%s row %d: cell %r holds a separator" % (name, i, c))
        lines.append(",".join(cells))
    data = (BOM + "\n".join(lines) + "\n").encode("utf-8")
    with open(path, "wb") as f:
        f.write(data)
    return path


def write_tips(res_dir):
    """The dialog and toast texts alone (the one table that can be written by itself)."""
    return write_table(res_dir, "tip/tipConfig", ["id", "title", "english", "chinese"],
                       ["int", "string", "string", "string"], ["ID", "title", "text en", "text zh"],
                       [list(t) for t in TIPS])


SOUNDS = [
    ("Audio/backgroundMusic.mp3", 1),
    ("Audio/btnClick.wav", 2),
    ("Audio/linkLetterSound.mp3", 2),
    ("Audio/foundLetterSound.mp3", 2),
    ("Audio/particleWordSound.mp3", 2),
    ("Audio/hideWordSound.mp3", 2),
    ("Audio/addCoinSound.mp3", 2),
]

# Dialog and toast texts, one row per id 0-23 (rows 0, 19 and 20 are not shown by the game
# and hold a neutral text). Rows 17 and 18 use the markup form:
#   title|colour % caption(s) % line|colour ...
UNUSED_TIP = ("Lorwick", "Thank you for playing Lorwick!", "感谢您游玩Lorwick！")

TIPS = [
    UNUSED_TIP,
    ("", "You have reached the last page", "已经是最后一页了"),
    ("Connection lost", "Could not reach the game server.|Please check your network|and try again.",
     "无法连接游戏服务器。|请检查网络后重试。"),
    ("Account", "This account is already bound|to another player.", "该账号已绑定其他玩家。"),
    ("Account", "Your account has been bound.|Your progress is safe now.", "账号绑定成功。|您的进度已安全保存。"),
    ("Account", "Binding failed.|Please try again later.", "绑定失败。|请稍后再试。"),
    ("Account", "This account cannot be bound|right now.", "该账号暂时无法绑定。"),
    ("Quit", "Do you really want to quit?", "确定要退出游戏吗？"),
    ("Signed out", "Your account was signed in|on another device.", "您的账号已在其他设备登录。"),
    ("Shop", "A purchase is still in progress.|Please wait a moment.", "购买仍在进行中。|请稍候。"),
    ("", "Ads are now turned off. Thank you!", "广告已关闭。感谢支持"),
    ("Shop", "The purchase could not|be completed.", "购买未能完成。"),
    ("Shop", "The purchase failed|or was canceled.", "购买失败或已取消。"),
    ("", "Bonus word found!", "找到隐藏单词！"),
    ("", "You already found this bonus word", "这个隐藏单词已经找到了"),
    ("Rate us", "Enjoying Lorwick?|Please take a moment to rate it.|Thank you for playing!",
     "喜欢Lorwick吗？|请花一点时间为我们评分。|感谢您的支持！"),
    ("New version", "A new version of Lorwick is ready.|Update now for new levels!",
     "Lorwick有新版本了。|立即更新获取新关卡！"),
    ("", "Event complete!|2%OK%You finished every event level.|1%Well done# word master!|3",
     "活动完成！|2%确定%您已完成所有活动关卡。|1%太棒了，单词大师！|3"),
    ("", "Congratulations!|2%Share%Later%You cleared every level!|1%Tell your friends# please!|3"
     "%New levels are on the way.|1",
     "恭喜！|2%分享%稍后%您已通过所有关卡！|1%快告诉您的朋友吧！|3%新关卡即将推出。|1"),
    UNUSED_TIP,
    UNUSED_TIP,
    ("Feedback", "How do you like the game so far?|Send us your ideas!", "您觉得游戏怎么样？|欢迎提出您的建议！"),
    ("", "No video is ready# please try later", "暂时没有可播放的视频，请稍后再试"),
    ("Saving", "Your progress cannot be saved|on this device.|Please free some space|and start the game again.",
     "无法在此设备上保存您的进度。|请释放一些存储空间|然后重新启动游戏。"),
]


def hidden_word_rows(jars=20):
    rows = []
    upto = 0
    for k in range(jars):
        need = 5 * (k // 2 + 1)
        upto += need
        coin = 25 * (k // 2 + 1)
        rows.append((need, upto, coin))
    return rows


def write_all(res_dir, loose_images, sheets, page_rows):
    """Writes every table. loose_images: image paths, sheets: (texture, sheet) pairs,
    page_rows: (image, [(x, y)] * 15) per map page."""
    out = []
    out.append(write_table(res_dir, "Audio/AudioConfig", ["id", "path", "type"],
                           ["int", "string", "int"], ["ID", "sound path", "1 music 2 effect"],
                           [list(s) for s in SOUNDS]))
    out.append(write_table(res_dir, "Loading/LoadingImage", ["id", "path"], ["int", "string"],
                           ["ID", "image file"], [[p] for p in sorted(loose_images)]))
    out.append(write_table(res_dir, "Loading/LoadingListImage", ["id", "path", "plistname"],
                           ["int", "string", "string"], ["ID", "sheet texture", "sheet file"],
                           [list(s) for s in sheets]))
    out.append(write_table(res_dir, "Loading/LoadingEffect", ["id", "name"], ["int", "string"],
                           ["ID", "step"], [["fonts"], ["sounds"], ["tables"]]))

    stage = levels.make_levels()
    cols = ["Word", "SpecialWord", "HideWord", "TotalBonus", "TotalGold", "HideBonus", "FormSize",
            "PosWord", "PosLetter", "ParticleWord", "Letter"]
    out.append(write_table(res_dir, "Stage/StageLevel", ["id"] + cols,
                           ["int", "string", "string", "string", "int", "int", "int", "int",
                            "string", "string", "string", "string"],
                           ["ID", "board words", "special flags", "bonus words", "score", "coins",
                            "bonus score", "layout", "word pos", "letter pos", "praise words",
                            "wheel"],
                           [[lv[c] for c in cols] for lv in stage]))

    events = levels.make_event_levels()
    ecols = ["Word", "SpecialWord", "TotalBonus", "TotalGold", "HideBonus", "FormSize", "PosWord",
             "PosLetter", "ParticleWord", "Letter", "Description"]
    out.append(write_table(res_dir, "Stage/ActiveMap", ["id"] + ecols,
                           ["int", "string", "string", "int", "int", "int", "float", "string",
                            "string", "string", "string", "string"],
                           ["ID", "words", "special", "score", "coins", "bonus score", "layout",
                            "box pos px", "letter pos", "praise", "wheel", "question"],
                           [[ev[c] for c in ecols] for ev in events]))

    pic_names = ["id", "ImageName"] + ["buttonPos%d" % j for j in range(1, 16)]
    out.append(write_table(res_dir, "box/PicMap", pic_names, ["int", "string"] + ["string"] * 15,
                           ["ID", "page picture"] + ["slot %d x|y" % j for j in range(1, 16)],
                           [[img] + ["%d|%d" % p for p in pts] for img, pts in page_rows]))

    out.append(write_table(res_dir, "box/HiddenWord", ["id", "word_count", "word_counts", "reward_coin"],
                           ["int", "int", "int", "int"], ["ID", "need", "need so far", "coins"],
                           [list(r) for r in hidden_word_rows()]))

    out.append(write_tips(res_dir))

    out.append(write_table(res_dir, "Stage/NetConfig", ["id", "ipPhone", "ipPc", "port"],
                           ["int", "string", "string", "int"], ["ID", "server ip", "pc ip", "port"],
                           [["127.0.0.1", "127.0.0.1", 47230]]))
    return out
