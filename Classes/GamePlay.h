#pragma once
// The play layer: one level of the word puzzle from its table row to its last found word.
//
// The layer is built once and kept for the life of the app. Every level start
// (InitLevel / InitActiveLevel) replaces the level model, rebuilds the board boxes and the
// wheel letters and resets the swipe, line and effect state. A swipe over the wheel letters
// spells a word; when the finger lifts the word is judged against the level (CheckWord) and the
// judgement shows as a preview bubble and the colour of the dotted swipe line.
//
// Coordinates: the layer covers the window, so its coordinates are world coordinates. Board
// boxes and question labels are children of the board sprite and use its unscaled space.
//
// A found word's special letters turn into coins that fly to the coin box, each paying 5
// coins; the last board word reports the victory to the server as one coin change, and the
// level-complete popup opens once the word and coin effects are over (or when the reply says
// so, see MainScene). Coins are never added here: every amount is a delta sent to the server,
// and the coin box only counts up while coins land.
//
// Hints reveal one letter of an unfound board word at a time, walking the words left in board
// order pass by pass; the walk's cursor is saved and replayed at the next start of the same
// level. A paid hint is a coin change sent to the server; a reward video watched to the end
// gives one free hint. The video state is polled every frame.
//
// A bonus word found for the first time is stored in the local word store under the level
// number (and counts as found at every later start of that level), its letters jump from the
// wheel into the jar, and once they are in, "current_unlocked_word_count" rises by one. The jar
// is shown at a normal level start while the level has bonus words not all found; its ray plays
// while the current jar of "box/HiddenWord" is full.
//
// Every level start ends with the wheel intro: the plate and its shadow slide in from below the
// right edge in 1 s while the hand travels beside them, rests 0.2 s and goes back in 1.2 s, so
// the intro lasts 2.4 s. On the very first play the plates stand at rest at once and the
// how-to-play pages open instead. When the sliding plate arrives the rating prompt is asked
// for once, at the level "ratenum" levels after "beginlevel". The jar button adds the jar
// reward popup that HiddenRewardsMaker makes (the home layer sets it).

#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "csvreader/HCSVFile.h"
#include "engine/core/Event.h"
#include "engine/core/Geometry.h"
#include "engine/core/Layer.h"

namespace lw {
class Action;
class ActionInterval;
class Event;
class EventListener;
class Label;
class LabelAtlas;
class Menu;
class MenuItemImage;
class Scale9Sprite;
class Scene;
class Sprite;
class Touch;
}  // namespace lw

/// The judgement of a swiped word: picks the preview bubble and the swipe line's colour.
enum PreViewState : int {
    PREVIEW_NORMAL = 0,   // swiping, or nothing judged
    PREVIEW_WRONG = 1,    // not a word of the level
    PREVIEW_RIGHT = 2,    // a board word found
    PREVIEW_ALREADY = 3,  // a board or bonus word found before
    PREVIEW_HIDDEN = 4,   // a bonus word found
};

/// The line a·x + b·y + c = 0.
struct lineParam {
    float a = 0.f;
    float b = 0.f;
    float c = 0.f;
};

/// The jump that carries a letter into the jar: an absolute Bezier move wrapped in a sine
/// ease-in-out, its control points a quarter and half way along, lifted by `height` and by
/// cos(angle) times their own x.
class ParabolaTo {
public:
    ParabolaTo() = delete;
    static lw::ActionInterval* create(float t, const lw::Vec2& start, const lw::Vec2& end,
                                      float height, float angle);
};

class GamePlay : public lw::Layer {
public:
    static constexpr int TAG_GAMEPLAY_LAYER = 1;
    static constexpr int TAG_SHOP = 101;
    static constexpr int TAG_TUTORIAL = 105;
    static constexpr int kLineDotPool = 401;
    static constexpr int kArcDotPool = 101;
    static constexpr int kQuestionLines = 4;

    /// How the boxes of the level are placed, decided once per level start from the row.
    enum class BoxPlacement { AutoFit, FixedGrid, ScaledSpacing, EventPixel };

