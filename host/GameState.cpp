/*
 * Reads the game's scenes and popups into the JSON state report, and tells whether the game is
 * waiting on its server. The registered provider first writes the fields shared by all scenes,
 * then uses the current scene id to add that scene's own. Layers and popups are found by tag and
 * checked with dynamic_cast, so one that is absent or of another type gives a null or a left-out
 * field. Both entry points ask UiManager::hasInstance() first and report nothing, or no waiting,
 * until the manager exists.
 */
#include "host/GameState.h"

#include <cmath>
#include <string>

#include "Classes/GamePlay.h"
#include "Classes/Loading.h"
#include "Classes/MainScene.h"
#include "Classes/PickScnene.h"
#include "Classes/SignLayer.h"
#include "Classes/StageClearLayer.h"
#include "Classes/UiManager.h"
#include "Classes/net/netWork.h"
#include "Classes/tip.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/Menu.h"
#include "engine/render/Scale9Sprite.h"
#include "host/StateReport.h"

namespace lwhost {

namespace {

// Design units to a tenth: enough to aim at, short on the line.
double tenth(float v) {
    // 12.34 becomes 12.3 and 12.36 becomes 12.4. Working in double gives the double closest to the
    // tenth, without the extra digits a widened float would show.
    return std::round(static_cast<double>(v) * 10.0) / 10.0;
}

// The centre of a node in world (design) coordinates.
lw::Vec2 worldCentre(const lw::Node& node) {
    // Half the content size is the centre in the node's own space; the conversion then applies the
    // node's transform and those of its parents.
    const lw::Size& s = node.getContentSize();
    return node.convertToWorldSpace(lw::Vec2(s.width / 2, s.height / 2));
}

// A node counts as hidden when it or any ancestor is hidden. A null node gives true, so callers
// test the pointer first.
bool shownOnScreen(const lw::Node* node) {
    for (; node; node = node->getParent())
        if (!node->isVisible()) return false;
    return true;
}

// The text of a scroll toast: the label inside its background, or "".
std::string toastText(lw::Node* holder) {
    // The holder may be a scene or a layer, whichever the toast was added to. The first label
    // among the background's children supplies the text.
    if (!holder) return {};
    auto* background = dynamic_cast<lw::Scale9Sprite*>(holder->getChildByTag(TAG_SCROLL_TIP));
    if (!background) return {};
    for (lw::Node* child : background->getChildren())
        if (auto* label = dynamic_cast<lw::Label*>(child)) return label->getString();
    return {};
}

template <class L>
L* layerOf(lw::Node* scene, int tag) {
    return scene ? dynamic_cast<L*>(scene->getChildByTag(tag)) : nullptr;
}

void describeDialog(UiManager& ui, JsonObject& o) {
    // The iterator is compared with end() from a separate call, so this relies on SceneMap()
    // returning a reference to one and the same map.
    auto it = ui.SceneMap().find(SCENE_TIP);
    auto* dialog = it == ui.SceneMap().end() ? nullptr : dynamic_cast<tip*>(it->second);
    if (!dialog) {
        o.setNull("dialog");
        return;
    }
    JsonObject d;
    d.set("title", dialog->Title());
    std::vector<std::string> lines;
    // The second bound keeps the index within tip::kLines even if the dialog reports more visible
    // lines.
    for (int i = 0; i < dialog->VisibleLines() && i < tip::kLines; ++i)
        lines.push_back(dialog->Line(i));
    d.set("lines", lines);
    d.set("buttonSet", dialog->ButtonSet());
    std::vector<JsonObject> buttons;
    auto addButton = [&](lw::MenuItemImage* button, const std::string& caption, bool visible,
                         const char* side) {
        // The dialog's own visibility flag and the node chain must both agree before a button is
        // listed, so each entry is one that can be seen.
        if (!button || !visible || !shownOnScreen(button)) return;
        lw::Vec2 c = worldCentre(*button);
        buttons.push_back(JsonObject()
                              .set("caption", caption)
                              .set("side", side)
                              .set("x", tenth(c.x))
                              .set("y", tenth(c.y)));
    };
    addButton(dialog->RightButton(), dialog->RightCaption(), dialog->RightVisible(), "right");
    addButton(dialog->LeftButton(), dialog->LeftCaption(), dialog->LeftVisible(), "left");
    d.set("buttons", buttons);
    o.set("dialog", d);
}

// The level-complete popup on the scene, with its Next button, or null.
void describeStageClear(lw::Node* scene, JsonObject& o) {
    auto* popup =
        scene ? dynamic_cast<StageClearLayer*>(scene->getChildByTag(TAG_STAGE_CLEAR)) : nullptr;
    if (!popup) {
        o.setNull("stage_clear");
        return;
    }
    JsonObject p;
    // A popup without a usable button still yields an object, with "next" set to null. That
    // differs from "stage_clear" being null, which means there is no popup.
    if (lw::MenuItemImage* next = popup->NextButton(); next && shownOnScreen(next)) {
        lw::Vec2 c = worldCentre(*next);
        p.set("next", JsonObject().set("x", tenth(c.x)).set("y", tenth(c.y)));
    } else {
        p.setNull("next");
    }
    o.set("stage_clear", p);
}

// The menu items that a tap would press: shown, enabled, in an enabled menu, centred inside
// the visible area; in scene-graph order, at most 40.
void collectButtons(lw::Node* node, const lw::Rect& visible, std::vector<JsonObject>& out) {
    // Returning at a hidden node drops its whole subtree, so no walk up the parents is needed.
    // Each call adds at most one entry and the size is tested on entry, so the list stops at 40.
    if (!node || !node->isVisible() || out.size() >= 40) return;
    if (auto* item = dynamic_cast<lw::MenuItem*>(node)) {
        // An item whose parent is not a Menu is judged by its own enabled flag alone.
        auto* menu = dynamic_cast<lw::Menu*>(item->getParent());
        if (item->isEnabled() && (!menu || menu->isEnabled())) {
            lw::Vec2 c = worldCentre(*item);
            // The centre decides: with a visible area from x 0 to 870, a button centred at 880 is
            // left out even if part of it shows.
            if (visible.containsPoint(c))
                out.push_back(JsonObject().set("x", tenth(c.x)).set("y", tenth(c.y)));
        }
    }
    // Children are searched even when the item itself was not listed.
    for (lw::Node* child : node->getChildren()) collectButtons(child, visible, out);
}

void describeButtons(JsonObject& o) {
    std::vector<JsonObject> buttons;
    lw::Director* director = lw::Director::getInstance();
    const lw::Vec2 origin = director->getVisibleOrigin();
    const lw::Size size = director->getVisibleSize();
    // Without a running scene the walk returns at once and "buttons" is an empty list.
    collectButtons(director->getRunningScene(),
                   lw::Rect(origin.x, origin.y, size.width, size.height), buttons);
    o.set("buttons", buttons);
}

// The daily sign-in popup on the home layer: null, or today's slot and the centre of its Claim
// button (null while it is disabled).
void describeSign(UiManager& ui, JsonObject& o) {
    auto* home = layerOf<MainScene>(ui.MainSceneScene(), TAG_MAIN_LAYER);
    // The popup is looked up on the home layer, not on the scene, so a missing home layer also
    // reports "sign" as null.
    auto* popup = home ? dynamic_cast<SignLayer*>(home->getChildByTag(TAG_SIGN)) : nullptr;
    if (!popup) {
        o.setNull("sign");
        return;
    }
    JsonObject p;
    p.set("today", popup->Today());
    lw::MenuItemImage* claim = popup->ClaimButton();
    if (claim && claim->isEnabled() && shownOnScreen(claim)) {
        lw::Vec2 c = worldCentre(*claim);
        p.set("claim", JsonObject().set("x", tenth(c.x)).set("y", tenth(c.y)));
    } else {
        p.setNull("claim");
    }
    o.set("sign", p);
}

void describePlay(GamePlay& play, JsonObject& o) {
    o.set("words_left", play.wordsLeft);
    o.set("found_bonus", play.foundBonusWords);
    std::vector<JsonObject> wheel;
    for (size_t i = 0; i < play.wheelLabels.size(); ++i) {
        lw::LabelAtlas* label = play.wheelLabels[i].first;
        // Empty slots are skipped, so positions in "wheel" need not match indexes in wheelLabels.
        if (!label) continue;
        lw::Vec2 c = play.LetterCentre(label);
        wheel.push_back(JsonObject()
                            .set("letter", label->getString())
                            .set("x", tenth(c.x))
                            .set("y", tenth(c.y)));
    }
    o.set("wheel", wheel);
    o.set("playing", play.CurLevel());
}

void describePick(PickScnene& pick, JsonObject& o) {
    JsonObject p;
    p.set("pages", pick.PageCount()).set("player_page", pick.PlayerPage());
    // Without a table the page and offset fields are left out, while the page counts are still
    // reported.
    if (lw::TableView* table = pick.PageTable()) {
        const float wh = lw::Director::getInstance()->getWinSize().height;
        // The offset is rounded to the nearest page: with a window height of 1430, -2860 gives
        // page 2, and -2000 in mid-scroll is 1.4 pages and gives 1. A zero height gives page 0 and
        // avoids the division.
        const float y = table->getContentOffset().y;
        // Page 0 is at the bottom: an offset of -k window heights shows page k.
        p.set("page", wh > 0 ? static_cast<int>(std::lround(-y / wh)) : 0);
        p.set("offset", tenth(y));
        p.set("min_offset", tenth(table->minContainerOffset().y));
        p.set("max_offset", tenth(table->maxContainerOffset().y));
    }
    o.set("pick", p);
}

}  // namespace

void addGameStateProvider() {
    StateReport::instance().addTopLevelProvider("game", [](JsonObject& o) {
        if (!UiManager::hasInstance()) return;
        UiManager* ui = UiManager::getInstance();
        const ScenceId current = ui->CurentScene();
        o.set("scene", static_cast<int>(current));
        o.set("tip", ui->ShownTipType());
        o.set("spinner", ui->SceneMap().count(SCENE_WAITING) > 0);
        o.set("connected", netWork::getInstance()->getConnected());
        o.set("money", ui->PlayerMoney());
        o.set("level", ui->PlayerLevel());
        o.set("score", ui->PlayerScore());
        o.set("stage", ui->CurStage());
        o.set("event", ui->IsActive());
        o.set("loggedIn", ui->IsLogIn());
        o.set("dataLoaded", ui->DataLoadingOver());
        describeDialog(*ui, o);
        describeButtons(o);

        lw::Node* scene = ui->GetCurentScence();
        std::string toast = toastText(scene);
        switch (current) {
            case SCENE_LOADING:
                // While the layer is not there, "loading" is left out and not set to null.
                if (auto* loading = layerOf<Loading>(scene, TAG_LOADING_LAYER))
                    o.set("loading", JsonObject()
                                         .set("percent", tenth(loading->Percent()))
                                         .set("finished", loading->Finished()));
                break;
            case SCENE_GAME:
                // The board comes from the manager's play scene, while the level-complete popup is
                // looked up on the current scene.
                if (auto* play = layerOf<GamePlay>(ui->GamePlayScene(), TAG_GAMEPLAY_LAYER))
                    describePlay(*play, o);
                describeStageClear(scene, o);
                break;
            case SCENE_PICK:
                if (auto* pick = layerOf<PickScnene>(ui->PickScene(), TAG_PICK_LAYER)) {
                    describePick(*pick, o);
                    // The level select may hold the toast on its own layer, so that is tried when
                    // the scene itself has none.
                    if (toast.empty()) toast = toastText(pick);
                }
                break;
            case SCENE_MAIN:
                describeSign(*ui, o);
                break;
            default:
                break;
        }
        // Written after the switch because the level select case may still fill in the text.
        o.set("toast", toast);
    });
}

bool gameWaitsOnNetwork() {
    if (!UiManager::hasInstance()) return false;
    UiManager* ui = UiManager::getInstance();
    // Either sign is enough: a spinner already in the scene map, or a loading effect asked for but
    // not yet shown.
    if (ui->SceneMap().count(SCENE_WAITING) || ui->PendingLoadingEffect()) return true;
    netWork* net = netWork::getInstance();
    // Started and not yet up: a connect is in progress.
    return net->isRunning() && !net->getConnected();
}

}  // namespace lwhost
