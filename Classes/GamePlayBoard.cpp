// The board: placing the letter boxes of each word, fitting the board, the
// question lines.
#include <cmath>
#include <limits>

#include "AssetNames.h"
#include "GamePlay.h"
#include "UiManager.h"
#include "engine/core/Director.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"

namespace {

// The index is inclusive, so a grid row holds nine boxes, columns 0 to 8.
constexpr int kGridColumns = 8;  // last grid column
constexpr int kGridRows = 5;     // last grid row
constexpr int kBoxZ = 2;
constexpr int kQuestionZ = 6;
constexpr int kQuestionTag = 10;
constexpr float kQuestionX = 70.f;
const lw::Color4B kQuestionColour{255, 168, 0, 255};

int half(int n) {
    return n / 2;
}

}  // namespace

// Casting a NaN or an out-of-range double to int is undefined behaviour, so NaN becomes 0 and
// larger values are clamped to the int limits. Values in range lose their fraction towards zero:
// 3.9 gives 3 and -3.9 gives -3.
int GamePlay::TruncToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Gives the centre x of column 0, such that nine boxes with gaps of 20 sit centred on the board.
// With boxes 60 wide on a board of 720 the margin is (720 - 640 - 60) / 2 = 10, so column 0 is
// centred at 40 and column 8 at 680.
double GamePlay::GridStart(int boxWidth, int boardWidth) {
    return (boardWidth - kGridColumns * (boxWidth + 20) - boxWidth) / 2.0 + half(boxWidth);
}

// In AutoFit the call is made for its side effect: it stores minX and maxX, the range
// GetPtxByIndexTwo spreads letters over, and the 0 it returns is no position. In the grid
// placements the result is a box centre, or 0 for a column past the last one.
float GamePlay::GetPtxByIndex(int column, int boxWidth, int boardWidth) {
    const double start = GridStart(boxWidth, boardWidth);
    switch (placement) {
        case BoxPlacement::AutoFit:
            minX = 90.f;
            maxX = static_cast<float>(start + 7.0 * (boxWidth + 35) + half(boxWidth) - 52.0);
            return 0.f;
        case BoxPlacement::FixedGrid:
            if (column > kGridColumns) return 0.f;
            return static_cast<float>(start + static_cast<double>(column) * (boxWidth + 20));
        case BoxPlacement::ScaledSpacing:
            if (column > kGridColumns) return 0.f;
            // The first box of a word fixes firstX, and later boxes are measured from it with the
            // pitch shrunk by boxScale. With firstX 200, boxScale 0.5 and boxes 60 wide, a box two
            // columns on lands at 200 + 2 * 0.5 * 95 = 295.
            if (firstX == -1) {
                firstX = TruncToInt(start + static_cast<double>(column) * (boxWidth + 20) +
                                    (boxWidth + 20) / 2.0);
                firstColumn = column;
                return static_cast<float>(firstX);
            }
            return static_cast<float>(TruncToInt(
                firstX + (static_cast<double>(column - firstColumn) * boxScale) * (boxWidth + 35)));
        case BoxPlacement::EventPixel:
            break;
    }
    return 0.f;
}

// Rows count downwards from 85% of the board height. On a board 1000 high with boxes 60 high,
// FixedGrid puts row 0 at 850 and row 2 at 850 - 2 * 90 = 670. AutoFit only stores minY and maxY,
// here 395 and 890.
float GamePlay::GetPtyByIndex(int row, int boxHeight, int boardHeight) {
    switch (placement) {
        case BoxPlacement::AutoFit:
            maxY = static_cast<float>(0.9 * boardHeight - 10.0);
            minY = static_cast<float>(0.9 * boardHeight - 5.0 * (boxHeight + 30) - half(boxHeight) -
                                      25.0);
            return 0.f;
        case BoxPlacement::FixedGrid:
            if (row > kGridRows) return 0.f;
            return static_cast<float>(0.85 * boardHeight -
                                      static_cast<double>(row) * (boxHeight + 30));
        case BoxPlacement::ScaledSpacing:
            if (row > kGridRows) return 0.f;
            // A word lies on one row, so the y found for its first box is reused for its other
            // letters.
            if (firstY == -1) {
                firstY =
                    TruncToInt(0.85 * boardHeight - static_cast<double>(row) * (boxHeight + 30) -
                               (boxHeight + 30) / 2.0);
                firstRow = row;
            }
            return static_cast<float>(firstY);
        case BoxPlacement::EventPixel:
            break;
    }
    return 0.f;
}

// Solves for the scale at which the longest word's cells, each a scaled box plus a gap of 35,
// exactly fill minX to maxX. A range of 665 with 7 letters gives cells of 95, so boxes 60 wide get
// scale 1. The bounds must be stored first, and both divisors must be non-zero.
void GamePlay::setScalePx(int /*unused*/, int longestWord, int boxWidth) {
    scaleX =
        ((maxX - minX) / static_cast<float>(longestWord) - 35.f) / static_cast<float>(boxWidth);
}

