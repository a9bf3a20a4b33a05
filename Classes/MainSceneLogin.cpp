// The account road: login, role selection or creation, the account data, and the notices
// that follow it.

#include <climits>
#include <cstdint>

#include "GameLookup.h"
#include "GamePlay.h"
#include "MainScene.h"
#include "UiManager.h"
#include "addressbook.pb.h"
#include "engine/core/Scene.h"
#include "engine/services/UserDefault.h"
#include "net/Request.h"
#include "net/SyncTimer.h"
#include "net/msgReader.h"
#include "net/netWork.h"
#include "platform/JavaBridge.h"

namespace {

constexpr int kLoginSuccess = 1;
constexpr int kSignDays = 7;

float clockNow() {
    return QRTV::syncTimer.totalSeconds;
}

}  // namespace

int MainScene::LeadingNumber(const std::string& text) {
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

void MainScene::SendLogin() {
    UiManager* ui = UiManager::getInstance();
    ui->LastRegister(0);
    ui->ServerVision(0);
    const std::string saved = settings()->getStringForKey("UserId");
    if (saved.empty()) settings()->setIntegerForKey("PlayerId", 0);
    tutorial::CG_LOGIN request;
    request.set_account(saved.empty() ? std::string("0") : saved);
    sendRequest(request, 257);
}

void MainScene::HandleLoginRet(msg::msgReader* reader, int bodyLength) {
    tutorial::GC_LOGIN_RET reply;
    if (!readReply(reader, bodyLength, reply)) return;
    if (reply.result() != kLoginSuccess) return;  // the spinner's time-out follows
    UiManager* ui = UiManager::getInstance();

    // 1. - 2. Versions.
    ui->VersionCode(GetAppVersionCode());
    const std::vector<std::string> parts = UiManager::split(reply.appversion(), "|");
    auto part = [&parts](size_t i) { return i < parts.size() ? LeadingNumber(parts[i]) : 0; };
    const int serverApp = part(0);
    const int eventVersion = part(1);
    ui->ServerAppVersion(serverApp);
    ui->ActiveVersion(eventVersion);
    ui->AbGaps(part(2));
    const int orderExtra = part(3);

    // 3. A newer app exists: the update dialog follows the account data.
    if (serverApp > ui->VersionCode()) ui->ShowUpdateAPP(true);

    // 4. This app is older than the event: its progress starts again.
    if (ui->VersionCode() < eventVersion) {
        for (const char* key :
             {"curactivehistory", "activelevel", "activehintindex", "activehintnum"}) {
            settings()->setIntegerForKey(key, 0);
        }
        settings()->setStringForKey("activerightword", "");
        settings()->setBoolForKey("activealreadyfinish", false);
    }

    // 5. Rate bookkeeping, once per newer server app version.
    if (settings()->getIntegerForKey("appverison") < serverApp) {
        settings()->setBoolForKey("rateushinted", false);
        settings()->setBoolForKey("versionupdate", true);
        settings()->setIntegerForKey("appverison", serverApp);
        settings()->setIntegerForKey("ratenum", reply.ratenum());
    }

    // 6. Server-given texts and the event window.
    ui->FacebookInterId(reply.facebookidone());
    ui->AdmodBannerId(reply.admobidone());
    ui->AdmodInterId(reply.admobidtwo());
    ui->Rateaddr(reply.admobidthree());
    ui->PrivateAddr(reply.facebooklidthree());
    ui->StartTime(static_cast<long long>(reply.activestart()));
    ui->EndTime(static_cast<long long>(reply.activeend()));
    ui->LastSysTime(clockNow());

    // 7. Ad ids and order to the app side. The order is clamped to the int range.
    long long order = static_cast<long long>(reply.aborder()) * 1000 + orderExtra;
    if (order > INT_MAX) order = INT_MAX;
    if (order < INT_MIN) order = INT_MIN;
    AdmobBanner();
    FaceBookId();
    AdmobBannerInterstitial();
    SetAbOrder(static_cast<int>(order));

    // 8. The app side's ad thread, at most once per run.
    if (!ui->GetResAdThreadIsRunning() && !settings()->getBoolForKey("noabsshow")) {
        ui->SetResAdThreadIsRunning(true);
        SetAbThreadRun(1);
    }

    // 9. The account, the role id and the hint price.
    settings()->setStringForKey("UserId", reply.userid());
    settings()->setStringForKey("PlayerId", std::to_string(reply.rapidvalidatecode()));
    ui->TipCost(reply.validateresult());

    // 10.
    SendGenRoleMsg();
}

void MainScene::SendGenRoleMsg() {
    const int playerId = settings()->getIntegerForKey("PlayerId");
    if (playerId != 0) {
        tutorial::CG_SELECTROLE request;
        request.set_roleguid(static_cast<uint64_t>(static_cast<int64_t>(playerId)));
        sendRequest(request, 259);
    } else {
        tutorial::CG_CREATEROLE request;
        request.set_type(0);
        sendRequest(request, 261);
    }
}

void MainScene::HandleSelectResRet(msg::msgReader* reader, int bodyLength) {
    tutorial::GC_SELECTROLE_RET reply;
    if (!readReply(reader, bodyLength, reply)) return;
    roleReady(reply.result(), reply.playerguid(), reply.activetext(), reply.gotoscene());
}

void MainScene::HandleCreateResRet(msg::msgReader* reader, int bodyLength) {
    tutorial::GC_CREATEROLE_RET reply;
    if (!readReply(reader, bodyLength, reply)) return;
    roleReady(reply.result(), reply.playerguid(), reply.activetext(), reply.gotoscene());
}

void MainScene::roleReady(int result, uint64_t playerGuid, const std::string& text, int scene) {
    if (result != 0) return;  // the spinner's time-out follows
    const auto low = static_cast<uint32_t>(playerGuid & 0xffffffffu);
    settings()->setIntegerForKey("PlayerId", static_cast<int32_t>(low));
    activeText_ = text;
    if (!activeText_.empty()) {
        eventNotice_ = true;
        eventTarget_ = scene;
    }
    loadOver_ = 1;
}

void MainScene::SenGetRegisterMsg() {
    UiManager* ui = UiManager::getInstance();
    const float last = ui->LastRegister();
    const float now = clockNow();
    const bool noneSinceLogin = last >= 0.f && last < 0.001f;
    if (!noneSinceLogin && now - last > kRegisterWindow) {
        CheckActiveTip();
        return;
    }
    ui->LastRegister(now);
    tutorial::CG_GET_REGISTER request;
    request.set_serverversion(ui->ServerVision());
    sendRequest(request, 1);
}

void MainScene::RegisterDataCallBack(msg::msgReader* reader, int bodyLength) {
    UiManager* ui = UiManager::getInstance();
    tutorial::GC_RET_REGISTER reply;
    if (!readReply(reader, bodyLength, reply)) {
        finishAccountData();
        // Data loaded earlier still holds. Without any, the play button would do nothing and
        // no further request would go out: the player is offered a new connection instead.
        if (!ui->DataLoadingOver()) {
            if (lw::Node* scene = ui->GetCurentScence()) {
                ui->ShowTip(scene, TIP_NET_ERROR, -1, "", false);
            }
        }
        return;
    }
    if (reply.result() != 0) {
        if (lw::Node* scene = ui->GetCurentScence()) {
            // The dialog removes the spinner when it shows.
            ui->ShowTip(scene, TIP_NET_ERROR, -1, "", false);
            ui->IsGotoMainScene(true);
        } else {
            finishAccountData();
        }
        return;
    }

    // 1. - 3. The totals.
    dayIndex_ = reply.registernum();
    ui->ServerVision(reply.serverversion());
    ui->PlayerLevel(reply.level());
    if (settings()->getBoolForKey("versionupdate")) {
        settings()->setBoolForKey("versionupdate", false);
        settings()->setIntegerForKey("beginlevel", reply.level());
    }
    ui->PlayerScore(reply.score());
    ui->PlayerMoney(reply.money());
    ui->DataLoadingOver(true);

    // 4. The sign-in popup: never at an installation's first account data, and only for a
    // day slot of the calendar.
    int popup = reply.popup();
    if (settings()->getIntegerForKey("FirstLogin") != 1) {
        settings()->setIntegerForKey("FirstLogin", 1);
        popup = 0;
    }
    if (dayIndex_ < 0 || dayIndex_ >= kSignDays) popup = 0;
    if (popup == 1) {
        popupSignLayer(dayIndex_);
    } else {
        CheckActiveTip();
    }

    // 5. On the play scene the level's victory is checked again.
    if (ui->CurentScene() == SCENE_GAME) {
        if (GamePlay* play = playLayer()) {
            play->IsVictory(false);
            play->checkVictory();
        }
    }

    // 6. Shop coins that the account does not show yet are credited again; coins that it
    // shows are settled.
    ui->ResolveOwedCoinsAtLogin();

    // 7.
    if (ui->ShowUpdateAPP()) {
        ui->ShowUpdateAPP(false);
        ui->ShowTip(ui->GetCurentScence(), TIP_NEW_VERSION, 16, "", false);
    }

    // 8.
    finishAccountData();
}

void MainScene::finishAccountData() {
    UiManager* ui = UiManager::getInstance();
    ui->RemoveLoadingEffect();
    if (ui->IsGotoMainScene()) {
        // The flag is still set while the home scene opens, so this opening does not arm the
        // road again.
        ui->OpenScence(SCENE_MAIN, -1, false);
        ui->IsGotoMainScene(false);
    }
}

void MainScene::CheckActiveTip() {
    if (settings()->getBoolForKey("activealreadyfinish")) return;
    UiManager* ui = UiManager::getInstance();
    if (eventNotice_) {
        if (ui->ActiveVersion() > ui->VersionCode()) return;  // the notice waits
        eventNotice_ = false;
        ui->ShowTip(ui->GetCurentScence(), TIP_EVENT, eventTarget_, activeText_, false);
    } else if (ui->IsLogIn()) {
        ui->IsLogIn(false);
        ui->ShowTip(ui->MainSceneScene(), TIP_MESSAGE, 4, "", false);
    }
}

void MainScene::popupSignLayer(int dayIndex) {
    if (getChildByTag(TAG_SIGN)) return;
    if (!Links().makeSign) return;
    if (lw::Node* popup = Links().makeSign(dayIndex)) addChild(popup, 6, TAG_SIGN);
}