    /// A new scene holding a new play layer at z 2 with tag TAG_GAMEPLAY_LAYER; the argument is
    /// ignored. Null when the layer cannot be built.
    static lw::Scene* createScene(int unused);
    /// Builds the layer; null when the build fails.
    static GamePlay* create();
    /// A sprite of a sheet frame (an empty sprite when the frame is missing).
    static lw::Sprite* MakeFrameSprite(const std::string& frame);
    /// A character-map label of "Common/zi_mu.png" (cells 118 x 116 from "a").
    static lw::LabelAtlas* MakeCharLabel(const std::string& text);

    ~GamePlay() override;
    void update(float dt) override;
    bool init() override;
    void onTouchesBegan(const std::vector<lw::Touch*>& touches, lw::Event* event) override;
    void onTouchesMoved(const std::vector<lw::Touch*>& touches, lw::Event* event) override;
    void onTouchesEnded(const std::vector<lw::Touch*>& touches, lw::Event* event) override;
    void onTouchesCancelled(const std::vector<lw::Touch*>& touches, lw::Event* event) override;

    // ---- level start and teardown ----
    /// Starts the normal level `level` (row level - 1 of "Stage/StageLevel").
    void InitLevel(int level);
    /// Starts the event level `level` (row level - 1 of "Stage/ActiveMap").
    void InitActiveLevel(int level);
    /// Teardown at quit: drops every reference the layer holds to nodes outside its tree.
    void DestroyGamePlay();
    /// The per-level reset of lists, board and wheel plate.
    void ResetGame();
    /// Fills specialLetters from the row's `SpecialWord` (only on the player's own level).
    void InitSpecialWordReword(CsvRow row);
    /// Length in bytes of the longest word; 0 for none.
    static int WordMaxNum(std::vector<std::string> words);
    bool IsActive() const { return isActive_; }
    /// The level being played (1-based).
    int CurLevel() const { return level_; }

    // ---- scene pieces ----
    /// A new, unattached letter picture: "GamePlay/<letter>.png" for "a".."z", else
    /// "GamePlay/z.png".
    lw::Sprite* CreateLetterSprite(std::string letter);
    /// The coin label shows n, or the player's coins when n is 0.
    void UpdateMoney(int n);
    /// Shows (true) or hides (false) the event badge.
    void ShowFlowers(bool shown);
    /// Moves every wheel letter to another letter's slot and gives each a new random tilt.
    void RefreshWordPosition();
    /// True when some index holds the same point in both lists.
    static bool CheckVectIsHaveSame(const std::vector<lw::Vec2>& a, const std::vector<lw::Vec2>& b);
    /// Puts the wheel plate and its shadow at their resting place.
    void PlaceWheelAtRest();

    // ---- wheel intro ----
    static constexpr float kIntroSlide = 1.f;      // plates and hand arrive
    static constexpr float kIntroHandRest = 0.2f;  // the hand's pause at its normal size
    static constexpr float kIntroHandBack = 1.2f;  // the hand goes back off the screen
    /// Starts the wheel intro (nothing while one runs); on the first play ever opens the
    /// how-to-play layer instead and leaves the plates at rest.
    void PlayPanziAnim();
    /// End of the intro: clears the intro flag and puts the plate at rest.
    void endHAND();
    /// The rating check, run when the sliding plate arrives.
    void InitMinMax();
    /// True while an intro runs.
    bool IntroRunning() const { return introRunning_; }
    /// The intro's points for the current window and plate size.
    lw::Vec2 IntroStart() const;
    lw::Vec2 IntroHandStart() const;
    lw::Vec2 IntroRest() const;
    lw::Vec2 IntroHandTarget() const;
    /// A list of numbers in pairs x|y|x|y (ints read like atoi, or decimals like strtod); a
    /// trailing token without a partner is dropped.
    static std::vector<lw::Vec2> ReadPairList(const std::string& text, bool decimals);
    /// The placement mode of a row's box scale.
    static BoxPlacement PlacementFor(float scale, bool active);
    /// Cuts toward zero; NaN gives 0 and values beyond the int range are clamped.
    static int TruncToInt(double v);

