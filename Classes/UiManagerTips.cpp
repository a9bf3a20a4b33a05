// UiManager: the dialog queue, the scroll toasts and the waiting spinner.

#include "AssetNames.h"
#include "MainScene.h"
#include "UiManager.h"
#include "csvreader/CsvReader.h"
#include "engine/core/ActionEase.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/services/UserDefault.h"
#include "loadingEffect.h"
#include "net/netWork.h"
#include "tip.h"

namespace {

// Queues dialogs, shows them one at a time, and puts up toasts and the waiting spinner. ShowTip
// only files a request in tipQueue_, which holds one per kind; UpdateShowTip offers the first
// entry to doShowTip, and a refused request stays for a later call. The dialog and the spinner on
// screen are recorded in sceneMap_, which keeps a second one from being added, while shownTipType_
// and shownTipParam_ let ShowTip turn away repeats. Toasts bypass the queue.
constexpr float kToastFontSize = 38.f;
constexpr const char* kToastFrame = "Common/ti_shi_tiao.png";
constexpr float kToastSeconds = 2.5f;
constexpr float kToastRise = 180.f;

/// The body column of "tip/tipConfig" for the player's language.
const char* bodyColumn() {
    // The name returned is used as a key into the row, so it has to match a heading in the table's
    // first line.
    return lw::UserDefault::getInstance()->getIntegerForKey("Language") == 0 ? "english"
                                                                             : "chinese";
}

// These kinds show the text passed by the caller, so doShowTip skips the table lookup for them;
// their param goes to GotoScene and is not a row.
bool isMarkupKind(TipType kind) {
    return kind == TIP_EVENT || kind == TIP_EVENT_ONE_BUTTON || kind == TIP_SHARE;
}

}  // namespace

// Files a request and shows nothing itself; the node is not used. A request that does not fit the
// current scene is dropped, not postponed, and the caller gets no sign of it.
void UiManager::ShowTip(lw::Node*, TipType kind, int param, std::string text, bool force) {
    if (kind == TIP_NET_ERROR) {
        // The kicked-off form says more than the plain connection-lost form, and both come
        // together when the server kicks: its close raises the plain one in the same frames.
        // So the kicked form replaces a plain one, queued or on screen, and a plain request
        // never replaces the kicked form.
        const bool kicked = param == kKickedTipRow;
        const bool kickedShown = shownTipType_ == TIP_NET_ERROR && shownTipParam_ == kKickedTipRow;
        auto queued = tipQueue_.find(TIP_NET_ERROR);
        const bool kickedQueued =
            queued != tipQueue_.end() && queued->second->param == kKickedTipRow;
        if (kickedShown || (!kicked && kickedQueued)) return;
        if (shownTipType_ == TIP_NET_ERROR) {
            if (!kicked) return;
            // The plain form has to go now: while a dialog is registered under SCENE_TIP,
            // doShowTip refuses the next one.
            RemoveTip();
        }
    } else if (kind == shownTipType_) {
        return;
    }
    switch (kind) {
        case TIP_NET_ERROR:
            // A connection error throws away all waiting requests, including an earlier one of its
            // own kind, so its param is the one that gets queued below.
            ClearShowTip();
            break;
        case TIP_NEW_VERSION:
        case TIP_HOT_UPDATE:
        case TIP_HOT_UPDATE_RETRY:
            if (curScene_ != SCENE_MAIN) return;
            break;
        case TIP_EVENT:
            if (curScene_ != SCENE_MAIN && !force) return;
            break;
        case TIP_EVENT_ONE_BUTTON:
            // This kind depends on force alone, whatever the scene; TIP_EVENT needs force only
            // outside the main scene.
            if (!force) return;
            break;
        case TIP_FEEDBACK:
            if (curScene_ != SCENE_GAME) return;
            break;
        default:
            break;
    }
    // The first request of a kind wins; the param and text of later ones are dropped while it
    // waits.
    if (tipQueue_.count(kind)) return;
    // The queue owns this object through a raw pointer. UpdateShowTip deletes it once shown,
    // ClearShowTip if it is discarded.
    auto* request = new TipParam();
    request->param = param;
    request->text = std::move(text);
    tipQueue_[kind] = request;
}

bool UiManager::isCurExist(TipType kind) const {
    return tipQueue_.count(kind) != 0;
}

void UiManager::ClearShowTip() {
    // Clearing the map alone would leak the requests, since it holds plain pointers.
    for (auto& entry : tipQueue_) delete entry.second;
    tipQueue_.clear();
}

