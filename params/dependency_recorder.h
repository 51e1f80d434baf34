#pragma once
// Which parameters a formula reads: every host callback that reads a
// parameter marks it here, and the parameter set turns the marks into the
// order in which parameters must be evaluated and into each control's
// dependency flags.
//
// Positions and numbers are kept as ints: the original's byte-sized list
// could not order a device of more than 256 parameters.

#include <algorithm>
#include <cstdint>
#include <vector>

class CDependencyRecorder {
public:
    void Resize(int count) { m_flags.assign(std::size_t(count < 0 ? 0 : count), 0); }
    void ClearFlags() { std::fill(m_flags.begin(), m_flags.end(), 0); }
    void Mark(int n) {
        if (n >= 0 && std::size_t(n) < m_flags.size())
            m_flags[std::size_t(n)] = 1;
    }
    const std::vector<std::uint8_t>& Flags() const { return m_flags; }

    void SetOrder(std::vector<int> order) { m_order = std::move(order); }
    const std::vector<int>& Order() const { return m_order; }
    // Moves every marked parameter that stands after `a` to just before it,
    // in ascending order of the marked numbers.
    void ReorderBy(int a);

private:
    std::vector<std::uint8_t> m_flags;
    std::vector<int> m_order;
};
