/*
 * Builds live node trees from parsed node files and plays the files' timelines on them. Parsed
 * files are shared through a cache, and a timeline keeps its own reference to the one it plays.
 * Tree and timeline meet through node names: building names each node "#" plus its id, and
 * starting the action walks the target's tree to map those names back to ids. From then on each
 * step turns elapsed time into whole frames and writes the sampled values to the mapped nodes.
 * Playback may be set up before the action starts, but no node changes until then.
 */
#include "engine/render/NodeReader.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/services/FileUtils.h"
#include "engine/services/Log.h"

namespace lw {

namespace {
// Keyed by full path, so different names that resolve to the same file share one entry.
std::map<std::string, std::shared_ptr<const NodeFile>>& cache() {
    static std::map<std::string, std::shared_ptr<const NodeFile>> c;
    return c;
}

// Rounds to the nearest whole number before limiting it, so 127.5 becomes 128 and anything above
// 255 becomes 255.
uint8_t toOpacity(float v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}
}  // namespace

// ---- NodeReader ----

std::shared_ptr<const NodeFile> NodeReader::load(const std::string& file) {
    std::string full = FileUtils::getInstance()->fullPathForFilename(file);
    if (full.empty()) {
        log("NodeReader: cannot find \"%s\"", file.c_str());
        return nullptr;
    }
    auto it = cache().find(full);
    if (it != cache().end()) return it->second;
    std::string content = FileUtils::getInstance()->getStringFromFile(full);
    auto nf = std::make_shared<NodeFile>();
    std::string err;
    // A failed parse is not cached, so a later call reads the file again.
    if (!parseNodeFile(content, *nf, &err)) {
        log("NodeReader: \"%s\" %s", file.c_str(), err.c_str());
        return nullptr;
    }
    cache()[full] = nf;
    return nf;
}

// Timelines hold shared references, so those already made keep working; the next load parses the
// file anew.
void NodeReader::clearCache() {
    cache().clear();
}

// Relies on parents being listed before their children: each parent is already in the map when its
// child is attached. Returns null for a file without nodes.
Node* NodeReader::buildTree(const NodeFile& nf) {
    std::map<int, Node*> made;
    Node* root = nullptr;
    for (const NodeFileNode& n : nf.nodes) {
        Node* node = nullptr;
        if (n.kind == NodeFileNode::Kind::Sprite) {
            SpriteFrameCache* frames = SpriteFrameCache::getInstance();
            node = frames->hasSpriteFrame(n.picture)
                       ? Sprite::createWithSpriteFrame(frames->getSpriteFrameByName(n.picture))
                       : Sprite::create(n.picture);
        } else {
            node = Node::create();
        }
        // bind() finds the node by this name, so renaming it later detaches it from timelines
        // started afterwards.
        node->setName("#" + std::to_string(n.id));
        node->setAnchorPoint(n.anchor);
        node->setPosition(n.position);
        node->setScale(n.scaleX, n.scaleY);
        node->setRotation(n.rotation);
        node->setOpacity(static_cast<uint8_t>(n.opacity));
        node->setVisible(n.visible);
        // The file's size belongs to the root alone. The root's z is not used here, as z is passed
        // only when a child is attached to its parent.
        if (n.parent < 0) {
            root = node;
            node->setContentSize(nf.size);
        } else {
            made[n.parent]->addChild(node, n.z);
        }
        made[n.id] = node;
    }
    return root;
}

Node* NodeReader::createNode(const std::string& file) {
    auto nf = load(file);
    if (!nf) return nullptr;
    return buildTree(*nf);
}

ActionTimeline* NodeReader::createTimeline(const std::string& file) {
    auto nf = load(file);
    if (!nf) return nullptr;
    return ActionTimeline::create(nf);
}

// ---- ActionTimeline ----

ActionTimeline* ActionTimeline::create(std::shared_ptr<const NodeFile> file) {
    if (!file) return nullptr;
    auto* t = new ActionTimeline();
    t->file_ = std::move(file);
    // Frames count from 0, so 30 frames end at 29; a file without a timeline gets 0.
    t->end_ = std::max(0, t->file_->frameCount - 1);
    t->autorelease();
    return t;
}

// Copies the playback state and shares the file, but not the target or the node table; the clone
// gets those when it is started itself.
ActionTimeline* ActionTimeline::clone() const {
    ActionTimeline* t = create(file_);
    t->start_ = start_;
    t->end_ = end_;
    t->current_ = current_;
    t->loop_ = loop_;
    t->playing_ = playing_;
    t->speed_ = speed_;
    t->lastFrame_ = lastFrame_;
    return t;
}

// An unknown name leaves the current playback as it was.
bool ActionTimeline::play(const std::string& clipName, bool loop) {
    const NodeFileClip* c = file_->findClip(clipName);
    if (!c) {
        log("ActionTimeline: no clip \"%s\"", clipName.c_str());
        return false;
    }
    gotoFrameAndPlay(c->start, c->end, loop);
    return true;
}

void ActionTimeline::gotoFrameAndPlay(int startFrame) {
    gotoFrameAndPlay(startFrame, true);
}

void ActionTimeline::gotoFrameAndPlay(int startFrame, bool loop) {
    gotoFrameAndPlay(startFrame, std::max(0, file_->frameCount - 1), loop);
}

// The end is limited against the already limited start, so the range can't be reversed: with 30
// frames, (-5, 99) becomes 0..29 and (20, 10) becomes 20..20. Clearing the pending wrap and the
// leftover time gives the start frame its full duration. The last-frame callback isn't called from
// here.
void ActionTimeline::gotoFrameAndPlay(int startFrame, int endFrame, bool loop) {
    int last = std::max(0, file_->frameCount - 1);
    start_ = std::clamp(startFrame, 0, last);
    end_ = std::clamp(endFrame, start_, last);
    current_ = start_;
    loop_ = loop;
    playing_ = true;
    wrapNext_ = false;
    time_ = 0;
    apply();
}

// Leaves the start and end of the range as they were.
void ActionTimeline::gotoFrameAndPause(int frame) {
    current_ = std::clamp(frame, 0, std::max(0, file_->frameCount - 1));
    playing_ = false;
    wrapNext_ = false;
    time_ = 0;
    apply();
}

void ActionTimeline::bind() {
    nodes_.clear();
    if (!target_) return;
    int maxId = 0;
    for (const auto& n : file_->nodes) maxId = std::max(maxId, n.id);
    // The table is indexed directly by id, with null for ids not found in the tree.
    nodes_.assign(static_cast<size_t>(maxId) + 1, nullptr);
    // Walk the target's tree for the nodes the file made ("#<id>").
    std::vector<Node*> stack{target_};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        const std::string& name = n->getName();
        if (name.size() > 1 && name[0] == '#') {
            int id = std::atoi(name.c_str() + 1);
            // The first node found with an id keeps it; the walk begins at the target itself.
            if (id >= 0 && id <= maxId && !nodes_[static_cast<size_t>(id)])
                nodes_[static_cast<size_t>(id)] = n;
        }
        for (Node* c : n->getChildren()) stack.push_back(c);
    }
    // Lets the target stand for the root even if it has been given another name.
    if (nodes_[0] == nullptr) nodes_[0] = target_;
}