void GamePlay::setScalePy(int /*unused*/, int wordCount, int boxHeight) {
    scaleY = ((maxY - minY) / static_cast<float>(wordCount) - 30.f) / static_cast<float>(boxHeight);
}

// Centres a word between minX and maxX by halving the room left after its last letter. With bounds
// 90 and 755 and cells of 95, a three-letter word spans to 280 and leaves 475, so its letters
// start at 90 + 237 = 327 and end at 517.
float GamePlay::GetPtxByIndexTwo(int letterIndex, int wordLength, int boxWidth) {
    const float cell = static_cast<float>(boxWidth) * boxScale + 35.f;
    const int span = TruncToInt(minX + static_cast<float>(wordLength - 1) * cell);
    const int slack = TruncToInt(maxX - static_cast<float>(span));
    return minX + static_cast<float>(slack / 2) + static_cast<float>(letterIndex) * cell;
}

// Centres the stack of words in the same way, but word 0 gets the smallest y, whereas grid rows
// lose height as their number grows.
float GamePlay::GetPtyByIndexTwo(int wordIndex, int wordCount, int boxHeight) {
    const float cell = static_cast<float>(boxHeight) * boxScale + 30.f;
    const int span = TruncToInt(minY + static_cast<float>(wordCount - 1) * cell);
    const int slack = TruncToInt(maxY - static_cast<float>(span));
    return minY + static_cast<float>(slack / 2) + static_cast<float>(wordIndex) * cell;
}

// Event words start at a given pixel and use a gap of 20, not 35: from 100, with boxes 60 wide at
// scale 0.5, letter 3 is at 100 + 3 * 50 = 250.
float GamePlay::GetActivePtxByIndex(int letterIndex, int firstBoxX, int boxWidth) {
    return static_cast<float>(firstBoxX) +
           static_cast<float>(letterIndex) * (static_cast<float>(boxWidth) * boxScale + 20.f);
}

// The order of the tests matters: a scale of -1 selects AutoFit even when active is set, and an
// active level ignores any other scale value here.
GamePlay::BoxPlacement GamePlay::PlacementFor(float scale, bool active) {
    if (scale == -1.f) return BoxPlacement::AutoFit;
    if (active) return BoxPlacement::EventPixel;
    if (scale == 1.f) return BoxPlacement::FixedGrid;
    return BoxPlacement::ScaledSpacing;
}

// A word without an entry, or a letter past the end of its flags, counts as ordinary.
bool GamePlay::IsSpecialLetter(const std::string& word, size_t letter) const {
    auto it = specialLetters.find(word);
    return it != specialLetters.end() && letter < it->second.size() && it->second[letter];
}

// Returns the box position in board coordinates and writes its scale through the reference. The
// anchor's unit depends on the placement: column and row for the two grid placements, pixels for
// EventPixel, and unused for AutoFit.
lw::Vec2 GamePlay::PlaceBox(size_t wordIndex, size_t letter, int boxWidth, int boxHeight,
                            float& scale) {
    const std::string& word = boardWords[wordIndex];
    const lw::Vec2 anchor = wordAnchors[wordIndex];
    const int bw = board ? TruncToInt(board->getContentSize().width) : 0;
    const int bh = board ? TruncToInt(board->getContentSize().height) : 0;
    const int j = static_cast<int>(letter);
    switch (placement) {
        case BoxPlacement::FixedGrid:
        case BoxPlacement::ScaledSpacing: {
            // Words run left to right: a word anchored at column 2 has its letter 3 in column 5,
            // while the row stays that of the anchor.
            const int column = TruncToInt(static_cast<double>(anchor.x) + j);
            const int row = TruncToInt(anchor.y);
            scale = placement == BoxPlacement::FixedGrid ? 1.f : boxScale;
            const float x = GetPtxByIndex(column, boxWidth, bw);
            const float y = GetPtyByIndex(row, boxHeight, bh);
            return {x, y};
        }
        case BoxPlacement::AutoFit: {
            // The bounds are taken once, from the size of the first box placed, and both return
            // values are dropped.
            if (!boundsSet) {
                GetPtxByIndex(0, boxWidth, bw);
                GetPtyByIndex(0, boxHeight, bh);
                boundsSet = true;
            }
            setScalePx(0, WordMaxNum(boardWords), boxWidth);
            setScalePy(0, static_cast<int>(boardWords.size()), boxHeight);
            // The smaller scale makes the words fit in both directions while the boxes keep their
            // proportions.
            scale = scaleX > scaleY ? scaleY : scaleX;
            // This must be stored before the two position calls below, which read boxScale for
            // their cell size. HintStep later pops letters up to the same scale.
            boxScale = scale;
            return {GetPtxByIndexTwo(j, static_cast<int>(word.size()), boxWidth),
                    GetPtyByIndexTwo(static_cast<int>(wordIndex),
                                     static_cast<int>(boardWords.size()), boxHeight)};
        }
        case BoxPlacement::EventPixel: {
            scale = boxScale;
            const int x0 = TruncToInt(anchor.x);
            const int y0 = TruncToInt(anchor.y);
            return {GetActivePtxByIndex(j, x0, boxWidth), static_cast<float>(y0)};
        }
    }
    return {0.f, 0.f};
}

