/*
 * Draws text in two ways. Label renders its whole text into one picture whenever the text or style
 * changes, and its draw step merely places that picture in the content box. LabelAtlas renders
 * nothing ahead: it keeps the text and cuts one cell per byte out of a shared character map while
 * drawing. Both hold a counted reference to their texture, taken with retain() and given back in
 * the destructor, and both draw nothing without a texture.
 */
#include "engine/render/Label.h"

#include <cmath>

#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"
#include "engine/services/FileUtils.h"
#include "engine/services/Log.h"

namespace lw {

// ---- Label ----

Label* Label::create() {
    // No font path is set here, so rebuild() keeps such a label at size zero whatever its text;
    // createWithTTF is what supplies the font.
    auto* l = new Label();
    l->init();
    l->autorelease();
    return l;
}

bool Label::init() {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign) {
    Label* l = create();
    // The fields are filled directly and not through the setters, each of which would render
    // again; the one rebuild() at the end does it all.
    l->fontFile_ = fontFile;
    l->fontPath_ = FileUtils::getInstance()->fullPathForFilename(fontFile);
    if (l->fontPath_.empty()) {
        log("Label: cannot find font \"%s\"", fontFile.c_str());
        // Keeping the unresolved name makes rebuild() still try it as a path, and log why if that
        // fails.
        l->fontPath_ = fontFile;
    }
    l->fontSize_ = fontSize;
    l->dimensions_ = dimensions;
    l->maxLineWidth_ = dimensions.width > 0 ? dimensions.width : 0;
    l->hAlign_ = hAlign;
    l->vAlign_ = vAlign;
    l->text_ = text;
    l->rebuild();
    return l;
}

Label::~Label() {
    if (texture_) texture_->release();
}

void Label::setString(const std::string& text) {
    // An unchanged text is skipped only when there is a picture or nothing to show. If the last
    // render failed, setting the same text tries again.
    if (text == text_ && (texture_ || text.empty())) return;
    text_ = text;
    rebuild();
}

// This colour is baked into the picture and needs a new render, while the node colour is applied
// in draw().
void Label::setTextColor(const Color4B& c) {
    textColor_ = c;
    rebuild();
}

void Label::enableOutline(const Color4B& color, int width) {
    outlineColor_ = color;
    outlineWidth_ = width < 0 ? 0 : width;
    rebuild();
}

// Limits where lines break but leaves the fixed box in dimensions_ alone.
void Label::setMaxLineWidth(float width) {
    maxLineWidth_ = width < 0 ? 0 : width;
    rebuild();
}

void Label::setAlignment(TextHAlignment h) {
    hAlign_ = h;
    rebuild();
}

void Label::setAlignment(TextHAlignment h, TextVAlignment v) {
    // Stored first because the call below rebuilds. The vertical value itself is used only in
    // draw().
    vAlign_ = v;
    setAlignment(h);
}

void Label::setDimensions(float width, float height) {
    dimensions_ = Size(width, height);
    // Overrides an earlier setMaxLineWidth(): a call with (0, 40) removes the limit and fixes just
    // the height.
    maxLineWidth_ = width > 0 ? width : 0;
    rebuild();
}

void Label::setSystemFontSize(float size) {
    fontSize_ = size;
    rebuild();
}

// Renders the picture anew and updates size and line count. The old texture and count are dropped
// first, so the early returns leave an empty label and not a stale picture.
void Label::rebuild() {
    markContentChanged();
    if (texture_) {
        texture_->release();
        texture_ = nullptr;
    }
    lines_ = 0;
    if (fontPath_.empty()) {
        setContentSize(Size::ZERO);
        return;
    }
    TextStyle st;
    st.fontPath = fontPath_;
    st.size = fontSize_;
    st.color[0] = textColor_.r;
    st.color[1] = textColor_.g;
    st.color[2] = textColor_.b;
    st.color[3] = textColor_.a;
    st.outlineColor[0] = outlineColor_.r;
    st.outlineColor[1] = outlineColor_.g;
    st.outlineColor[2] = outlineColor_.b;
    st.outlineColor[3] = outlineColor_.a;
    st.outlineWidth = outlineWidth_;
    st.maxLineWidth = maxLineWidth_;
    st.boxWidth = dimensions_.width > 0 ? dimensions_.width : 0;
    st.align = hAlign_ == TextHAlignment::CENTER ? 1 : (hAlign_ == TextHAlignment::RIGHT ? 2 : 0);
    Image img;
    TextMetrics m;
    std::string err;
    if (!renderText(text_, st, img, m, &err)) {
        log("Label: %s", err.c_str());
        setContentSize(Size::ZERO);
        return;
    }
    lines_ = m.lines;
    Size size(m.width, m.height);
    // A fixed height replaces the measured one for the node only; the picture keeps its own height
    // and draw() aligns it.
    if (dimensions_.height > 0) size.height = dimensions_.height;
    setContentSize(size);
    // An empty image is no error: the size and line count stand, and texture_ stays null.
    if (!img.empty()) {
        texture_ = Texture::createWithPremultiplied(std::move(img));
        // Balanced by the release() in the next rebuild() or in the destructor.
        if (texture_) texture_->retain();
    }
}

void Label::draw(Renderer& renderer, const AffineTransform& world, uint8_t displayedOpacity) {
    if (!texture_ || displayedOpacity == 0) return;
    const Size cs = getContentSize();
    const float tw = static_cast<float>(texture_->getPixelsWide());
    const float th = static_cast<float>(texture_->getPixelsHigh());
    // The picture sits at the top of the box unless a taller fixed box aligns it otherwise.
    float y = cs.height - th;
    // y grows upward from the bottom edge. A 30-pixel picture in a box 101 high gets y = 71 at the
    // top, 35 in the centre (35.5 rounded down to a whole unit) and 0 at the bottom. A picture
    // taller than its box is not cut: at the top of a box 20 high it starts at -10.
    if (vAlign_ == TextVAlignment::CENTER) y = std::floor((cs.height - th) / 2);
    if (vAlign_ == TextVAlignment::BOTTOM) y = 0;
    renderer.drawTexture(*texture_, Rect(0, 0, tw, th), Rect(0, y, tw, th), world, getColor(),
                         displayedOpacity);
}

// ---- LabelAtlas ----

LabelAtlas* LabelAtlas::create(const std::string& text, const std::string& charMapFile,
                               int itemWidth, int itemHeight, int startCharMap) {
    return create(text, TextureCache::getInstance()->addImage(charMapFile), itemWidth, itemHeight,
                  startCharMap);
}

LabelAtlas* LabelAtlas::create(const std::string& text, Texture* texture, int itemWidth,
                               int itemHeight, int startCharMap) {
    auto* l = new LabelAtlas();
    l->setAnchorPoint(Vec2(0.5f, 0.5f));
    l->texture_ = texture;
    if (texture) texture->retain();
    // Negative sizes become 0, since setString() casts the width to size_t, where a negative value
    // would turn huge.
    l->itemWidth_ = itemWidth > 0 ? itemWidth : 0;
    l->itemHeight_ = itemHeight > 0 ? itemHeight : 0;
    l->startChar_ = startCharMap;
    // Must follow the cell sizes, from which it computes the content size.
    l->setString(text);
    l->autorelease();
    return l;
}

LabelAtlas::~LabelAtlas() {
    if (texture_) texture_->release();
}

void LabelAtlas::setString(const std::string& text) {
    text_ = text;
    markContentChanged();
    // Counts bytes, not characters: four bytes at width 12 give 48, and a multi-byte UTF-8
    // character takes several cells.
    setContentSize(Size(static_cast<float>(text_.size() * static_cast<size_t>(itemWidth_)),
                        static_cast<float>(itemHeight_)));
}

void LabelAtlas::draw(Renderer& renderer, const AffineTransform& world, uint8_t displayedOpacity) {
    if (!texture_ || itemWidth_ <= 0 || itemHeight_ <= 0 || displayedOpacity == 0) return;
    // Whole cells only: a map 130 wide with 12-wide cells has 10 columns, and the last 10 pixels
    // are ignored.
    const int cols = texture_->getPixelsWide() / itemWidth_;
    const int rows = texture_->getPixelsHigh() / itemHeight_;
    if (cols <= 0 || rows <= 0) return;
    for (size_t i = 0; i < text_.size(); ++i) {
        // The unsigned cast keeps bytes above 127 positive. With a start of 48 and 4 columns, '7'
        // (55) gives index 7, which is column 3 of row 1.
        int index = static_cast<int>(static_cast<unsigned char>(text_[i])) - startChar_;
        if (index < 0 || index >= cols * rows) continue;
        Rect src(static_cast<float>((index % cols) * itemWidth_),
                 static_cast<float>((index / cols) * itemHeight_), static_cast<float>(itemWidth_),
                 static_cast<float>(itemHeight_));
        // Placed by position in the text, so a skipped byte still takes up its width.
        Rect dst(static_cast<float>(i * static_cast<size_t>(itemWidth_)), 0,
                 static_cast<float>(itemWidth_), static_cast<float>(itemHeight_));
        renderer.drawTexture(*texture_, src, dst, world, getColor(), displayedOpacity);
    }
}

}  // namespace lw
