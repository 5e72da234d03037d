#include "runtime/keyboard.hpp"

#include "runtime/console.hpp"

#include <deque>
#include <map>

namespace zarviko {

namespace {

struct Keyboard {
    // Keys put there by KEYBOARD and keys taken in from the terminal; input still waiting in the
    // terminal is read in only when this is empty, so a replacement never drops what was typed ahead.
    std::deque<int> queue;
    int last = 0;
    std::map<int, Value> traps;
};

Keyboard& keyboard() {
    static Keyboard k;
    return k;
}

bool fill_from_terminal() {
    auto& q = keyboard().queue;
    if (!q.empty()) return true;
    if (auto key = console().take_typed_key()) q.push_back(*key);
    return !q.empty();
}

} // namespace

int INKEY() {
    if (!fill_from_terminal()) return 0;
    auto& k = keyboard();
    k.last = k.queue.front();
    k.queue.pop_front();
    return k.last;
}

int NEXTKEY() { return fill_from_terminal() ? keyboard().queue.front() : 0; }

int LASTKEY() { return keyboard().last; }

void wait_for_key() {
    while (NEXTKEY() == 0) console().wait_for_input();
}

namespace internal {
void KEYBOARD(std::string_view text) {
    auto& q = keyboard().queue;
    q.clear();
    for (unsigned char c : text) q.push_back(c == ';' ? 13 : c);
}
} // namespace internal

Value SETKEY(int key) {
    auto& traps = keyboard().traps;
    const auto found = traps.find(key);
    return found == traps.end() ? Value() : found->second;
}

Value SETKEY(int key, const Value& block) {
    Value old = SETKEY(key);
    auto& traps = keyboard().traps;
    if (block.is_block())
        traps[key] = block;
    else
        traps.erase(key);
    return old;
}

void reset_keyboard() { keyboard() = Keyboard{}; }

} // namespace zarviko