void GamePlay::AddWordBoxes(int wordIndex) {
    if (wordIndex < 0 || static_cast<size_t>(wordIndex) >= boardWords.size() ||
        static_cast<size_t>(wordIndex) >= wordAnchors.size() || !board)
        return;
    const size_t i = static_cast<size_t>(wordIndex);
    const std::string word = boardWords[i];
    // Each word must start from fresh origins. Otherwise ScaledSpacing would measure it from the
    // previous word's first box and put it on that word's row.
    firstX = firstY = firstColumn = firstRow = -1;
    std::vector<lw::Sprite*> boxes;
    boxes.reserve(word.size());
    for (size_t j = 0; j < word.size(); ++j) {
        lw::Sprite* box = MakeFrameSprite(IsSpecialLetter(word, j) ? "GamePlay/specialWord.png"
                                                                   : "GamePlay/di_kuang.png");
        const int w = TruncToInt(box->getContentSize().width);
        const int h = TruncToInt(box->getContentSize().height);
        float scale = 1.f;
        const lw::Vec2 at = PlaceBox(i, j, w, h, scale);
        box->setScale(scale);
        box->setPosition(at);
        board->addChild(box, kBoxZ);
        boxes.push_back(box);
    }
    wordBoxes.emplace(word,
                      std::move(boxes));  // a repeated word keeps its first boxes
}

// Fits the board into the upper half of the window, below the top bar, without distorting it. With
// 700 by 540 available, a 1000 by 500 board gets scale 0.7, becomes 350 high and is lifted by (540
// - 350) / 2 = 95 to sit in the middle of that space.
void GamePlay::AdaptWinsize(lw::Node* boardNode, lw::Node* topBarNode) {
    if (!boardNode) return;
    lw::Director* director = lw::Director::getInstance();
    const lw::Size visible = director->getVisibleSize();
    const lw::Size window = director->getWinSize();
    const float topBarHeight = topBarNode ? topBarNode->getContentSize().height : 0.f;
    const float availW = visible.width - 20.f;
    const float availH = visible.height / 2.f - topBarHeight;
    const float bw = static_cast<float>(TruncToInt(boardNode->getContentSize().width));
    const float bh = static_cast<float>(TruncToInt(boardNode->getContentSize().height));
    const float sx = availW / bw;
    const float sy = availH / bh;
    // With the anchor at the bottom centre, the y set below is the board's lower edge, so it grows
    // upwards from mid-window.
    boardNode->setAnchorPoint(lw::Vec2(0.5f, 0.f));
    float lift = 0.f;
    if (sx > sy) {
        boardNode->setScale(sy);
    } else {
        boardNode->setScale(sx);
        lift = (availH - bh * sx) / 2.f;
    }
    boardNode->setPosition(window.width / 2.f, window.height / 2.f + lift);
}

// Adds nothing for an empty list or for more than kQuestionLines lines. Row n - 1 of the table
// holds the heights for n lines, so three lines go to 500, 400 and 300. Labels from an earlier
// question are not taken down here; setQuestionInvisble does that.
void GamePlay::AddQuestion(std::vector<std::string> lines, lw::Node* parent) {
    static const float kRows[kQuestionLines][kQuestionLines] = {
        {400.f, 0.f, 0.f, 0.f},
        {450.f, 350.f, 0.f, 0.f},
        {500.f, 400.f, 300.f, 0.f},
        {480.f, 410.f, 340.f, 270.f},
    };
    const size_t n = lines.size();
    if (n == 0 || n > kQuestionLines || !parent) return;
    for (size_t k = 0; k < n; ++k) {
        lw::Label* label = lw::Label::createWithTTF("", kFont, 47);
        if (!label) continue;
        label->setAlignment(lw::TextHAlignment::LEFT);
        label->setTextColor(kQuestionColour);
        parent->addChild(label, kQuestionZ, kQuestionTag + static_cast<int>(k));
        label->setVisible(true);
        label->setPosition(kQuestionX, kRows[n - 1][k]);
        label->setString(UiManager::stringReplace(lines[k], "#"));
        // This has to follow setString, because the shift depends on the width of the final text.
        adaptLabel(label);
        questionLabels[k] = label;
    }
}

// Moves a centre-anchored label right by half its width, so its left edge lands on the x it was
// given: a 200 wide label at 70 moves to 170. The shift is relative, so a second call would move
// it again.
void GamePlay::adaptLabel(lw::Label* label) {
    if (!label) return;
    label->setPositionX(label->getPositionX() + label->getContentSize().width / 2.f);
}

// Removes the labels rather than hiding them, and clears the stored pointers so that none outlives
// its label.
void GamePlay::setQuestionInvisble() {
    for (auto& label : questionLabels) {
        if (label && label->getParent()) label->removeFromParent();
        label = nullptr;
    }
    if (board) {
        // This second pass by tag also catches question labels on the board that questionLabels no
        // longer points to.
        for (int k = 0; k < kQuestionLines; ++k) board->removeChildByTag(kQuestionTag + k);
    }
}