    // ---- board layout ----
    float GetPtxByIndex(int column, int boxWidth, int boardWidth);
    float GetPtyByIndex(int row, int boxHeight, int boardHeight);
    void setScalePx(int unused, int longestWord, int boxWidth);
    void setScalePy(int unused, int wordCount, int boxHeight);
    float GetPtxByIndexTwo(int letterIndex, int wordLength, int boxWidth);
    float GetPtyByIndexTwo(int wordIndex, int wordCount, int boxHeight);
    float GetActivePtxByIndex(int letterIndex, int firstX, int boxWidth);
    /// Fits the board below the top bar, anchored at the middle of its bottom edge.
    void AdaptWinsize(lw::Node* board, lw::Node* topBar);
    /// The question lines of an event level (1 to 4 lines; otherwise none) on `parent`.
    void AddQuestion(std::vector<std::string> lines, lw::Node* parent);
    /// Moves a label right by half its width so its left edge stands at its x.
    void adaptLabel(lw::Label* label);
    /// Removes the question labels from the board.
    void setQuestionInvisble();
    /// Places and records the boxes of board word `wordIndex` (in every placement mode).
    void AddWordBoxes(int wordIndex);
    /// The position of letter `letter` of board word `wordIndex` for a box of the given size;
    /// sets `scale` to the box's scale.
    lw::Vec2 PlaceBox(size_t wordIndex, size_t letter, int boxWidth, int boxHeight, float& scale);
    /// True when letter `letter` of `word` is a special letter.
    bool IsSpecialLetter(const std::string& word, size_t letter) const;
    /// The x of grid column 0 for boxes of width boxWidth on a board of width boardWidth.
    static double GridStart(int boxWidth, int boardWidth);

    // ---- swipe and preview ----
    void ChangePreView(PreViewState state);
    void PreViewWord(lw::Scale9Sprite* bubble);
    void CheckPreWordSize(lw::Scale9Sprite* bubble);
    void SetDrawLineColor(PreViewState state);
    void ChangeDrawLineColor();
    /// The reset 0.3 s after a judgement.
    void ChangeNomal();
    void playLetterTouchAnim(lw::Node* label);
    static lw::Color3B LineColorOf(PreViewState state);
    static bool Approximately(float a, float b, float tolerance);

    // ---- swipe line ----
    void DrawLine(const lw::Vec2& end, lw::Node* node);
    void DoNewDrawLine(const lw::Vec2& start, const lw::Vec2& end, lw::Node* node);
    void DoNewDrawCircle(const lw::Vec2& corner);
    void DoNewDrawOldLine(const lw::Vec2& from, const lw::Vec2& corner, lw::Node* node, bool noArc);
    /// Gives a dot the line colour and opacity, puts it at `at` and attaches it when loose.
    void PlaceDot(lw::Sprite* dot, const lw::Vec2& at);
    /// Takes the dots [from, to) of `pool` off the layer.
    void TakeOffDots(std::vector<lw::Sprite*>& pool, int from, int to);
    lw::Sprite* getDot(int index);
    lw::Sprite* getCircleDot(int index);
    void clearDraw();

