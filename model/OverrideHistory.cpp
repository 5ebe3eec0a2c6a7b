/*
 * Keeps two stacks of whole sets, newest at the back. Undo and redo each pop one stack and push
 * the caller's current set on the other, so the set on show stays with the caller.
 */
#include "model/OverrideHistory.h"

namespace sorvane {

void OverrideHistory::record(const std::set<int>& before, const std::set<int>& after) {
    if (before == after) {
        return;
    }
    // At 1000 steps the front, the oldest, makes room.
    if (m_undo.size() >= kLimit) {
        m_undo.erase(m_undo.begin());
    }
    m_undo.push_back(before);
    m_redo.clear();
}

std::optional<std::set<int>> OverrideHistory::undo(const std::set<int>& current) {
    if (m_undo.empty()) {
        return std::nullopt;
    }
    std::set<int> previous = std::move(m_undo.back());
    m_undo.pop_back();
    m_redo.push_back(current);
    return previous;
}

std::optional<std::set<int>> OverrideHistory::redo(const std::set<int>& current) {
    if (m_redo.empty()) {
        return std::nullopt;
    }
    std::set<int> next = std::move(m_redo.back());
    m_redo.pop_back();
    m_undo.push_back(current);
    return next;
}

void OverrideHistory::clear() {
    m_undo.clear();
    m_redo.clear();
}

} // namespace sorvane
