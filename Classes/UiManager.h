#pragma once
// The game's one application-wide manager: scene flow, overlays, the per-frame pump, the shared
// player state, the dialog queue and toasts, the found-word lists and the local word store.
//
// UiManager is a layer that is never shown. It is created on first use by getInstance() and
// lives until Destroy(). Every member runs on the engine thread, except split() and
// stringReplace(), which are pure.

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Layer.h"

struct sqlite3;

namespace lw {
class EventCustom;
class EventListener;
class Scene;
class TableView;
}  // namespace lw

namespace msg {
class msgReader;
}

/// Scenes and the two overlays tracked with them.
enum ScenceId : int {
    SCENE_NONE = 0,
    SCENE_MAIN = 1,     // home scene, layer MainScene at child tag 2
    SCENE_GAME = 2,     // play scene, layer GamePlay at child tag 1
    SCENE_PICK = 3,     // level select, layer PickScnene at child tag 3
    SCENE_LOADING = 4,  // loading scene, layer Loading at child tag 4
    SCENE_TIP = 5,      // the message dialog overlay
    SCENE_WAITING = 6,  // the waiting-spinner overlay
};

/// Dialog kinds: at most one queued per kind, served lowest first.
enum TipType : int {
    TIP_NONE = 0,
    TIP_NET_ERROR = 1,
    TIP_NEW_VERSION = 2,
    TIP_HOT_UPDATE = 3,
    TIP_HOT_UPDATE_RETRY = 4,
    TIP_MESSAGE = 5,
    TIP_EVENT = 6,
    TIP_EVENT_ONE_BUTTON = 7,
    TIP_QUIT_CONFIRM = 8,
    TIP_RATE_US = 9,
    TIP_SHARE = 10,
    TIP_FEEDBACK = 11,
};

/// What the pending coin change is for.
enum SendAttrStatus : int {
    ATTR_HINT = 0,
    ATTR_VICTORY = 1,
    ATTR_SPECIAL_WORD = 2,
    ATTR_HIDDEN_REWARD = 3,
    ATTR_SHOP = 4,
};

/// One queued dialog request.
struct TipParam {
    int param = -1;    // "tip/tipConfig" row, or the target ScenceId of the markup kinds
    std::string text;  // markup text of kinds 6, 7 and 10
};

/// Child tags on the current scene (and, for TAG_SHOP, on the layer that opened the shop).
enum UiTag : int {
    TAG_GAMEPLAY_LAYER = 1,
    TAG_MAIN_LAYER = 2,
    TAG_PICK_LAYER = 3,
    TAG_LOADING_LAYER = 4,
    TAG_WAITING = 7,
    TAG_PAUSED = 100,
    TAG_SCROLL_TIP = 101,
    TAG_SHOP = 101,
    TAG_STAGE_CLEAR = 102,
    TAG_HIDDEN_REWARD = 103,
    TAG_SIGN = 104,
    TAG_TUTORIAL = 105,
};

/// z-orders of the overlays on the current scene.
inline constexpr int kZOrderWaiting = 101;
inline constexpr int kZOrderScrollTip = 101;
inline constexpr int kZOrderTip = 1000;

/// The "tip/tipConfig" row of the connection dialog's kicked-off form ("ReEnter" / "Quit").
inline constexpr int kKickedTipRow = 8;

/// Name of the local word store in the writable path.
inline constexpr const char* kWordStoreFile = "fern84.db";
/// "tip/tipConfig" row of the notice that the player's progress cannot be saved.
inline constexpr int kTipRowSaveFailed = 23;

class UiManager : public lw::Layer {
public:
    /// The singleton, made (and initialised) on the first call.
    static UiManager* getInstance();
    /// True while the singleton exists (it does not create it).
    static bool hasInstance();

    ~UiManager() override;
    bool init() override;
    /// The catch-all touch listener's began handler: stamps the idle time.
    bool onTouchBegan(lw::Touch* touch, lw::Event* event) override;

