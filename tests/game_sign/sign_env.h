#pragma once
// The sign-in popup as the shipped game opens it: the home layer's default link, called by
// the account-data reply, adds it under TAG_SIGN.

#include <cmath>
#include <string>
#include <vector>

#include "SignLayer.h"
#include "engine/render/Label.h"
#include "engine/render/Menu.h"
#include "engine/render/Sprite.h"
#include "engine/services/SimpleAudio.h"
#include "tests/game_home/home_env.h"
#include "tip.h"

namespace home_test {

class SignTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        ASSERT_TRUE(lwtest::loadSheets({"sheets/SignLayer.sheet", "sheets/RewardLayer.sheet",
                                        "sheets/StageClearLayer.sheet", "sheets/GamePlay.sheet"}));
        MainScene::Links().makeSign = MainScene::DefaultLinks().makeSign;
    }

    SignLayer* popup() { return dynamic_cast<SignLayer*>(home()->getChildByTag(TAG_SIGN)); }

    /// At home with the account data asking for the calendar on slot `day`.
    void openedOn(int day, int money = 200, int version = 3) {
        startAtHome();
        store()->setIntegerForKey("FirstLogin", 1);
        deliver(2, dataReply(0, 4, 10, money, 1, day, version));
        ASSERT_NE(popup(), nullptr);
        ASSERT_EQ(popup()->Today(), day);
        takeSent();
    }

    static tutorial::GC_REGISTER_RET signReply(int result, int money, int days, int version) {
        tutorial::GC_REGISTER_RET r;
        r.set_result(result);
        r.set_money(money);
        r.set_registernum(days);
        r.set_serverversion(version);
        return r;
    }

    /// The texts of the labels directly on a node.
    static std::vector<std::string> labelsOn(lw::Node* node) {
        std::vector<std::string> out;
        for (lw::Node* child : node->getChildren()) {
            if (auto* label = dynamic_cast<lw::Label*>(child)) out.push_back(label->getString());
        }
        return out;
    }

    static int soundsOf(const std::string& path) {
        int n = 0;
        for (const auto& [id, effect] : lw::SimpleAudio::getInstance()->activeEffects()) {
            if (effect.path == path) ++n;
        }
        return n;
    }

    bool tipAsked(TipType kind) { return ui()->isCurExist(kind) || ui()->ShownTipType() == kind; }
};

}  // namespace home_test
