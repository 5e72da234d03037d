/*
 * Answers from a queue of samples while logging calls by function number.
 */
#include "scripted_mouse_driver.hpp"

namespace zarviko {

std::ostream& operator<<(std::ostream& out, const MouseCall& call) {
    out << "function " << call.function;
    // Only these functions carry arguments: {4, 10, 20} prints as "function 4(10, 20)", {3} as
    // "function 3".
    if (call.function == 4 || call.function == 7 || call.function == 8)
        out << "(" << call.first << ", " << call.second << ")";
    return out;
}

bool ScriptedMouseDriver::reset() {
    m_calls.push_back({0});
    return m_present;
}

MouseStatus ScriptedMouseDriver::status() {
    m_calls.push_back({3});
    if (m_samples.empty()) return {0, m_last.horizontal, m_last.vertical};
    // Remembered so that later calls can repeat its position.
    m_last = m_samples.front();
    m_samples.pop_front();
    return m_last;
}

} // namespace zarviko