    // ---- scene flow ----
    /// The only way to change scenes. `index` is the level for SCENE_GAME (-1: the default).
    void OpenScence(ScenceId id, int index, bool event);
    /// The switch itself (called by OpenScence).
    void GoToScene(lw::Scene* scene, ScenceId id);
    /// The node of the current scene, or null.
    lw::Node* GetCurentScence() const;
    ScenceId CurentScene() const { return curScene_; }
    /// Clamps a normal level number and stores it as CurStage.
    int CheckIndex(int index);
    /// Clamps an event level number and stores it as CurStage.
    int CheckActiveIndex(int index);
    /// Closes the dialog and removes the current scene's level-complete popup, toast and
    /// pause dialog.
    void removeTipLayer();
    /// The banner rule, applied at every switch.
    void ShowBanner(ScenceId id);
    /// Hides the banner for good once "noabsshow" is set.
    void UpdateAdsStatus();
    /// Removes `node`'s shop (child tag 101); false when there is none.
    bool RemoveShopLayer(lw::Node* node);
    /// The per-frame pump.
    void Update(float dt);
    void listenToBackground(lw::EventCustom* event);
    void listenToForeground(lw::EventCustom* event);
    void ConnectSucceed();
    void ConnectFailed();
    /// Listener of message id 8: the server dropped this player.
    void KickMeCallBack(msg::msgReader* reader, int bodyLength);
    /// Listener of message id 10: the account-bind reply.
    void BindAccountCallBack(msg::msgReader* reader, int bodyLength);
    void QuitGame();
    void Destroy();
    bool GetResAdThreadIsRunning() const { return adThreadRunning_; }
    void SetResAdThreadIsRunning(bool v) { adThreadRunning_ = v; }
    /// The overlay and scene nodes currently tracked (the current scene, SCENE_TIP,
    /// SCENE_WAITING).
    const std::map<ScenceId, lw::Node*>& SceneMap() const { return sceneMap_; }
    bool IsInBackground() const { return isInBackground_; }
    float LastTouchTime() const { return static_cast<float>(lastTouchTime_); }
    bool BannerShown() const { return bannerShown_; }

    // ---- dialog queue and toasts ----
    /// Queues a dialog request; `node` is not used (the dialog goes on the scene current when
    /// it shows).
    void ShowTip(lw::Node* node, TipType kind, int param, std::string text, bool force);
    /// True when `kind` is queued.
    bool isCurExist(TipType kind) const;
    void ClearShowTip();
    /// Shows the lowest queued dialog when it may show.
    void UpdateShowTip();
    /// Builds and shows one dialog on `scene`; false when it may not show now.
    bool doShowTip(lw::Node* scene, TipType kind, int param, std::string text);
    /// Closes the dialog on screen.
    void RemoveTip();
    int ShownTipType() const { return shownTipType_; }
    /// The param the dialog on screen was asked for with (-1 when none is up).
    int ShownTipParam() const { return shownTipParam_; }
    const std::map<int, TipParam*>& TipQueue() const { return tipQueue_; }
    /// A toast with the text of "tip/tipConfig" row `row` ("#" shown as ",").
    void ShowScrollTipById(int row);
    /// A toast showing `text` on `node` (child tag 101, z 101).
    void ShowScrollTip(lw::Node* node, std::string text);
    /// Removes a toast (its background node).
    void removeThis(lw::Node* node);

    // ---- waiting spinner ----
    void ShowLoadingEffect();
    void RemoveLoadingEffect();
    bool PendingLoadingEffect() const { return pendingLoadingEffect_; }

    // ---- level-button touch handling (the level select's page table) ----
    /// Receives the pressed button and its level number.
    using LevelButtonCallback = std::function<void(lw::Node*, int)>;
    /// Gives a level button its press, drag-off and lift handling.
    void AddTouchListener(lw::Node* button, LevelButtonCallback callback);
    /// Page index of the button's cell x 15 + its tag + 1.
    int getClickLevel(lw::Node* button) const;
    /// Recomputes TouchYCorrection for the button's page (unchanged when it is not visible).
    void getdiffvalue(lw::Node* button);
    lw::TableView* LevelTableView() const { return levelTableView_; }
    void LevelTableView(lw::TableView* table) { levelTableView_ = table; }
    bool IsButtonPressed() const { return isButtonPressed_; }
    bool IsButtonMoved() const { return isButtonMoved_; }
    int PressedLevel() const { return pressedLevel_; }
    lw::Node* PressedButton() const { return pressedButton_; }
    float TouchYCorrection() const { return touchYCorrection_; }

