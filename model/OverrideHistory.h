#pragma once
// The undo and redo history of the pauses the user restored: each edit (one pause toggled,
// all restored, all cut again) records the set of restored pauses it replaced. Undo hands
// back the set before the last edit, redo the one after it; a new edit drops what could
// be redone. A new analysis starts a new history. Plain value; no threads.

#include <cstddef>
#include <optional>
#include <set>
#include <vector>

namespace sorvane {

class OverrideHistory {
public:
    // Enough for an hour's editing of a long recording; the oldest steps go first.
    static constexpr std::size_t kLimit = 1000;

    // An edit replaced `before` with `after`; no step when they are equal.
    void record(const std::set<int>& before, const std::set<int>& after);
    // The set to show instead of `current`; absent when there is nothing to undo.
    [[nodiscard]] std::optional<std::set<int>> undo(const std::set<int>& current);
    [[nodiscard]] std::optional<std::set<int>> redo(const std::set<int>& current);

    [[nodiscard]] bool canUndo() const { return !m_undo.empty(); }
    [[nodiscard]] bool canRedo() const { return !m_redo.empty(); }
    void clear();

private:
    std::vector<std::set<int>> m_undo;
    std::vector<std::set<int>> m_redo;
};

} // namespace sorvane
