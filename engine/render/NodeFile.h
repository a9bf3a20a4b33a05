#pragma once
// The editor-made node file with its timelines ("Node.csb").
//
// UTF-8 text, one item per line; '#' starts a comment line and blank lines are ignored:
//
//     lwnode 1
//     size <w> <h>
//     node <id> <parentId|-1> <group|sprite> <x> <y> <z> [<picture>]
//     prop <id> anchor <ax> <ay>
//     prop <id> scale <sx> <sy>
//     prop <id> rotation <deg>
//     prop <id> opacity <0-255>
//     prop <id> visible <0|1>
//     timeline <frameCount> <fps>
//     clip <name> <startFrame> <endFrame>
//     key <id> <frame> position <x> <y>
//     key <id> <frame> scale <sx> <sy>
//     key <id> <frame> rotation <deg>
//     key <id> <frame> opacity <a>
//     key <id> <frame> visible <0|1>
//
// The header comes first. Ids are small non-negative integers (below 4096), each declared
// once; node 0 is the root and the only node with parent -1; a parent is declared before its
// children. <picture> (the rest of the line, sprites only) is a frame name looked up in the
// frame cache first, else an image file. Positions are in the parent's space with origin
// bottom-left. Anchors default to (0.5, 0.5) for sprites and (0, 0) for groups.
//
// Timeline: frames 0..frameCount-1 at fps frames per second (fps above zero). Clip ranges lie
// within the timeline with start <= end. Between two keys of one node and property the value
// is interpolated linearly (visible steps: it holds until the next key); before the first key
// the first key's value holds, after the last the last key's. prop, clip and key lines must
// come after the node (and the timeline) they name.
#include <string>
#include <vector>

#include "engine/core/Geometry.h"

namespace lw {

struct NodeFileNode {
    enum class Kind { Group, Sprite };
    int id = 0;
    int parent = -1;
    Kind kind = Kind::Group;
    Vec2 position;
    int z = 0;
    std::string picture;
    Vec2 anchor;
    float scaleX = 1, scaleY = 1;
    float rotation = 0;
    int opacity = 255;
    bool visible = true;
};

enum class NodeFileProperty { Position, Scale, Rotation, Opacity, Visible };

struct NodeFileKey {
    int frame = 0;
    float v0 = 0, v1 = 0;  // (x, y), (sx, sy), or the single value in v0
};

/// Keys of one node and property, sorted by frame (a later key on the same frame replaces
/// the earlier one).
struct NodeFileTrack {
    int node = 0;
    NodeFileProperty property = NodeFileProperty::Position;
    std::vector<NodeFileKey> keys;

    /// The value at a (possibly fractional) frame by the interpolation rules above.
    NodeFileKey sample(float frame) const;
};

struct NodeFileClip {
    std::string name;
    int start = 0;
    int end = 0;
};

struct NodeFile {
    Size size;
    std::vector<NodeFileNode> nodes;  // in declaration order; nodes[0] is the root
    bool hasTimeline = false;
    int frameCount = 0;
    float fps = 60;
    std::vector<NodeFileClip> clips;
    std::vector<NodeFileTrack> tracks;

    const NodeFileClip* findClip(const std::string& name) const;
};

/// Parses a whole node file. On a malformed line returns false with "line N: reason" in err
/// and leaves `out` untouched.
bool parseNodeFile(const std::string& content, NodeFile& out, std::string* err);

}  // namespace lw