    // Line geometry.
    static lw::Vec2 getLineAndCirlceCrossPt(const lw::Vec2& p, const lw::Vec2& q, float r);
    static float getPyLinePx(const lw::Vec2& p, const lw::Vec2& q, float x);
    static lineParam GetLineParam(const lw::Vec2& p, const lw::Vec2& q);
    static lw::Vec2 getTwoLine(float a1, float b1, float c1, float a2, float b2, float c2);
    static lw::Vec2 getPointOfAge(const lw::Vec2& p, const lw::Vec2& q, const lw::Vec2& o);
    static float getTypeCos(const lw::Vec2& a, const lw::Vec2& b, const lw::Vec2& c);
    static bool checkPointIsRight(const lw::Vec2& p, const lw::Vec2& a, const lw::Vec2& c,
                                  bool useY);
    static bool ReSetFloat(float v, const lw::Vec2& p1, const lw::Vec2& p2, const lw::Vec2& p3,
                           bool useY);
    /// Sets up the corner arc at B between A and C; true when an arc exists.
    bool setCircleFunctionByCenter(const lw::Vec2& A, const lw::Vec2& B, const lw::Vec2& C);
    static lw::Vec2 GetCenterOfCircle(const lw::Vec2& A, const lw::Vec2& B, const lw::Vec2& C);
    void InitStartEndPoint(const lw::Vec2& corner);
    void DoStartEndPoint(const lw::Vec2& m);
    /// The circle's two y values at x = k (0 where rejected).
    void getPyCircleByPx(float k, const lw::Vec2& corner, float& p, float& q) const;
    /// The circle's two x values at y = k (0 where rejected).
    void getPxCircleByPy(float k, const lw::Vec2& corner, float& p, float& q) const;

    /// The world position of a wheel letter's centre.
    lw::Vec2 LetterCentre(lw::Node* label) const;
    /// Marks wheel letter `index` selected and appends it to the word.
    void AppendLetter(size_t index);

    // ---- word check ----
    /// Gives the boxes of `word` their letter pictures; false (nothing changed) when the word has
    /// no boxes, a box count other than its length or a letter without a picture.
    bool RevealBoxes(const std::string& word, std::vector<lw::Sprite*>& boxes);
    /// Judges currentWord; true when it handled the word itself.
    bool CheckWord();
    void GameWordRightCallBack(std::string word);
    void LoadingRightWord(std::string word);
    void SaveRightWord(std::string word);
    void PlayVicAni(std::vector<lw::Sprite*> boxes, bool sparkles);
    void NextAni(std::vector<lw::Sprite*> boxes, size_t index, bool sparkles);
    void playWordParticleAnim(lw::Sprite* box, float scale, int picture);
    void playParticleWordAnim();
    /// A bonus word of the level not found before (position in bonusWords).
    void GameHidenWordRightCallBack(size_t pos);
    // ---- bonus words and the jar ----
    /// Makes the jar reward popup for the jar button; unset, the button opens nothing.
    static std::function<lw::Node*()>& HiddenRewardsMaker();
    /// Moves the bonus words stored for this level from bonusWords to foundBonusWords.
    void InitAlreadyGetHindWord();
    /// Stores the found bonus words the word store does not have yet under the level number.
    void UpdateHindDataBase();
    /// Starts the flight of the word's letters (position in bonusWords) into the jar.
    void LetterFallInBottle(size_t pos);
    void letterAnimCallback(float dt);
    void capAnimCallback(float dt);
    void lightOutAnimCallback(float dt);
    void lightInAnimCallback(float dt);
    void hideWordSoundCallBack(float dt);
    /// Ends the letter phase: no more launches; copies already made stay on the plate. A word
    /// whose phase is cut short is counted here.
    void clearAnimData();
    /// Brings the jar into view at a normal level start unless the level has no bonus words
    /// or all of them were found, in order.
    void showBottle();
    /// Puts the jar below the visible area, out of reach.
    void HideBottle();
    /// The current jar of "box/HiddenWord" has all its bonus words.
    bool checkRewardIsFull();
    /// Plays the ray animation on the jar ray, forever.
    void hideWordFullAnim();
    /// Hides the jar ray.
    void hideLeidianSprite();
    /// The jar button.
    void bottleClickCallback(lw::Ref* sender);

    /// The copy of each flying word position, owned by wheelPlate.
    std::map<int, lw::LabelAtlas*> jarLetterLabels;
    /// The jump of each copy; each is held until the letter phase is cleared.
    std::map<int, lw::Action*> jarLetterActions;
    int jarLetterNext = 0;
    int jarLetterCount = 0;

    /// The hint walk's found-word step: the word leaves wordsLeft and the cursor is corrected
    /// and saved.
    void HintWordFound(const std::string& word);
    /// Stores the hint cursor for the kind of level being played.
    void SaveHintCursor();
    /// Whether found words and the hint cursor of this level are saved.
    bool IsProgressSaved() const;

