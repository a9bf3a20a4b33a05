#pragma once

#include <string>

#include "engine/core/Actions.h"
#include "engine/core/Geometry.h"

namespace lw {
class Label;
class Layer;
class Node;
class Sprite;
}  // namespace lw

/// The frame the game's popups share: the gray mask over the view, the panel that slides
/// down into the middle, the modal touch listener, and the flight of coins into a money box.
namespace popup_frame {

/// The size the popup pictures are drawn for.
constexpr float kDesignWidth = 870.f;
constexpr float kDesignHeight = 1430.f;
/// How long a panel takes to slide in from above.
constexpr float kSlideTime = 0.7f;

/// The centre of the visible part of the window.
lw::Vec2 VisibleCentre();

/// The panel scale that fits the design size into the visible size: the smaller of the two
/// ratios.
float PanelScale();

/// Adds "Common/grayMask.png" to `parent` at the visible centre (z 2); null when the picture is
/// missing.
lw::Sprite* AddGrayMask(lw::Node* parent);

/// Adds the panel picture `file` to `parent` (z 3), scaled by PanelScale() and placed half a
/// view above the screen, ready for SlideIn(); null when the picture is missing.
lw::Sprite* AddPanelAbove(lw::Node* parent, const char* file);

/// Slides `panel` down to the visible centre with a small overshoot.
void SlideIn(lw::Node* panel);

/// Makes `layer` modal: every touch that reaches it goes to its onTouchBegan and is swallowed.
void MakeModal(lw::Layer* layer);

/// The point `fx` widths of `size` left of and `fy` heights of `size` below the visible
/// top-right corner.
lw::Vec2 FromTopRight(const lw::Size& size, float fx, float fy);

/// The money box in the top-right corner and where flights into it land.
struct MoneyBox {
    lw::Sprite* box = nullptr;
    lw::Label* label = nullptr;  // on the box, at its centre
    lw::Vec2 amountTarget;       // where an amount lands
    lw::Vec2 coinTarget;         // where a coin lands, left of the amount
};

/// Adds "GamePlay/gold_box.png" to `parent` (z 6) with `money` on it in `font` at size 30; all
/// null when the picture is missing.
MoneyBox AddMoneyBox(lw::Node* parent, const char* font, const std::string& money);

/// The moves of a coin or an amount flying into the money box at `target`: a pop, the flight,
/// a pop, and gone; `then` (if any) runs last.
lw::Action* CoinFlight(const lw::Vec2& target, lw::FiniteTimeAction* then = nullptr);

}  // namespace popup_frame
