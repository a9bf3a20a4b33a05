#pragma once
// Text nodes: FreeType labels and character-map labels.
#include <string>

#include "engine/core/Node.h"
#include "engine/render/Font.h"
#include "engine/render/Texture.h"

namespace lw {

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

/// A line or block of text in a TrueType/OpenType font (layout rules: Font.h).
///
/// Default anchor (0.5, 0.5), default text colour white. The content size is the measured
/// text box and is up to date as soon as the text or style changes. The node colour tints
/// the text and the node opacity fades it (not passed to children). A font that cannot be
/// opened leaves the label empty (size 0) and logs once per change.
class Label : public Node {
public:
    static Label* create();
    /// `fontFile` goes through the search paths. A dimensions width above zero is the
    /// maximum line width and the fixed box width.
    static Label* createWithTTF(const std::string& text, const std::string& fontFile,
                                float fontSize, const Size& dimensions = Size::ZERO,
                                TextHAlignment hAlign = TextHAlignment::LEFT,
                                TextVAlignment vAlign = TextVAlignment::TOP);
    ~Label() override;
    bool init() override;

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    void setTextColor(const Color4B& c);
    const Color4B& getTextColor() const { return textColor_; }
    /// Outline of `width` pixels in `color` around each glyph; the box grows by 2 * width.
    void enableOutline(const Color4B& color, int width = 1);
    void disableOutline() { enableOutline(Color4B(0, 0, 0, 0), 0); }
    /// 0 = no limit. Lines break between any two characters.
    void setMaxLineWidth(float width);
    float getMaxLineWidth() const { return maxLineWidth_; }
    void setAlignment(TextHAlignment h);
    void setAlignment(TextHAlignment h, TextVAlignment v);
    void setHorizontalAlignment(TextHAlignment h) { setAlignment(h); }
    TextHAlignment getHorizontalAlignment() const { return hAlign_; }
    void setDimensions(float width, float height);
    void setSystemFontSize(float size);
    float getFontSize() const { return fontSize_; }
    const std::string& getFontFile() const { return fontFile_; }
    /// Lines of the current layout.
    int getStringNumLines() const { return lines_; }

    /// The rendered picture (null for an empty text).
    Texture* getTexture() const { return texture_; }

    void draw(Renderer& renderer, const AffineTransform& world, uint8_t displayedOpacity) override;

protected:
    Label() = default;

private:
    void rebuild();
    std::string text_;
    std::string fontFile_;
    std::string fontPath_;
    float fontSize_ = 12;
    Color4B textColor_ = Color4B::WHITE;
    Color4B outlineColor_{0, 0, 0, 0};
    int outlineWidth_ = 0;
    float maxLineWidth_ = 0;
    Size dimensions_;
    TextHAlignment hAlign_ = TextHAlignment::LEFT;
    TextVAlignment vAlign_ = TextVAlignment::TOP;
    Texture* texture_ = nullptr;
    int lines_ = 0;
};

/// Text drawn from a character map: a picture of equal cells, row by row, starting with
/// `startChar`. Each byte of the text picks cell (byte - startChar); bytes outside the map
/// leave their cell blank. Content size: (length * cell width, cell height). Default anchor
/// (0.5, 0.5).
class LabelAtlas : public Node {
public:
    static LabelAtlas* create(const std::string& text, const std::string& charMapFile,
                              int itemWidth, int itemHeight, int startCharMap);
    static LabelAtlas* create(const std::string& text, Texture* texture, int itemWidth,
                              int itemHeight, int startCharMap);
    ~LabelAtlas() override;

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    Texture* getTexture() const { return texture_; }

    void draw(Renderer& renderer, const AffineTransform& world, uint8_t displayedOpacity) override;

protected:
    LabelAtlas() = default;

private:
    std::string text_;
    Texture* texture_ = nullptr;
    int itemWidth_ = 0;
    int itemHeight_ = 0;
    int startChar_ = 0;
};

}  // namespace lw