    // ---- hints, shuffle, video hint, pause and shop ----
    /// Seconds between two wiggles of the video-hint button.
    static constexpr float kVideoHintWiggleInterval = 20.f;
    /// Opacity of a box just revealed by a hint, and the time it takes to grow in.
    static constexpr int kHintBoxOpacity = 170;
    static constexpr float kHintPopTime = 0.7f;
    /// One step of the hint walk without cost and without saving the cursor.
    void ShowHint();
    /// Hint button: a paid hint, or the shop when the player has too few coins.
    void BtnHintClicked();
    /// Video-hint button: starts a reward video; a finished one gives a free hint.
    void BtnRewardVideoClicked();
    /// The free hint after a finished reward video: one step, then the cursor is saved.
    void BtnRewardHint();
    /// Shuffle button.
    void RefreshBtnCallBack();
    /// Shop button (also opened by a hint without enough coins): a coin shop on this layer at
    /// z kShopZ under TAG_SHOP.
    void ShopBtnCallBack();
    static constexpr int kShopZ = 3;
    /// Pause button.
    void BackBtnCallback();
    /// A key released while the play scene runs.
    void onKeyReleasedCallBack(lw::EventKeyboard::KeyCode code, lw::Event* event);
    /// Shows or hides the video-hint button and its sign; showing a hidden one plays its entry.
    void setRewardVideoIsVisble(bool visible);
    /// The video-hint button's entry: the sign slides in, the button pops up and bounces.
    void PlayVideoHintAnim();
    /// The video-hint button's wiggle, run every kVideoHintWiggleInterval seconds.
    void PlayVideoHintBtnRepeatAnim();
    /// The per-frame reward-video poll: the button's visibility and a finished video's hint.
    void PollRewardVideo();
    /// The box the next hint step would reveal, with the picture it would take; null when the
    /// walk has nothing to reveal.
    lw::Sprite* NextHintBox(lw::Sprite** picture) const;

    /// A reward video was started from the video-hint button and its end is not reported yet.
    bool videoHintPending = false;

    // ---- special-letter coins and victory ----
    static constexpr int kCoinsPerSpecialLetter = 5;
    /// Tag of the flying coins on the layer.
    static constexpr int kFlyingCoinTag = 1102;
    /// Tag of the 1 s delay before the level-complete popup.
    static constexpr int kPopupDelayTag = 1103;
    /// Notes the world positions of the special letters of `word` (one per special letter with
    /// a box) for the coin flight.
    void InitSpcialWordPos(const std::vector<lw::Sprite*>& boxes, const std::string& word);
    /// After a found board word: the victory when the board is done, else the coins of the
    /// word's special letters.
    void checkVictory();
    /// Takes the player's totals as the starting values and starts the coin flight.
    void beginToPlayAnim();
    /// Flies one coin per entry of specialCoinPoints to the coin box, 0.2 s apart.
    void coinFlyToCornerAnim();
    /// A coin of flight `flight` has landed.
    void coinFlyFinish(lw::Node* coin, int flight);
    /// The victory of a normal level (once per level start).
    void GameVictory();
    /// The victory of an event level (once per level start).
    void GameActiveVictory();
    /// Opens the popup when ShowNext is set and no effect runs.
    void CheckShowNextIsValiable();
    /// The per-frame popup check: 1 s after the effects of a victory have ended.
    void ShowNextPage();
    /// Opens the popup unless one is there.
    void addNextPage();
    /// Sends the coin change (deltas; `level` is the level step). Set the SendAttrStatus first.
    void SendAttrMsg(int money, int score, int level);
    /// The score of this level's found bonus words not scored before (and of those a victory
    /// sent earlier still waits to have confirmed). They are recorded as scored only by
    /// RecordVictoryBonus, so a victory sent again carries the same score.
    int CheckHindScore();
    /// The server confirmed the victory: its bonus words are recorded as scored.
    void RecordVictoryBonus();
    bool SpecialWordIsEmpty() const { return specialCoinPoints.empty(); }
    bool PopupPending() const { return popupPending_; }