// Shows at most one request per call. A first entry that doShowTip refuses holds back those behind
// it until it is accepted or cleared.
void UiManager::UpdateShowTip() {
    if (tipQueue_.empty() || curScene_ == SCENE_NONE || curScene_ == SCENE_LOADING) return;
    auto first = tipQueue_.begin();
    const int kind = first->first;
    TipParam* request = first->second;
    const int param = request->param;
    if (doShowTip(GetCurentScence(), static_cast<TipType>(kind), param, request->text)) {
        shownTipType_ = kind;
        // Keeps the param as it was queued: a connection request with -1 stays -1 here, although
        // doShowTip displays row 2 for it.
        shownTipParam_ = param;
        // doShowTip may have changed the queue (a connection dialog clears nothing here, but
        // look the entry up again rather than trust the iterator).
        auto it = tipQueue_.find(kind);
        if (it != tipQueue_.end()) {
            delete it->second;
            tipQueue_.erase(it);
        }
    }
}

// False means nothing was built and the request can be offered again; true means the dialog is
// attached and registered.
bool UiManager::doShowTip(lw::Node* scene, TipType kind, int param, std::string text) {
    if (sceneMap_.count(SCENE_TIP) || !scene) return false;

    // Tells whether the main layer exists and reports UpdateIsOver. With no main scene, or another
    // type under that tag, the answer is no and the kinds below keep waiting.
    auto homeOpened = [this]() {
        auto* home = mainSceneScene_
                         ? dynamic_cast<MainScene*>(mainSceneScene_->getChildByTag(TAG_MAIN_LAYER))
                         : nullptr;
        return home && home->UpdateIsOver();
    };

    // Refusals come before the dialog is made, so nothing is built that is not shown.
    switch (kind) {
        case TIP_NET_ERROR:
            if (curScene_ == SCENE_LOADING || curScene_ == SCENE_NONE) return false;
            break;
        case TIP_MESSAGE:
        case TIP_QUIT_CONFIRM:
        case TIP_RATE_US:
        case TIP_EVENT:
        case TIP_EVENT_ONE_BUTTON:
            if (!homeOpened()) return false;
            break;
        default:
            break;
    }

    tip* dialog = tip::create();
    if (!dialog) return false;

    switch (kind) {
        case TIP_NET_ERROR:
            // The connection is closed as soon as the dialog is made, before the player presses
            // anything.
            netWork::getInstance()->disconnect();
            if (param == -1) {
                // The table lookup further down skips -1, so it is replaced by a real row here to
                // give the dialog its title and body.
                param = 2;
                RemoveLoadingEffect();
                dialog->SetBtnCallBack(BTN_NET_RETRY);
            } else if (param == 8) {
                RemoveLoadingEffect();
                dialog->SetBtnCallBack(BTN_RELOGIN);
            } else {
                // Other rows leave the waiting spinner as it is; only the two cases above remove
                // it.
                dialog->SetBtnCallBack(BTN_NET_RETRY);
            }
            break;
        case TIP_NEW_VERSION:
            dialog->SetBtnCallBack(BTN_UPDATE);
            break;
        case TIP_HOT_UPDATE:
            dialog->SetBtnCallBack(BTN_HOT_DOWNLOAD);
            break;
        case TIP_HOT_UPDATE_RETRY:
            dialog->SetBtnCallBack(BTN_HOT_RETRY);
            break;
        case TIP_MESSAGE:
            dialog->SetBtnCallBack(BTN_OK);
            break;
        case TIP_QUIT_CONFIRM:
            dialog->SetBtnCallBack(BTN_QUIT);
            break;
        case TIP_RATE_US:
            dialog->SetBtnCallBack(BTN_RATE);
            break;
        case TIP_EVENT:
            dialog->SetBtnCallBack(BTN_EVENT_GOTO);
            dialog->SetActiveString(text);
            dialog->GotoScene(param);
            break;
        case TIP_EVENT_ONE_BUTTON:
            dialog->SetBtnCallBack(BTN_GOTO_ONE);
            dialog->SetOneBtnActiveString(text);
            dialog->GotoScene(param);
            break;
        case TIP_SHARE:
            dialog->SetBtnCallBack(BTN_SHARE);
            dialog->SetActiveString(text);
            dialog->GotoScene(param);
            break;
        case TIP_FEEDBACK:
            dialog->SetBtnCallBack(BTN_FEEDBACK);
            break;
        default:
            dialog->SetBtnCallBack(BTN_GOTO);
            break;
    }

    // Here -1 means that no table text is wanted. For the other kinds param is the row id in the
    // table.
    if (!isMarkupKind(kind) && param != -1) {
        CsvRow row = CsvReader::getInstance()->getCSVFileByName("tip/tipConfig")->getRowData(param);
        dialog->SetTitleString(row["title"].asString());
        dialog->SetNomalString(row[bodyColumn()].asString());
    }

    sceneMap_[SCENE_TIP] = dialog;
    scene->addChild(dialog, kZOrderTip);
    return true;
}

