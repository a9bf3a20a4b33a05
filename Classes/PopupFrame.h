#pragma once

#include "engine/core/Actions.h"
#include "engine/core/Geometry.h"

namespace lw {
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

/// The moves of a coin or an amount flying into the money box at `target`: a pop, the flight,
/// a pop, and gone; `then` (if any) runs last.
lw::Action* CoinFlight(const lw::Vec2& target, lw::FiniteTimeAction* then = nullptr);

}  // namespace popup_frame
