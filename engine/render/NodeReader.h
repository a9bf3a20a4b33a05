#pragma once
// Builds node trees and their timelines from node files (format: NodeFile.h).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Action.h"
#include "engine/core/Node.h"
#include "engine/render/NodeFile.h"

namespace lw {

/// Plays the timeline of a node file on the tree made from the same file.
///
/// Run it on the tree's root with runAction(); it then never finishes by itself. play(clip,
/// loop) runs the clip's frames start..end at the file's fps. Each time the end frame is
/// reached the last-frame callback runs (getCurrentFrame() is the end frame meanwhile);
/// looped, the next frame is the start again, otherwise it stays on the end frame. Frames
/// are whole numbers; a frame's values are applied when it is reached. The first tick after
/// the action starts shows the current frame; time runs from the next tick on.
class ActionTimeline : public Action {
public:
    static ActionTimeline* create(std::shared_ptr<const NodeFile> file);
    ActionTimeline* clone() const override;

    /// False (and a log line) when the file has no clip of that name.
    bool play(const std::string& clipName, bool loop);
    void gotoFrameAndPlay(int startFrame);
    void gotoFrameAndPlay(int startFrame, bool loop);
    void gotoFrameAndPlay(int startFrame, int endFrame, bool loop);
    void gotoFrameAndPause(int frame);
    void pause() { playing_ = false; }
    void resume() { playing_ = true; }
    bool isPlaying() const { return playing_; }
    int getCurrentFrame() const { return current_; }
    int getStartFrame() const { return start_; }
    int getEndFrame() const { return end_; }
    int getDuration() const { return file_ ? file_->frameCount : 0; }
    void setTimeSpeed(float speed) { speed_ = speed; }
    void setLastFrameCallFunc(std::function<void()> fn) { lastFrame_ = std::move(fn); }
    void clearLastFrameCallFunc() { lastFrame_ = nullptr; }

    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return false; }

protected:
    ActionTimeline() = default;

private:
    void apply();
    void bind();
    std::shared_ptr<const NodeFile> file_;
    std::vector<Node*> nodes_;  // by id; not owned (they belong to the target's tree)
    int start_ = 0, end_ = 0, current_ = 0;
    bool loop_ = false;
    bool playing_ = false;
    bool wrapNext_ = false;
    bool firstStep_ = false;
    float speed_ = 1.f;
    double time_ = 0;
    std::function<void()> lastFrame_;
};

class NodeReader {
public:
    /// The tree of a node file resolved through the search paths, or null (with a log
    /// line) when it cannot be read or parsed. Each node's name is "#<id>".
    static Node* createNode(const std::string& file);
    /// The timeline of a node file, or null. Files are parsed once and kept.
    static ActionTimeline* createTimeline(const std::string& file);
    /// Parses (or takes from the cache) a node file.
    static std::shared_ptr<const NodeFile> load(const std::string& file);
    /// Builds a tree from a parsed file.
    static Node* buildTree(const NodeFile& file);
    static void clearCache();
};

}  // namespace lw