    // ---- found-word lists ----
    /// Appends the word and saves the list ("rightword").
    void PushSaveGamePlayRightWord(std::vector<std::string>::iterator word);
    /// Appends the word and saves the event list ("activerightword").
    void PushActiveSaveGamePlayRightWord(std::vector<std::string>::iterator word);
    void ClearGamePlayRightWord();
    void ClearActiveGamePlayRightWord();
    void SaveRightWordToDb();
    void SaveActiveRightWordToDb();
    std::vector<std::string> SaveGamePlayRightWord() const { return rightWords_; }
    std::vector<std::string> SaveActiveGamePlayRightWord() const { return activeRightWords_; }

    // ---- local word store ("fern84.db", table user_tble(uid, hindword)) ----
    void CreatDbTabel();
    /// Inserts a row; an existing uid keeps its old row.
    void AddPlayerData(int uid, std::string& words);
    /// The hindword of row uid, or "" when there is none.
    std::string queryDd(int uid);
    /// Rewrites the hindword of row uid (nothing when there is no such row).
    void update(int uid, std::string words);
    using lw::Layer::update;

    // ---- local saves that fail ----
    /// Failed operations of the word store since the start (each one is logged once a kind).
    int WordStoreFailures() const { return wordStoreFailures_; }
    /// Per frame: when the settings or the word store could not be saved, queues the message
    /// dialog that says so, once a run (again when the connection dialog dropped it unseen).
    void CheckLocalSaves();
    /// The save-failure notice has been on screen.
    bool SaveFailureTold() const { return saveFailureTold_; }

    // ---- text utilities ----
    /// Pieces of `text` between occurrences of `sep`; empty pieces stay; "" gives no piece.
    static std::vector<std::string> split(std::string text, std::string sep);
    /// `text` with every occurrence of `pattern` replaced by ",".
    static std::string stringReplace(std::string text, std::string pattern);

    // ---- coin-change request ----
    /// Sends CG_CHANGE_ATTR (id 6) with the deltas; set IsVictory first.
    void SendAttrMsg(int money, int score, int level);
    /// A coin-change reply arrived: the status its request went out with becomes the pending
    /// one (replies come in the order of the requests). No request on record: the pending
    /// status stays as set.
    void TakeReplyStatus();

    // ---- coins the server owes the player ----
    // Shop purchases and reward videos are kept in "buymoney" (the coins not yet confirmed)
    // and "buycurrentmoney" (the money before them) until a coin-change reply confirms them,
    // whether the shop is still open or not and across restarts.
    /// Adds `coins` to what is owed and sends it when the account allows.
    void OweCoins(int coins);
    /// Sends everything owed as one ATTR_SHOP change, unless a credit is on its way already or
    /// the account data has not loaded on a live connection.
    void SendOwedCoins();
    /// An ATTR_SHOP reply confirmed the credit on its way; what was owed meanwhile follows.
    void OwedCoinsConfirmed();
    /// An ATTR_SHOP reply refused the credit: it stays owed for the next login.
    void OwedCoinsRefused() { owedInFlight_ = 0; }
    /// The account data arrived: coins owed that the account does not show are sent again;
    /// coins that it shows are settled.
    void ResolveOwedCoinsAtLogin();
    int OwedCoinsInFlight() const { return owedInFlight_; }

    // ---- the jar claim waiting for its reply ----
    /// Records the claim of `jar` for `coins` at the present money.
    void JarClaimSent(int jar, int coins);
    /// The jar whose claim is waiting for its reply; 0 for none.
    int PendingJarClaim() const { return jarClaim_; }
    /// The claim's coins are in the account (a reply lost, the account data reloaded).
    bool JarClaimPaid() const;
    /// The claim's reply: the jar advances past the claimed one when `paid`, else it stays.
    void JarClaimAnswered(bool paid);

