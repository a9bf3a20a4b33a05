#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lw {

class Action;
class Node;

/// Steps the running actions of every node, once per frame.
///
/// Actions run in the order they were added. An action added during a frame takes its first
/// tick (startWithTarget) on the next frame's pass; one added between frames takes it on the
/// next pass. Targets and actions are retained while registered.
class ActionManager {
public:
    ActionManager();
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsFromTarget(Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    /// Marks the start of a frame: actions added from now on wait for the next frame.
    void beginFrame() { ++frame_; }
    void update(float dt);

private:
    struct Entry;
    std::vector<Entry*> entries_;
    uint64_t frame_ = 0;
    int updating_ = 0;
    void compact();
};

}  // namespace lw
