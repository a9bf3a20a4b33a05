// The coin-change replies (id 7): the server's totals replace the local ones, then the
// follow-up of the pending SendAttrStatus runs.

#include "GameLookup.h"
#include "GamePlay.h"
#include "MainScene.h"
#include "UiManager.h"
#include "addressbook.pb.h"
#include "engine/core/Scene.h"
#include "engine/services/UserDefault.h"
#include "net/Request.h"
#include "net/msgReader.h"

namespace {

constexpr int kStageClearZ = 5;

lw::Node* pickLayer() {
    lw::Scene* scene = UiManager::getInstance()->PickScene();
    return scene ? scene->getChildByTag(TAG_PICK_LAYER) : nullptr;
}

/// The play scene's coin box takes the player's total, unless special-letter coins are still
/// landing: they count it up themselves and hand over to the total with the last one.
void refreshPlayCoins(GamePlay* play) {
    if (play && !play->IsPlaySpecilEffect()) play->UpdateMoney(0);
}

}  // namespace

void MainScene::HandleAttrChangeRet(msg::msgReader* reader, int bodyLength) {
    UiManager* ui = UiManager::getInstance();
    ui->TakeReplyStatus();
    // A frame without a body (body length 0, or no reader) only takes the spinner away.
    tutorial::GC_CHANGE_RET reply;
    if (!readReply(reader, bodyLength, reply)) {
        ui->RemoveLoadingEffect();
        return;
    }

    if (reply.result() != 0) {
        // Nothing was credited: owed coins wait for the next login, the jar stays claimable.
        if (ui->IsVictory() == ATTR_SHOP) ui->OwedCoinsRefused();
        if (ui->IsVictory() == ATTR_HIDDEN_REWARD) ui->JarClaimAnswered(false);
        // Totals and the pending status stay; the account data's next load returns home.
        if (lw::Node* scene = ui->GetCurentScence()) {
            ui->ShowTip(scene, TIP_NET_ERROR, -1, "", false);
            ui->IsGotoMainScene(true);
        }
        ui->RemoveLoadingEffect();
        return;
    }

    // 1. - 2. The server's totals replace the local ones.
    const int oldMoney = ui->PlayerMoney();
    const int oldScore = ui->PlayerScore();
    const int oldLevel = ui->PlayerLevel();
    ui->PlayerLevel(reply.level());
    ui->PlayerMoney(reply.money());
    ui->PlayerScore(reply.score());
    ui->ServerVision(reply.serverversion());

    GamePlay* play = playLayer();
    // Confirmations hold wherever the player is: the victory's bonus words have earned their
    // score, the shop's coins are credited, the claimed jar is paid.
    if (ui->IsVictory() == ATTR_VICTORY && play) play->RecordVictoryBonus();
    if (ui->IsVictory() == ATTR_SHOP) ui->OwedCoinsConfirmed();
    if (ui->IsVictory() == ATTR_HIDDEN_REWARD) ui->JarClaimAnswered(true);

    // 3. On the home scene only the totals change. The one coin change sent from here is the
    // purchase re-credit: once the server has taken it, the purchase is credited and must not
    // be sent again at a later login.
    if (ui->CurentScene() == SCENE_MAIN) {
        refreshPlayCoins(play);
        ui->RemoveLoadingEffect();
        return;
    }

    // 4. The follow-up of the pending status.
    switch (ui->IsVictory()) {
        case ATTR_VICTORY:
            if (play) victoryFollowUp(play, oldMoney, oldScore, oldLevel);
            break;
        case ATTR_SPECIAL_WORD:
            // The play scene's coin flight counts its label up by itself.
            ui->IsVictory(ATTR_VICTORY);
            break;
        case ATTR_HIDDEN_REWARD:
            if (play) {
                play->UpdateMoney(0);
                if (lw::Node* jar = play->getChildByTag(TAG_HIDDEN_REWARD)) {
                    if (Links().jarClaimed) Links().jarClaimed(jar);
                }
            }
            ui->IsVictory(ATTR_VICTORY);
            break;
        case ATTR_SHOP:
            if (play) {
                play->UpdateMoney(0);
                if (lw::Node* shop = play->getChildByTag(TAG_SHOP)) {
                    if (Links().shopCoinsFly) Links().shopCoinsFly(shop);
                }
            }
            if (lw::Node* pick = pickLayer()) {
                if (lw::Node* shop = pick->getChildByTag(TAG_SHOP)) {
                    if (Links().shopCoinsFly) Links().shopCoinsFly(shop);
                }
            }
            ui->IsVictory(ATTR_VICTORY);
            break;
        default:  // ATTR_HINT and anything else
            ui->IsVictory(ATTR_VICTORY);
            break;
    }
    // Whatever the change was for, the play scene's coin box shows the new total.
    refreshPlayCoins(play);

    // 5.
    ui->RemoveLoadingEffect();
}

void MainScene::victoryFollowUp(GamePlay* play, int oldMoney, int oldScore, int oldLevel) {
    UiManager* ui = UiManager::getInstance();
    if (play->SpecialWordIsEmpty()) {
        if (play->IsPlayEffect() || play->IsPlaySpecilEffect()) {
            // The play scene opens the popup when its effects end.
            play->ShowNext(true);
            play->OldScore(oldScore);
            play->OldMoney(oldMoney);
        } else {
            openStageClear(oldMoney, oldScore);
        }
    } else {
        // The last landing coin opens the popup.
        play->OldScore(oldScore);
        play->ShowNext(true);
    }

    if (ui->IsActive()) {
        // The event level is paid: a restart must not find its board complete and pay it again.
        ui->ClearActiveGamePlayRightWord();
        lw::UserDefault::getInstance()->setIntegerForKey("activehintindex", 0);
        lw::UserDefault::getInstance()->setIntegerForKey("activehintnum", 0);
    }
    if (ui->PlayerLevel() > oldLevel) {
        // The reply raised the player's level: the next level's progress starts afresh.
        ui->ClearGamePlayRightWord();
        lw::UserDefault::getInstance()->setIntegerForKey("hintindex", 0);
        lw::UserDefault::getInstance()->setIntegerForKey("hintnum", 0);
    }
}

void MainScene::openStageClear(int oldMoney, int oldScore) {
    UiManager* ui = UiManager::getInstance();
    lw::Node* scene = ui->GetCurentScence();
    if (!scene || scene->getChildByTag(TAG_STAGE_CLEAR)) return;
    if (!Links().makeStageClear) return;
    lw::Node* popup = Links().makeStageClear(oldMoney, oldScore, ui->CurStage(), ui->IsActive());
    if (popup) scene->addChild(popup, kStageClearZ, TAG_STAGE_CLEAR);
}