// bind() must come before apply(), which does nothing while the table is empty.
void ActionTimeline::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    firstStep_ = true;
    bind();
    apply();
}

void ActionTimeline::apply() {
    if (!target_ || nodes_.empty()) return;
    const float f = static_cast<float>(current_);
    for (const NodeFileTrack& t : file_->tracks) {
        if (t.node < 0 || static_cast<size_t>(t.node) >= nodes_.size()) continue;
        Node* n = nodes_[static_cast<size_t>(t.node)];
        // Tracks whose node is not in the tree are skipped, so a partial tree still plays.
        if (!n || t.keys.empty()) continue;
        NodeFileKey k = t.sample(f);
        switch (t.property) {
            case NodeFileProperty::Position:
                n->setPosition(Vec2(k.v0, k.v1));
                break;
            case NodeFileProperty::Scale:
                n->setScale(k.v0, k.v1);
                break;
            case NodeFileProperty::Rotation:
                n->setRotation(k.v0);
                break;
            case NodeFileProperty::Opacity:
                n->setOpacity(toOpacity(k.v0));
                break;
            case NodeFileProperty::Visible:
                n->setVisible(k.v0 >= 0.5f);
                break;
        }
    }
}

void ActionTimeline::step(float dt) {
    if (firstStep_) {
        // Like other timed actions, the first tick shows the starting frame.
        firstStep_ = false;
        return;
    }
    if (!playing_ || file_->fps <= 0) return;
    time_ += static_cast<double>(dt) * speed_;
    const double frameTime = 1.0 / file_->fps;
    // Retained: the callback may stop this action (and drop the last other reference).
    retain();
    // A long tick passes through each frame in turn, so no end-frame callback is lost: at 60 fps,
    // 0.05 s advances three frames. The small margin keeps rounding from delaying a frame that is
    // due. playing_ is tested again each time because the callback may pause.
    while (playing_ && time_ + 1e-9 >= frameTime) {
        time_ -= frameTime;
        // The wrap waits for the next frame so that the end frame is shown for its full time: a
        // looped clip 0..2 runs 0, 1, 2, 0.
        if (wrapNext_) {
            wrapNext_ = false;
            current_ = start_;
        } else if (current_ < end_) {
            ++current_;
        }
        apply();
        if (current_ == end_) {
            // Set before the callback, so that a play() made inside it is not undone afterwards.
            if (loop_)
                wrapNext_ = true;
            else
                playing_ = false;
            if (lastFrame_) {
                // Runs a copy because the callback may replace or clear lastFrame_ while it is
                // running.
                std::function<void()> fn = lastFrame_;
                fn();
            }
        }
    }
    // This may destroy the action, so no member may be used after it.
    release();
}

}  // namespace lw