    // ---- shared player state ----
    int PlayerLevel() const { return playerLevel_; }
    void PlayerLevel(int v) { playerLevel_ = v; }
    int PlayerScore() const { return playerScore_; }
    void PlayerScore(int v) { playerScore_ = v; }
    int PlayerMoney() const { return playerMoney_; }
    void PlayerMoney(int v) { playerMoney_ = v; }
    int ServerVision() const { return serverVision_; }
    void ServerVision(int v) { serverVision_ = v; }
    int TipCost() const { return tipCost_; }
    void TipCost(int v) { tipCost_ = v; }
    int CurStage() const { return curStage_; }
    bool IsActive() const { return isActive_; }
    void IsActive(bool v) { isActive_ = v; }
    SendAttrStatus IsVictory() const { return isVictory_; }
    void IsVictory(SendAttrStatus v) { isVictory_ = v; }
    bool DataLoadingOver() const { return dataLoadingOver_; }
    void DataLoadingOver(bool v) { dataLoadingOver_ = v; }
    bool IsGotoMainScene() const { return isGotoMainScene_; }
    void IsGotoMainScene(bool v) { isGotoMainScene_ = v; }
    bool IsLogIn() const { return isLogIn_; }
    void IsLogIn(bool v) { isLogIn_ = v; }
    float LastRegister() const { return lastRegister_; }
    void LastRegister(float v) { lastRegister_ = v; }
    float LastRequestAppLovin() const { return lastRequestAppLovin_; }
    void LastRequestAppLovin(float v) { lastRequestAppLovin_ = v; }
    int AbGaps() const { return abGaps_; }
    void AbGaps(int v) { abGaps_ = v; }
    void IsSHowAb(bool v) { isShowAb_ = v; }
    bool IsPausedLayerOpened() const { return isPausedLayerOpened_; }
    void IsPausedLayerOpened(bool v) { isPausedLayerOpened_ = v; }
    bool ShowUpdateAPP() const { return showUpdateApp_; }
    void ShowUpdateAPP(bool v) { showUpdateApp_ = v; }
    void ServerAppVersion(int v) { serverAppVersion_ = v; }
    int ActiveVersion() const { return activeVersion_; }
    void ActiveVersion(int v) { activeVersion_ = v; }
    int VersionCode() const { return versionCode_; }
    void VersionCode(int v) { versionCode_ = v; }
    std::string Rateaddr() const { return rateAddr_; }
    void Rateaddr(std::string v) { rateAddr_ = std::move(v); }
    std::string PrivateAddr() const { return privateAddr_; }
    void PrivateAddr(std::string v) { privateAddr_ = std::move(v); }
    std::string FacebookInterId() const { return facebookInterId_; }
    void FacebookInterId(std::string v) { facebookInterId_ = std::move(v); }
    std::string AdmodBannerId() const { return admodBannerId_; }
    void AdmodBannerId(std::string v) { admodBannerId_ = std::move(v); }
    std::string AdmodInterId() const { return admodInterId_; }
    void AdmodInterId(std::string v) { admodInterId_ = std::move(v); }
    int SetJavaParamAbMob() const { return setJavaParamAbMob_; }
    void SetJavaParamAbMob(int v) { setJavaParamAbMob_ = v; }
    float LastSysTime() const { return lastSysTime_; }
    void LastSysTime(float v) { lastSysTime_ = v; }
    long long StartTime() const { return startTime_; }
    void StartTime(long long v) { startTime_ = v; }
    long long EndTime() const { return endTime_; }
    void EndTime(long long v) { endTime_ = v; }

