/*
 * Finds a capability's place in the flag, number or string name table, searching a sorted copy
 * that each lookup builds on its first call and keeps for later ones.
 */
#include "runtime/terminal/terminfo_names.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zarviko::terminfo {
namespace {

// A list's names sorted, with their places: found by halving rather than by reading all 414.
struct Index {
    std::vector<std::pair<std::string_view, std::int16_t>> sorted;

    template <std::size_t N> explicit Index(const std::array<std::string_view, N>& names) {
        sorted.reserve(N);
        for (std::size_t i = 0; i < N; ++i) sorted.emplace_back(names[i], static_cast<std::int16_t>(i));
        // Pairs sort by name and then by place, so a name listed twice is found at its lower
        // place.
        std::sort(sorted.begin(), sorted.end());
    }

    int find(std::string_view name) const {
        const auto at =
            std::lower_bound(sorted.begin(), sorted.end(), name,
                             [](const auto& entry, std::string_view n) { return entry.first < n; });
        // lower_bound stops at the first name not less than the one sought, which may be a
        // different name or the end, so both are ruled out before the place is read.
        return at != sorted.end() && at->first == name ? at->second : -1;
    }
};

} // namespace

int flag_index(std::string_view name) {
    static const Index index(flag_names);
    return index.find(name);
}

int number_index(std::string_view name) {
    static const Index index(number_names);
    return index.find(name);
}

int string_index(std::string_view name) {
    static const Index index(string_names);
    return index.find(name);
}

} // namespace zarviko::terminfo
