#include "host/GameState.h"

#include "Classes/UiManager.h"
#include "host/StateReport.h"

namespace lwhost {

void addGameStateProvider() {
    StateReport::instance().addProvider("game", [](JsonObject& o) {
        if (!UiManager::hasInstance()) return;
        UiManager* ui = UiManager::getInstance();
        o.set("scene", static_cast<int>(ui->CurentScene()));
        o.set("stage", ui->CurStage());
        o.set("event", ui->IsActive());
        o.set("level", ui->PlayerLevel());
        o.set("money", ui->PlayerMoney());
        o.set("score", ui->PlayerScore());
        o.set("loggedIn", ui->IsLogIn());
        o.set("dataLoaded", ui->DataLoadingOver());
    });
}

}  // namespace lwhost