    // ---- the retained scenes (the manager holds one reference to each) ----
    lw::Scene* GamePlayScene() const { return gamePlayScene_; }
    void GamePlayScene(lw::Scene* s) { gamePlayScene_ = s; }
    lw::Scene* MainSceneScene() const { return mainSceneScene_; }
    void MainSceneScene(lw::Scene* s) { mainSceneScene_ = s; }
    lw::Scene* PickScene() const { return pickScene_; }
    void PickScene(lw::Scene* s) { pickScene_ = s; }

protected:
    UiManager();

private:
    /// Full path of the word store.
    static std::string DbPath();
    bool OpenDb();
    void CloseDb();
    /// Counts a failed word-store operation and logs why, once for each kind of failure.
    void WordStoreFailed(const char* what, int rc);
    void LoadRightWords();
    void SetCurStage(int v) { curStage_ = v; }

    /// The correction of `button`'s page at the table's offset; false when the button is on
    /// neither visible page.
    bool pageCorrection(lw::Node* button, float& correction) const;

    static UiManager* instance_;

    // scene flow
    std::map<ScenceId, lw::Node*> sceneMap_;
    ScenceId curScene_ = SCENE_NONE;
    lw::Scene* gamePlayScene_ = nullptr;
    lw::Scene* mainSceneScene_ = nullptr;
    lw::Scene* pickScene_ = nullptr;
    sqlite3* DbHandle = nullptr;
    std::deque<SendAttrStatus> attrSent_;  // statuses of the coin changes awaiting replies
    int owedInFlight_ = 0;                 // owed coins sent and not yet answered
    int jarClaim_ = 0;
    int jarClaimBase_ = 0;
    int jarClaimCoins_ = 0;
    int wordStoreFailures_ = 0;
    std::string lastWordStoreError_;
    bool saveFailureQueued_ = false;
    bool saveFailureTold_ = false;
    /// Word store values whose last write did not reach the file (a store that cannot be
    /// written): they stay known for the session, and win over what the file holds.
    std::map<int, std::string> unsavedWords_;
    bool adThreadRunning_ = false;
    bool pendingLoadingEffect_ = false;
    bool bannerShown_ = false;
    double lastTouchTime_ = 0.0;  // game-clock seconds at full precision
    /// The app has come back; the idle time starts again once the clock has taken in the
    /// time spent in the background.
    bool restampIdle_ = false;
    bool isInBackground_ = false;
    lw::EventListener* touchListener_ = nullptr;
    lw::EventListener* backgroundListener_ = nullptr;
    lw::EventListener* foregroundListener_ = nullptr;

    // level buttons
    lw::TableView* levelTableView_ = nullptr;
    bool isButtonPressed_ = false;
    bool isButtonMoved_ = false;
    lw::Vec2 touchStartPos_;
    float touchYCorrection_ = 0.f;
    lw::Node* pressedButton_ = nullptr;
    int pressedLevel_ = -1;

    // dialog queue
    std::map<int, TipParam*> tipQueue_;
    int shownTipType_ = TIP_NONE;
    int shownTipParam_ = -1;  // the request's param of the dialog on screen

    // found-word lists
    std::vector<std::string> rightWords_;
    std::vector<std::string> activeRightWords_;

    // player and server state
    int playerLevel_ = 0;
    int playerScore_ = 0;
    int playerMoney_ = 0;
    int serverVision_ = 0;
    int tipCost_ = 25;
    int curStage_ = 0;
    bool isActive_ = false;
    SendAttrStatus isVictory_ = ATTR_VICTORY;
    bool dataLoadingOver_ = false;
    bool isGotoMainScene_ = false;
    bool isLogIn_ = false;
    float lastRegister_ = 0.f;
    float lastRequestAppLovin_ = 0.f;
    int abGaps_ = 0;
    bool isShowAb_ = false;
    bool isPausedLayerOpened_ = false;
    bool showUpdateApp_ = false;
    int serverAppVersion_ = 0;
    int activeVersion_ = 0;
    int versionCode_ = 0;
    std::string rateAddr_;
    std::string privateAddr_;
    std::string facebookInterId_;
    std::string admodBannerId_;
    std::string admodInterId_;
    int setJavaParamAbMob_ = 0;
    float lastSysTime_ = 0.f;
    long long startTime_ = 0;
    long long endTime_ = 0;
};