void UiManager::RemoveTip() {
    auto it = sceneMap_.find(SCENE_TIP);
    if (it == sceneMap_.end()) return;
    lw::Node* dialog = it->second;
    // The records are reset before the dialog is detached, so code run by its clean-up already
    // finds no dialog shown. The queue is untouched, and the next UpdateShowTip can go on with it.
    sceneMap_.erase(it);
    shownTipType_ = TIP_NONE;
    shownTipParam_ = -1;
    if (dialog) dialog->removeFromParentAndCleanup(true);
}

void UiManager::ShowScrollTipById(int row) {
    CsvRow fields = CsvReader::getInstance()->getCSVFileByName("tip/tipConfig")->getRowData(row);
    // The CSV reader splits at every comma and knows no quoting, so the table writes "#" where a
    // comma belongs: "Well done# go on" shows as "Well done, go on".
    ShowScrollTip(GetCurentScence(), stringReplace(fields[bodyColumn()].asString(), "#"));
}

void UiManager::ShowScrollTip(lw::Node* node, std::string text) {
    if (!node) return;
    // The tag keeps a node to one toast: a new one replaces the old at once instead of overlapping
    // it.
    node->removeChildByTag(TAG_SCROLL_TIP, true);

    lw::Label* label = lw::Label::createWithTTF(text, kFont, kToastFontSize);
    lw::Scale9Sprite* background = lw::Scale9Sprite::createWithSpriteFrameName(kToastFrame);
    background->setAnchorPoint(lw::Vec2(0.5f, 0.5f));
    background->setOpacity(255);
    const float frameHeight = background->getOriginalSize().height;
    // The bar is 40 wider than the text, 20 on each side: a label 300 wide gets a bar of 340. The
    // height stays that of the picture.
    background->setContentSize(lw::Size(label->getContentSize().width + 40.f, frameHeight));
    const lw::Size win = lw::Director::getInstance()->getWinSize();
    background->setPosition(win.width / 2, win.height / 2);
    const lw::Size box = background->getContentSize();
    label->setPosition(box.width / 2, box.height / 2);
    background->addChild(label);
    node->addChild(background, kZOrderScrollTip, TAG_SCROLL_TIP);

    // Rising and fading run together: 180 units in 2.5 seconds, or 72 a second.
    background->runAction(
        lw::Spawn::create(lw::MoveBy::create(kToastSeconds, lw::Vec2(0, kToastRise)),
                          lw::FadeOut::create(kToastSeconds)));
    // The label fades by itself over the same time, then removes the bar; being its child, the
    // label goes with it.
    label->runAction(lw::Sequence::create(
        lw::FadeOut::create(kToastSeconds),
        lw::CallFunc::create([this, background]() { removeThis(background); })));
}

void UiManager::removeThis(lw::Node* node) {
    if (node) node->removeFromParentAndCleanup(true);
}

void UiManager::ShowLoadingEffect() {
    if (curScene_ == SCENE_NONE || curScene_ == SCENE_LOADING) {
        // There is no scene to hang a spinner on yet, so the wish is only remembered.
        pendingLoadingEffect_ = true;
        return;
    }
    if (sceneMap_.count(SCENE_WAITING)) return;
    lw::Node* scene = GetCurentScence();
    if (!scene || scene->getChildByTag(TAG_WAITING)) return;
    loadingEffect* spinner = loadingEffect::create();
    if (!spinner) return;
    scene->addChild(spinner, kZOrderWaiting, TAG_WAITING);
    sceneMap_[SCENE_WAITING] = spinner;
}

void UiManager::RemoveLoadingEffect() {
    // Also cancels a spinner that was asked for during loading and has not appeared yet.
    pendingLoadingEffect_ = false;
    auto it = sceneMap_.find(SCENE_WAITING);
    if (it == sceneMap_.end()) return;
    lw::Node* spinner = it->second;
    sceneMap_.erase(it);
    if (spinner) spinner->removeFromParentAndCleanup(true);
}
