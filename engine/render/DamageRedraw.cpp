#include "engine/render/DamageRedraw.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/core/Director.h"

namespace lw {

namespace {

using raster::ClipRect;

std::atomic<uint64_t> g_epoch{0};

// How far a matching call is looked for when the two frames' calls part ways.
constexpr size_t kLookahead = 48;
// Rectangles closer than this are merged into one.
constexpr int kMergeGap = 8;
// At most this many separate rectangles are redrawn; more are merged into their bounds.
constexpr size_t kMaxRects = 12;
// Past this share of the frame the whole frame is drawn.
constexpr double kWholeShare = 0.6;
// Pixels beyond a quad's exact bounds that filtering may still touch.
constexpr int kMargin = 2;

bool sameFloat(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameCall(const DrawCall& a, const DrawCall& b) {
    return a.kind == b.kind && a.source.pixels == b.source.pixels && a.source.id == b.source.id &&
           a.source.width == b.source.width && a.source.height == b.source.height &&
           a.source.opaque == b.source.opaque && a.source.solid == b.source.solid &&
           a.source.solidPixel == b.source.solidPixel && a.sx == b.sx && a.sy == b.sy &&
           a.sw == b.sw && a.sh == b.sh && sameFloat(a.w, b.w) && sameFloat(a.h, b.h) &&
           std::memcmp(&a.toFb, &b.toFb, sizeof(raster::Mat)) == 0 && a.mod.r == b.mod.r &&
           a.mod.g == b.mod.g && a.mod.b == b.mod.b && a.mod.a == b.mod.a &&
           a.clip.x0 == b.clip.x0 && a.clip.y0 == b.clip.y0 && a.clip.x1 == b.clip.x1 &&
           a.clip.y1 == b.clip.y1;
}

ClipRect intersect(const ClipRect& a, const ClipRect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

ClipRect unite(const ClipRect& a, const ClipRect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

bool near(const ClipRect& a, const ClipRect& b) {
    return a.x0 <= b.x1 + kMergeGap && b.x0 <= a.x1 + kMergeGap && a.y0 <= b.y1 + kMergeGap &&
           b.y0 <= a.y1 + kMergeGap;
}

uint64_t area(const ClipRect& r) {
    return r.empty() ? 0 : static_cast<uint64_t>(r.x1 - r.x0) * static_cast<uint64_t>(r.y1 - r.y0);
}

int toPixel(double v) {
    return static_cast<int>(std::clamp(v, -1.0e6, 1.0e6));
}

}  // namespace

void DamageRedraw::invalidateAll() {
    g_epoch.fetch_add(1);
}

void DamageRedraw::Tagger::willDraw(const Node& node) {
    // The calls made since the last node drew belong to it.
    tags->resize(calls->size(), current);
    current = node.getContentTag();
}

void DamageRedraw::Tagger::finish() {
    tags->resize(calls->size(), current);
}

ClipRect DamageRedraw::bounds(const DrawCall& call) const {
    const ClipRect frame{0, 0, width_, height_};
    if (call.kind == DrawCall::Kind::Clear) return frame;
    const float w = call.kind == DrawCall::Kind::Image ? static_cast<float>(call.sw) : call.w;
    const float h = call.kind == DrawCall::Kind::Image ? static_cast<float>(call.sh) : call.h;
    const raster::Mat& m = call.toFb;
    const float us[4] = {0, w, 0, w}, vs[4] = {0, 0, h, h};
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int i = 0; i < 4; ++i) {
        const double x = static_cast<double>(m.a) * us[i] + static_cast<double>(m.c) * vs[i] + m.tx;
        const double y = static_cast<double>(m.b) * us[i] + static_cast<double>(m.d) * vs[i] + m.ty;
        if (!std::isfinite(x) || !std::isfinite(y)) return intersect(call.clip, frame);
        if (i == 0 || x < x0) x0 = x;
        if (i == 0 || x > x1) x1 = x;
        if (i == 0 || y < y0) y0 = y;
        if (i == 0 || y > y1) y1 = y;
    }
    const ClipRect r{toPixel(std::floor(x0)) - kMargin, toPixel(std::floor(y0)) - kMargin,
                     toPixel(std::ceil(x1)) + kMargin, toPixel(std::ceil(y1)) + kMargin};
    return intersect(intersect(r, call.clip), frame);
}

void DamageRedraw::damage(const ClipRect& rect) {
    if (rect.empty()) return;
    // Whole rows: the rasteriser steps along a row from where its clip lets the row start,
    // so only a clip that keeps every row's full width gives the same bytes as the frame
    // drawn whole.
    ClipRect r{0, rect.y0, width_, rect.y1};
    // Merges with every rectangle it touches, again until none is left to merge.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < damage_.size(); ++i) {
            if (!near(damage_[i], r)) continue;
            r = unite(r, damage_[i]);
            damage_[i] = damage_.back();
            damage_.pop_back();
            merged = true;
            break;
        }
    }
    damage_.push_back(r);
    if (damage_.size() > kMaxRects) {
        ClipRect all = damage_[0];
        for (const ClipRect& d : damage_) all = unite(all, d);
        damage_.clear();
        damage_.push_back(all);
    }
}

void DamageRedraw::replay(Framebuffer& fb, const ClipRect& area) {
    const std::vector<DrawCall>& calls = calls_[cur_];
    const bool whole = area.x0 <= 0 && area.y0 <= 0 && area.x1 >= width_ && area.y1 >= height_;
    for (size_t i = 0; i < calls.size(); ++i) {
        const DrawCall& call = calls[i];
        if (call.kind == DrawCall::Kind::Clear) {
            fb.clear(call.mod.r, call.mod.g, call.mod.b, call.mod.a);
            continue;
        }
        // A whole frame replays every call as it was made; a part skips the calls that
        // cannot reach it.
        ClipRect clip = call.clip;
        if (!whole) {
            if (intersect(bounds_[cur_][i], area).empty()) continue;
            clip = intersect(clip, area);
            if (clip.empty()) continue;
        }
        if (call.kind == DrawCall::Kind::Image)
            raster::drawImage(fb, clip, call.source, call.sx, call.sy, call.sw, call.sh, call.toFb,
                              call.mod);
        else
            raster::fillQuad(fb, clip, call.w, call.h, call.toFb, call.mod.r, call.mod.g,
                             call.mod.b, call.mod.a);
    }
}

const std::vector<ClipRect>& DamageRedraw::draw(Framebuffer& fb, const Color4B& background) {
    const uint64_t epoch = g_epoch.load();
    bool whole = !valid_ || fb.width() != width_ || fb.height() != height_ || epoch != epoch_ ||
                 background.r != background_.r || background.g != background_.g ||
                 background.b != background_.b || background.a != background_.a;
    width_ = fb.width();
    height_ = fb.height();
    epoch_ = epoch;
    background_ = background;

    // Records this frame's calls without drawing them.
    const int prev = cur_;
    cur_ ^= 1;
    std::vector<DrawCall>& calls = calls_[cur_];
    std::vector<uint64_t>& tags = tags_[cur_];
    calls.clear();
    tags.clear();
    {
        Renderer recorder(fb);
        recorder.setRecorder(&calls);
        recorder.setDrawing(false);
        tagger_.calls = &calls;
        tagger_.tags = &tags;
        tagger_.current = 0;
        Node::setDrawWatcher(&tagger_);
        Director::getInstance()->drawScene(recorder);
        Node::setDrawWatcher(nullptr);
        tagger_.finish();
    }
    std::vector<ClipRect>& nowBounds = bounds_[cur_];
    nowBounds.resize(calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        nowBounds[i] = bounds(calls[i]);
        if (calls[i].kind == DrawCall::Kind::Clear) whole = true;
    }

    damage_.clear();
    if (!whole) {
        // Matches the calls in order; any pairing that keeps both orders is sound, so a
        // mismatch looks a little way ahead on both sides and skips the shorter stretch.
        const std::vector<DrawCall>& before = calls_[prev];
        const std::vector<uint64_t>& beforeTags = tags_[prev];
        const std::vector<ClipRect>& beforeBounds = bounds_[prev];
        auto same = [&](size_t i, size_t j) {
            return beforeTags[i] == tags[j] && sameCall(before[i], calls[j]);
        };
        size_t i = 0, j = 0;
        const size_t na = before.size(), nb = calls.size();
        while (i < na && j < nb) {
            if (same(i, j)) {
                ++i;
                ++j;
                continue;
            }
            size_t skipOld = 0, skipNew = 0;
            for (size_t k = 1; k <= kLookahead && i + k < na; ++k)
                if (same(i + k, j)) {
                    skipOld = k;
                    break;
                }
            for (size_t k = 1; k <= kLookahead && j + k < nb; ++k)
                if (same(i, j + k)) {
                    skipNew = k;
                    break;
                }
            if (skipOld && (!skipNew || skipOld <= skipNew)) {
                for (size_t k = 0; k < skipOld; ++k) damage(beforeBounds[i + k]);
                i += skipOld;
            } else if (skipNew) {
                for (size_t k = 0; k < skipNew; ++k) damage(nowBounds[j + k]);
                j += skipNew;
            } else {
                damage(beforeBounds[i++]);
                damage(nowBounds[j++]);
            }
        }
        for (; i < na; ++i) damage(beforeBounds[i]);
        for (; j < nb; ++j) damage(nowBounds[j]);
        uint64_t pixels = 0;
        for (const ClipRect& r : damage_) pixels += area(r);
        if (static_cast<double>(pixels) >
            kWholeShare * static_cast<double>(width_) * static_cast<double>(height_))
            whole = true;
    }

    lastWhole_ = whole;
    lastPixels_ = 0;
    const bool covered = !calls.empty() && Renderer::coversTarget(fb, calls[0]);  // no clear
    if (whole) {
        damage_.clear();
        damage_.push_back({0, 0, width_, height_});
        if (!covered) fb.clear(background.r, background.g, background.b, background.a);
        replay(fb, damage_[0]);
    } else if (!damage_.empty()) {
        // The background's bytes exactly as a clear writes them.
        swatch_.resize(1, 1);
        swatch_.clear(background.r, background.g, background.b, background.a);
        uint8_t px[4];
        std::memcpy(px, swatch_.data(), 4);
        for (const ClipRect& r : damage_) {
            for (int y = covered ? r.y1 : r.y0; y < r.y1; ++y) {
                uint8_t* row = fb.pixel(r.x0, y);
                for (int x = r.x0; x < r.x1; ++x, row += 4) std::memcpy(row, px, 4);
            }
            replay(fb, r);
        }
    }
    for (const ClipRect& r : damage_) lastPixels_ += area(r);
    valid_ = true;
    return damage_;
}

}  // namespace lw
