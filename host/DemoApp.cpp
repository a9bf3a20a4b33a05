/*
 * Builds a single scene from engine widgets and starts it. Launching sets up the view, design
 * resolution and resource path first, because buildScene takes its sizes from the director and
 * looks up its font through the file utilities. The button and key handlers add to one shared
 * counter object, and the state provider reads that same object each time it is called. A tap also
 * travels through the static bridge, so the app side has to be registered there to receive the
 * event.
 */
#include "host/DemoApp.h"

#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/GLView.h"
#include "engine/core/Layer.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/Menu.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/services/FileUtils.h"
#include "engine/services/Log.h"
#include "engine/services/StaticBridge.h"
#include "host/AppSide.h"
#include "host/StateReport.h"

namespace lwhost {
namespace {

// A texture of w x h pixels in one colour.
lw::Texture* solidTexture(int w, int h, const lw::Color3B& c) {
    lw::Image img;
    img.width = w;
    img.height = h;
    // Four bytes per pixel; a 400 x 140 button takes 224,000 bytes. Widening to size_t before
    // multiplying keeps large sizes out of int arithmetic.
    img.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        img.rgba[i] = c.r;
        img.rgba[i + 1] = c.g;
        img.rgba[i + 2] = c.b;
        img.rgba[i + 3] = 255;
    }
    return lw::Texture::createWithImage(std::move(img));
}

lw::Sprite* solidSprite(const lw::Size& size, const lw::Color3B& c) {
    return lw::Sprite::createWithTexture(
        solidTexture(static_cast<int>(size.width), static_cast<int>(size.height), c));
}

// Tries the game's own font first, then two common Linux system fonts. An empty result means none
// was found, and buildScene then leaves the title out.
std::string titleFont() {
    auto* files = lw::FileUtils::getInstance();
    if (files->isFileExist("fonts/MOSSWICK.otf")) return "fonts/MOSSWICK.otf";
    for (const char* f : {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                          "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
        if (files->isFileExist(f)) return f;
    }
    return {};
}

struct DemoCounters {
    int taps = 0;
    int backs = 0;
};

// The function-local static is created on first use and lasts until the program exits, so the
// handlers and the state provider can reach it without capturing anything.
DemoCounters& counters() {
    static DemoCounters c;
    return c;
}

lw::Scene* buildScene() {
    auto* scene = lw::Scene::create();
    auto* layer = lw::Layer::create();
    scene->addChild(layer, 0, 1);

    lw::Size win = lw::Director::getInstance()->getWinSize();
    lw::Sprite* background = solidSprite(win, kDemoBackground);
    // With the anchor in the corner, a window-sized sprite placed at (0, 0) covers the window
    // exactly.
    background->setAnchorPoint(lw::Vec2::ANCHOR_BOTTOM_LEFT);
    background->setPosition(0, 0);
    layer->addChild(background, -1, 10);

    std::string font = titleFont();
    if (!font.empty()) {
        lw::Label* title = lw::Label::createWithTTF("Lorwick", font, 96);
        title->setPosition(win.width / 2, win.height * 0.72f);
        layer->addChild(title, 1, 11);
    }

    // The button: idle and tapped pictures swap on each tap; a lighter one shows while pressed.
    lw::Texture* idle = solidTexture(static_cast<int>(kDemoButtonSize.width),
                                     static_cast<int>(kDemoButtonSize.height), kDemoButtonIdle);
    lw::Texture* tapped = solidTexture(static_cast<int>(kDemoButtonSize.width),
                                       static_cast<int>(kDemoButtonSize.height), kDemoButtonTapped);
    // The callback below keeps raw pointers to both textures, while a sprite uses only one of them
    // at a time. These references keep the other one alive between swaps.
    idle->retain();
    tapped->retain();
    lw::MenuItemSprite* button =
        lw::MenuItemSprite::create(lw::Sprite::createWithTexture(idle),
                                   solidSprite(kDemoButtonSize, kDemoButtonPressed), nullptr);
    button->setCallback([button, idle, tapped](lw::Ref*) {
        // Counting before choosing makes odd taps show the tapped picture: tap 1 gives tapped, tap
        // 2 gives idle. The same number goes out as text, since the bridge signature takes three
        // strings.
        int taps = ++counters().taps;
        button->setNormalImage(lw::Sprite::createWithTexture(taps % 2 ? tapped : idle));
        // Reported like the game's buttons, through the app side.
        lw::StaticBridge::getInstance()->callVoid(
            std::string(kAppHandlerClass), "googleAnalyticsEvent",
            "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
            {std::string("Demo"), std::string("tap"), std::to_string(taps)});
    });
    // At (435, 600) with a size of 400 x 140, the button spans x 235 to 635 and y 530 to 670,
    // which is the area a script can tap.
    button->setPosition(kDemoButtonCentre);
    lw::Menu* menu = lw::Menu::createWithItem(button);
    layer->addChild(menu, 1, 12);

    auto* keys = lw::EventListenerKeyboard::create();
    keys->onKeyReleased = [](lw::EventKeyboard::KeyCode code, lw::Event*) {
        if (code == lw::EventKeyboard::KeyCode::KEY_BACK) ++counters().backs;
    };
    lw::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
        keys, layer);
    return scene;
}

}  // namespace

void DemoApp::initGLContextAttrs() {
    lw::GLView::setGLContextAttrs(lw::GLContextAttrs{});
}

bool DemoApp::applicationDidFinishLaunching() {
    auto* director = lw::Director::getInstance();
    lw::GLView* view = director->getOpenGLView();
    // A view already given to the director is kept; one is created only when there is none.
    if (!view) {
        view = lw::GLView::create("Lorwick");
        director->setOpenGLView(view);
    }
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0f / 60);
    // Has to come before buildScene, which sizes the background and places the title from the
    // director's window size. NO_BORDER fills the window and may crop the design area at two
    // edges.
    view->setDesignResolutionSize(870, 1430, lw::ResolutionPolicy::NO_BORDER);
    lw::FileUtils::getInstance()->addSearchPath("res");
    StateReport::instance().addProvider("demo", [](JsonObject& o) {
        o.set("taps", counters().taps).set("backs", counters().backs);
    });
    director->runWithScene(buildScene());
    return true;
}

// Only the animation stops; the scene and counters are left alone, so startAnimation can carry on
// from the same state.
void DemoApp::applicationDidEnterBackground() {
    lw::Director::getInstance()->stopAnimation();
}

void DemoApp::applicationWillEnterForeground() {
    lw::Director::getInstance()->startAnimation();
}

}  // namespace lwhost
