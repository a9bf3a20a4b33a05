#include "host/DemoApp.h"

#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/GLView.h"
#include "engine/core/Layer.h"
#include "engine/core/Scene.h"
#include "engine/render/Font.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/services/FileUtils.h"
#include "engine/services/Log.h"
#include "host/StateReport.h"

namespace lwhost {
namespace {

// A solid box of its content size in its colour.
class Box : public lw::Node {
public:
    static Box* create(const lw::Size& size, const lw::Color3B& color) {
        auto* b = new Box();
        b->setContentSize(size);
        b->setColor(color);
        b->colour_ = color;
        b->autorelease();
        return b;
    }
    void paint(const lw::Color3B& c) {
        colour_ = c;
        setColor(c);
    }
    void draw(lw::Renderer& r, const lw::AffineTransform& world, uint8_t opacity) override {
        r.fillRect(lw::Rect(0, 0, getContentSize().width, getContentSize().height), world,
                   lw::Color4B(colour_), opacity);
    }

private:
    lw::Color3B colour_;
};

// A line of text drawn once into a texture.
class Text : public lw::Node {
public:
    static Text* create(const std::string& text, float size) {
        lw::TextStyle style;
        style.fontPath = findFont();
        style.size = size;
        lw::Image img;
        lw::TextMetrics m;
        std::string err;
        if (style.fontPath.empty() || !lw::renderText(text, style, img, m, &err) || img.empty()) {
            lw::log("demo: no title text (%s)", err.empty() ? "no font" : err.c_str());
            return nullptr;
        }
        auto* t = new Text();
        t->texture_ = lw::Texture::createWithPremultiplied(std::move(img));
        t->texture_->retain();
        t->setContentSize(t->texture_->getContentSize());
        t->setAnchorPoint(lw::Vec2(0.5f, 0.5f));
        t->autorelease();
        return t;
    }
    ~Text() override {
        if (texture_) texture_->release();
    }
    void draw(lw::Renderer& r, const lw::AffineTransform& world, uint8_t opacity) override {
        lw::Size s = texture_->getContentSize();
        r.drawTexture(*texture_, lw::Rect(0, 0, s.width, s.height), s, world, lw::Color3B::WHITE,
                      opacity);
    }

private:
    static std::string findFont() {
        std::string p = lw::FileUtils::getInstance()->fullPathForFilename("fonts/MOSSWICK.otf");
        if (!p.empty()) return p;
        for (const char* f : {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
            if (lw::FileUtils::getInstance()->isFileExist(f)) return f;
        }
        return {};
    }
    lw::Texture* texture_ = nullptr;
};

struct DemoCounters {
    int taps = 0;
    int backs = 0;
};

DemoCounters& counters() {
    static DemoCounters c;
    return c;
}

lw::Scene* buildScene() {
    auto* scene = lw::Scene::create();
    auto* layer = lw::Layer::create();
    scene->addChild(layer, 0, 1);

    lw::Size win = lw::Director::getInstance()->getWinSize();
    auto* background = Box::create(win, kDemoBackground);
    background->setAnchorPoint(lw::Vec2(0, 0));
    background->setPosition(0, 0);
    layer->addChild(background, -1, 10);

    if (Text* title = Text::create("Lorwick", 96)) {
        title->setPosition(win.width / 2, win.height * 0.72f);
        layer->addChild(title, 1, 11);
    }

    Box* button = Box::create(kDemoButtonSize, kDemoButtonIdle);
    button->setAnchorPoint(lw::Vec2(0.5f, 0.5f));
    button->setPosition(kDemoButtonCentre);
    layer->addChild(button, 1, 12);

    auto* touch = lw::EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(true);
    touch->onTouchBegan = [button](lw::Touch* t, lw::Event*) {
        return button->getBoundingBox().containsPoint(t->getLocation());
    };
    touch->onTouchEnded = [button](lw::Touch* t, lw::Event*) {
        if (!button->getBoundingBox().containsPoint(t->getLocation())) return;
        int taps = ++counters().taps;
        button->paint(taps % 2 ? kDemoButtonTapped : kDemoButtonIdle);
    };
    auto* dispatcher = lw::Director::getInstance()->getEventDispatcher();
    dispatcher->addEventListenerWithSceneGraphPriority(touch, button);

    auto* keys = lw::EventListenerKeyboard::create();
    keys->onKeyReleased = [](lw::EventKeyboard::KeyCode code, lw::Event*) {
        if (code == lw::EventKeyboard::KeyCode::KEY_BACK) ++counters().backs;
    };
    dispatcher->addEventListenerWithSceneGraphPriority(keys, layer);
    return scene;
}

}  // namespace

void DemoApp::initGLContextAttrs() {
    lw::GLView::setGLContextAttrs(lw::GLContextAttrs{});
}

bool DemoApp::applicationDidFinishLaunching() {
    auto* director = lw::Director::getInstance();
    lw::GLView* view = director->getOpenGLView();
    if (!view) {
        view = lw::GLView::create("Lorwick");
        director->setOpenGLView(view);
    }
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0f / 60);
    view->setDesignResolutionSize(870, 1430, lw::ResolutionPolicy::NO_BORDER);
    lw::FileUtils::getInstance()->addSearchPath("res");
    StateReport::instance().addProvider("demo", [](JsonObject& o) {
        o.set("taps", counters().taps).set("backs", counters().backs);
    });
    director->runWithScene(buildScene());
    return true;
}

void DemoApp::applicationDidEnterBackground() {
    lw::Director::getInstance()->stopAnimation();
}

void DemoApp::applicationWillEnterForeground() {
    lw::Director::getInstance()->startAnimation();
}

}  // namespace lwhost
