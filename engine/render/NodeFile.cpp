/*
 * Reads the text of a node file into nodes, clips and key tracks, and gives a track's value at a
 * frame. The parser makes a single pass in line order, so a line can refer only to what earlier
 * lines declared. Keys are grouped by node and property into tracks kept sorted by frame, and
 * sampling relies on that order for its binary search. Parsing fills a local result that reaches
 * the caller only once the whole text has passed; the first bad line ends it.
 */
#include "engine/render/NodeFile.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/render/TextLines.h"

namespace lw {

namespace {
// Exclusive bound. It also limits the id-indexed node table a timeline allocates, which is sized
// by the largest id in the file.
constexpr int kMaxId = 4096;

// Gives the property and how many numbers its keys carry; the caller uses the count to check the
// key line's length. For an unknown name both outputs stay unset, so they may be read only after a
// true result.
bool propertyByName(const std::string& s, NodeFileProperty& p, int& values) {
    if (s == "position") {
        p = NodeFileProperty::Position;
        values = 2;
    } else if (s == "scale") {
        p = NodeFileProperty::Scale;
        values = 2;
    } else if (s == "rotation") {
        p = NodeFileProperty::Rotation;
        values = 1;
    } else if (s == "opacity") {
        p = NodeFileProperty::Opacity;
        values = 1;
    } else if (s == "visible") {
        p = NodeFileProperty::Visible;
        values = 1;
    } else {
        return false;
    }
    return true;
}
}  // namespace

// Outside the keyed range the nearest end key is returned whole; a track with one key therefore
// gives that key for every frame. Without keys the result is a default key with zero values.
NodeFileKey NodeFileTrack::sample(float frame) const {
    if (keys.empty()) return {};
    if (frame <= static_cast<float>(keys.front().frame)) return keys.front();
    if (frame >= static_cast<float>(keys.back().frame)) return keys.back();
    // Finds the first key strictly after the frame. The two end checks above ensure it is neither
    // the first key nor past the last, so the key before it exists too. With keys at 0, 10 and 20,
    // frame 10 gives b = 20 and a = 10.
    auto it = std::upper_bound(keys.begin(), keys.end(), frame,
                               [](float f, const NodeFileKey& k) { return f < k.frame; });
    const NodeFileKey& b = *it;
    const NodeFileKey& a = *(it - 1);
    if (property == NodeFileProperty::Visible) return a;
    // The divisor is not zero because the parser keeps one key per frame. With keys 100 at frame
    // 10 and 200 at frame 20, frame 15 gives t = 0.5 and the value 150.
    float t = (frame - static_cast<float>(a.frame)) / static_cast<float>(b.frame - a.frame);
    NodeFileKey r;
    r.frame = static_cast<int>(frame);
    r.v0 = a.v0 + (b.v0 - a.v0) * t;
    r.v1 = a.v1 + (b.v1 - a.v1) * t;
    return r;
}

// The returned pointer refers into clips, so it holds only while that vector is left unchanged.
const NodeFileClip* NodeFile::findClip(const std::string& name) const {
    for (const auto& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

bool parseNodeFile(const std::string& content, NodeFile& out, std::string* err) {
    using textfile::parseFloat;
    using textfile::parseInt;
    // Lets each check report its line and leave the parser in one statement.
    auto fail = [&](int line, const std::string& why) {
        return textfile::lineError(err, line, why);
    };
    std::vector<textfile::Line> lines;
    if (!textfile::headedLines(content, "lwnode 1", "node file", lines, err)) return false;
    // Everything is collected here, so a failure half way leaves the caller's object as it was.
    NodeFile nf;
    std::map<int, size_t> index;  // id -> position in nf.nodes
    // Maps (node id, property) to a position in nf.tracks. Positions are stored, not pointers,
    // because the vector may move its elements as it grows.
    std::map<std::pair<int, int>, size_t> trackIndex;
    bool haveSize = false;
    std::vector<std::string> tok;
    std::string rest;
    // Starts at 1 because the first entry is the header. Errors use ln.number, not this index,
    // since ignored lines make the two differ.
    for (size_t i = 1; i < lines.size(); ++i) {
        const auto& ln = lines[i];
        textfile::splitTokens(ln.text, 1, tok, rest);
        // A copy is needed: the branches split the line again into tok.
        const std::string kind = tok[0];
        if (kind == "size") {
            if (haveSize) return fail(ln.number, "second \"size\" line");
            if (!textfile::splitTokens(ln.text, 3, tok, rest) || !rest.empty() ||
                !parseFloat(tok[1], nf.size.width) || !parseFloat(tok[2], nf.size.height) ||
                nf.size.width < 0 || nf.size.height < 0)
                return fail(ln.number, "expected \"size <w> <h>\"");
            haveSize = true;
        } else if (kind == "node") {
            // Whatever follows the seven tokens is the picture name, which may hold spaces: "node
            // 3 0 sprite 10 20 1 my pic.png" leaves "my pic.png" in rest.
            if (!textfile::splitTokens(ln.text, 7, tok, rest))
                return fail(ln.number,
                            "expected \"node <id> <parent> <group|sprite> <x> <y> <z> [picture]\"");
            NodeFileNode n;
            if (!parseInt(tok[1], n.id) || n.id < 0 || n.id >= kMaxId)
                return fail(ln.number, "bad node id \"" + tok[1] + "\"");
            if (!parseInt(tok[2], n.parent)) return fail(ln.number, "bad parent id");
            if (index.count(n.id)) return fail(ln.number, "node " + tok[1] + " declared twice");
            // Each node except the root must name a parent already in the index. As a node enters
            // the index only after these checks, it can't be its own parent and no cycle can form,
            // and a tree can be built in one pass over the list.
            if (n.id == 0) {
                if (n.parent != -1) return fail(ln.number, "node 0 is the root: parent must be -1");
            } else if (n.parent == -1) {
                return fail(ln.number, "only node 0 may have parent -1");
            } else if (!index.count(n.parent)) {
                return fail(ln.number, "parent " + tok[2] + " is not declared before");
            }
            if (n.id != 0 && !index.count(0)) return fail(ln.number, "the root node 0 comes first");
            // The kind sets the default anchor; a later prop line can replace it.
            if (tok[3] == "group") {
                n.kind = NodeFileNode::Kind::Group;
                n.anchor = Vec2(0, 0);
                if (!rest.empty()) return fail(ln.number, "a group has no picture");
            } else if (tok[3] == "sprite") {
                n.kind = NodeFileNode::Kind::Sprite;
                n.anchor = Vec2(0.5f, 0.5f);
                if (rest.empty()) return fail(ln.number, "a sprite needs a picture");
                n.picture = rest;
            } else {
                return fail(ln.number, "node kind must be group or sprite, not \"" + tok[3] + "\"");
            }
            if (!parseFloat(tok[4], n.position.x) || !parseFloat(tok[5], n.position.y) ||
                !parseInt(tok[6], n.z))
                return fail(ln.number, "bad node position or z");
            // The size before the push is the position the new node will get, so this must come
            // first.
            index[n.id] = nf.nodes.size();
            nf.nodes.push_back(std::move(n));
        } else if (kind == "prop") {
            // Asking for four tokens guarantees at least one value, which keeps begin() + 3 below
            // within the list. The exact number of values is checked per property.
            if (!textfile::splitTokens(ln.text, 4, tok, rest))
                return fail(ln.number, "expected \"prop <id> <name> <values>\"");
            int id;
            if (!parseInt(tok[1], id) || !index.count(id))
                return fail(ln.number, "prop names an undeclared node \"" + tok[1] + "\"");
            // Values are parsed straight into the stored node. A line that fails after its first
            // number may leave the node half changed, but the whole local result is then dropped.
            // A repeated property overwrites the earlier one.
            NodeFileNode& n = nf.nodes[index[id]];
            const std::string& name = tok[2];
            std::vector<std::string> all = textfile::tokens(ln.text);
            std::vector<std::string> v(all.begin() + 3, all.end());
            auto need = [&](size_t k) { return v.size() == k; };
            if (name == "anchor") {
                if (!need(2) || !parseFloat(v[0], n.anchor.x) || !parseFloat(v[1], n.anchor.y))
                    return fail(ln.number, "expected \"prop <id> anchor <ax> <ay>\"");
            } else if (name == "scale") {
                if (!need(2) || !parseFloat(v[0], n.scaleX) || !parseFloat(v[1], n.scaleY))
                    return fail(ln.number, "expected \"prop <id> scale <sx> <sy>\"");
            } else if (name == "rotation") {
                if (!need(1) || !parseFloat(v[0], n.rotation))
                    return fail(ln.number, "expected \"prop <id> rotation <deg>\"");
            } else if (name == "opacity") {
                if (!need(1) || !parseInt(v[0], n.opacity) || n.opacity < 0 || n.opacity > 255)
                    return fail(ln.number, "expected \"prop <id> opacity <0-255>\"");
            } else if (name == "visible") {
                int vis;
                if (!need(1) || !parseInt(v[0], vis) || (vis != 0 && vis != 1))
                    return fail(ln.number, "expected \"prop <id> visible <0|1>\"");
                n.visible = vis == 1;
            } else {
                return fail(ln.number, "unknown property \"" + name + "\"");
            }
        } else if (kind == "timeline") {
            // Clips and keys are checked against frameCount as they are read, so the count must be
            // known before them and can't change afterwards.
            if (nf.hasTimeline) return fail(ln.number, "second \"timeline\" line");
            if (!textfile::splitTokens(ln.text, 3, tok, rest) || !rest.empty() ||
                !parseInt(tok[1], nf.frameCount) || !parseFloat(tok[2], nf.fps) ||
                nf.frameCount <= 0 || nf.fps <= 0)
                return fail(ln.number, "expected \"timeline <frameCount> <fps>\" above zero");
            nf.hasTimeline = true;
        } else if (kind == "clip") {
            if (!nf.hasTimeline) return fail(ln.number, "clip before the timeline line");
            NodeFileClip c;
            if (!textfile::splitTokens(ln.text, 4, tok, rest) || !rest.empty() ||
                !parseInt(tok[2], c.start) || !parseInt(tok[3], c.end))
                return fail(ln.number, "expected \"clip <name> <start> <end>\"");
            c.name = tok[1];
            // The end frame is inclusive: with 60 frames it can be at most 59. Equal start and end
            // make a valid clip of one frame.
            if (c.start < 0 || c.end < c.start || c.end >= nf.frameCount)
                return fail(ln.number, "clip frames outside the timeline");
            if (nf.findClip(c.name)) return fail(ln.number, "clip \"" + c.name + "\" named twice");
            nf.clips.push_back(std::move(c));
        } else if (kind == "key") {
            if (!nf.hasTimeline) return fail(ln.number, "key before the timeline line");
            if (!textfile::splitTokens(ln.text, 4, tok, rest))
                return fail(ln.number, "expected \"key <id> <frame> <property> <values>\"");
            int id;
            NodeFileKey k;
            if (!parseInt(tok[1], id) || !index.count(id))
                return fail(ln.number, "key names an undeclared node \"" + tok[1] + "\"");
            if (!parseInt(tok[2], k.frame) || k.frame < 0 || k.frame >= nf.frameCount)
                return fail(ln.number, "key frame outside the timeline");
            NodeFileProperty p;
            int values;
            // The property must be known before the values can be counted.
            if (!propertyByName(tok[3], p, values))
                return fail(ln.number, "unknown key property \"" + tok[3] + "\"");
            std::vector<std::string> all = textfile::tokens(ln.text);
            // The size test comes first so that all[4] and all[5] are read only when they exist: a
            // position key has 6 tokens, an opacity key 5. For single values v1 stays 0.
            if (all.size() != static_cast<size_t>(4 + values) || !parseFloat(all[4], k.v0) ||
                (values == 2 && !parseFloat(all[5], k.v1)))
                return fail(ln.number, "bad values for key property \"" + tok[3] + "\"");
            if (p == NodeFileProperty::Visible && k.v0 != 0 && k.v0 != 1)
                return fail(ln.number, "visible must be 0 or 1");
            if (p == NodeFileProperty::Opacity && (k.v0 < 0 || k.v0 > 255))
                return fail(ln.number, "opacity must be within 0-255");
            auto tkey = std::make_pair(id, static_cast<int>(p));
            auto it = trackIndex.find(tkey);
            // The first key of this node and property opens its track. The position is recorded
            // before the push, when it equals the current size.
            if (it == trackIndex.end()) {
                it = trackIndex.emplace(tkey, nf.tracks.size()).first;
                NodeFileTrack t;
                t.node = id;
                t.property = p;
                nf.tracks.push_back(std::move(t));
            }
            auto& keys = nf.tracks[it->second].keys;
            // Keys may come in any frame order. With frames 0 and 20 stored, a key at 10 goes
            // between them, while a second key at 20 replaces the first. Frames thus stay strictly
            // increasing, as sample() needs.
            auto pos = std::lower_bound(keys.begin(), keys.end(), k.frame,
                                        [](const NodeFileKey& a, int f) { return a.frame < f; });
            if (pos != keys.end() && pos->frame == k.frame)
                *pos = k;
            else
                keys.insert(pos, k);
        } else if (kind == "lwnode") {
            return fail(ln.number, "second header");
        } else {
            return fail(ln.number, "unknown item \"" + kind + "\"");
        }
    }
    // Reached when the text has a header but no node lines; there is no single line to blame, so
    // the message has no number.
    if (nf.nodes.empty()) {
        if (err) *err = "no root node";
        return false;
    }
    out = std::move(nf);
    return true;
}

}  // namespace lw
