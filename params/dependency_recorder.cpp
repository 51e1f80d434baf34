/*
 * Moves the flagged entries of m_order that follow a chosen entry to just before it, in flag-index
 * order.
 */
#include "params/dependency_recorder.h"

#include <algorithm>

void CDependencyRecorder::ReorderBy(int a) {
    auto at = std::find(m_order.begin(), m_order.end(), a);
    if (at == m_order.end())
        return;
    std::size_t position = std::size_t(at - m_order.begin());
    for (std::size_t i = 0; i < m_flags.size(); ++i) {
        if (!m_flags[i])
            continue;
        // Only entries after a's slot move: order 3,1,2 with a=3 and flags for 1 and 2 becomes
        // 1,2,3.
        const auto found = std::find(m_order.begin() + std::ptrdiff_t(position) + 1, m_order.end(), int(i));
        if (found == m_order.end())
            continue;
        m_order.erase(found);
        m_order.insert(m_order.begin() + std::ptrdiff_t(position), int(i));
        ++position;
    }
}