    std::vector<lw::Vec2> specialCoinPoints;
    int coinsLanded = 0;

    // ---- flags shared with the victory and reply handlers ----
    bool IsVictory() const { return victoryHandled_; }
    void IsVictory(bool v) { victoryHandled_ = v; }
    int OldMoney() const { return oldMoney_; }
    void OldMoney(int v) { oldMoney_ = v; }
    int OldScore() const { return oldScore_; }
    void OldScore(int v) { oldScore_ = v; }
    bool ShowNext() const { return showNext_; }
    void ShowNext(bool v) { showNext_ = v; }
    bool IsPlayEffect() const { return IsPlayEffect_; }
    bool IsPlaySpecilEffect() const { return IsPlaySpecilEffect_; }

    // ---- the level model ----
    std::vector<std::string> boardWords;
    std::vector<std::string> wordsLeft;
    std::map<std::string, std::vector<bool>> specialLetters;
    std::vector<std::string> bonusWords;
    std::vector<std::string> foundBonusWords;
    std::vector<std::string> praiseWords;
    std::map<std::string, std::vector<lw::Sprite*>> wordBoxes;
    std::map<std::string, lw::Sprite*> letterPictures;
    /// Wheel labels with their "selected in this swipe" flag, in wheel order.
    std::vector<std::pair<lw::LabelAtlas*, bool>> wheelLabels;
    std::vector<std::string> wheelLetters;
    std::vector<lw::Vec2> wordAnchors;
    std::vector<lw::Vec2> letterSlots;
    std::array<lw::Label*, kQuestionLines> questionLabels{};
    float boxScale = 1.f;
    int levelScore = 0;
    int levelCoins = 0;
    int bonusWordScore = 0;
    /// The hint steps the level start replayed for the saved cursor: hint pass × words left +
    /// index, at most the letters left.
    int hintStepsToReplay = 0;

    // Hint cursor (word index into wordsLeft, letter pass).
    int hintIndex = 0;
    int hintLetter = 0;

    // ---- board layout state ----
    BoxPlacement placement = BoxPlacement::FixedGrid;
    float minX = 0.f, maxX = 0.f, minY = 0.f, maxY = 0.f;
    float scaleX = 0.f, scaleY = 0.f;
    int firstX = -1, firstY = -1, firstColumn = -1, firstRow = -1;
    bool boundsSet = false;

    // ---- swipe state ----
    bool swipeActive = false;
    /// Index into wheelLabels of the letter that started the swipe; -1 for none.
    int firstLetter = -1;
    lw::Node* lastLetter = nullptr;
    std::string currentWord;
    std::vector<lw::Vec2> linePoints;
    lw::Vec2 entryPoint;
    bool judgePending = false;
    lw::Action* resetAction = nullptr;
    std::array<lw::Scale9Sprite*, 5> previewBubbles{};
    lw::Scale9Sprite* currentBubble = nullptr;
    lw::LabelAtlas* previewLabel = nullptr;

    // ---- swipe line state ----
    std::vector<lw::Sprite*> lineDots;
    std::vector<lw::Sprite*> arcDots;
    lw::Color3B lineColour{255, 249, 159};
    int lineDotsUsed = 0, legStart = 0, prevLegEnd = 0, legSegment = -1;
    int arcDotsUsed = 0, arcStart = 0;
    int drawnSegment = -1;
    lw::Vec2 drawnEnd;
    lw::Vec2 cornerBack;
    lw::Vec2 arcCentre;
    float arcRadius = 0.f;
    lw::Vec2 arcTangentIn, arcTangentOut;
    bool arcAlongY = false;
    float arcFrom = 0.f, arcTo = 0.f;

    // ---- found-word effects ----
    bool praisePending = false;
    int sparkPicture = 0;
    double wordEffectStart = 0.0;
    double specialEffectStart = 0.0;

    // ---- nodes that live as long as the layer ----
    lw::Sprite* background = nullptr;
    lw::Sprite* board = nullptr;
    lw::Sprite* wheelPlate = nullptr;
    lw::Sprite* wheelShadow = nullptr;
    lw::Sprite* introHand = nullptr;
    lw::Sprite* eventBadge = nullptr;
    lw::Sprite* topBar = nullptr;
    lw::Sprite* levelTag = nullptr;
    lw::Label* levelLabel = nullptr;
    lw::Sprite* coinBox = nullptr;
    lw::Label* coinLabel = nullptr;
    lw::Menu* menu = nullptr;
    lw::MenuItemImage* pauseButton = nullptr;
    lw::MenuItemImage* jarButton = nullptr;
    lw::Sprite* jarLid = nullptr;
    lw::Sprite* jarRay = nullptr;
    lw::Sprite* jarGlow = nullptr;
    lw::MenuItemImage* shopButton = nullptr;
    lw::MenuItemImage* hintButton = nullptr;
    lw::MenuItemImage* videoHintButton = nullptr;
    lw::Sprite* freeHintSign = nullptr;
    lw::MenuItemImage* shuffleButton = nullptr;
    std::array<lw::Sprite*, 5> praisePictures{};

protected:
    // Bonus words of the last victory sent, waiting for the server to confirm their score.
    int victoryBonusLevel_ = 0;
    bool victoryBonusFirst_ = false;  // sent with the level's first completion
    std::vector<std::string> victoryBonusWords_;
    GamePlay();

private:
    /// The shared level start; `active` picks the event path.
    void StartLevel(int level, bool active);
    /// Resets the swipe, line, effect, hint and victory state for a new level.
    void ResetPlayState(bool active);
    /// Drops the references the layer holds outside its tree (pictures, reset action, preview
    /// label, dots). While destructing, nodes are not detached.
    void ReleaseHeldRefs(bool destructing);
    /// Builds the wheel letters, wheelLabels and letterPictures from wheelLetters/letterSlots.
    void BuildWheelLetters();
    /// The board words of the level being played, from its own table.
    std::vector<std::string> LevelTableWords() const;
    /// Bumps the judgement's reset unless one is already pending.
    void StartJudgeReset();
    /// Puts the swipe line in the judgement's colour and shows its bubble.
    void ShowJudgement(PreViewState state);
    /// Adds the level-complete popup to the current scene unless it has one (tag 102).
    void OpenStageClear(bool event);
    /// The replay path of a victory: the score of new bonus words, or the popup without a
    /// request.
    void ReplayVictory(int bonus);
    /// Ends a coin flight and a pending popup of the last level start.
    void ResetVictoryEffects();
    /// One step of the hint walk; true when a letter was revealed.
    bool HintStep();
    /// The analytics label of the level: `number` as text, with "IndependenceDay_" in front on
    /// an event level.
    std::string LevelLabel(int number) const;
    /// Adds the pause dialog to the current scene unless it has one; false when there is none
    /// and none could be made.
    bool OpenPausedLayer();
    /// Wires the buttons' handlers, the key listener and the video-hint wiggle (once, at build).
    void WireControls();
    /// Schedules the video-hint wiggle unless it is scheduled.
    void ScheduleVideoHintWiggle();
    /// Adds the bonus word of the letter phase to "current_unlocked_word_count", once.
    void RaiseCollectedCount();

    int level_ = 0;
    bool isActive_ = false;
    bool victoryHandled_ = false;
    bool showNext_ = false;
    bool popupPending_ = false;
    int oldMoney_ = 0;
    int oldScore_ = 0;
    bool IsPlayEffect_ = false;
    bool IsPlaySpecilEffect_ = false;
    /// Counts coin flights; a coin of an earlier flight lands without ending the current one.
    int coinFlight_ = 0;
    /// The noted special letters have not been sent as a coin change yet.
    bool specialCoinsUnpaid_ = false;
    bool touchListenerAdded_ = false;
    bool updateScheduled_ = false;
    /// The bonus word of the letter phase has not been counted yet.
    bool jarCountPending_ = false;
    bool introRunning_ = false;
};
