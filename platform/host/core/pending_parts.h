// The files made beside their destinations and not yet put in place, for an early end to remove (a
// signal's handler, a console event's on a thread of the system's own). The host holds that end off
// while it adds and drops; the handler only reads, and sees a name whole before it is marked used.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace host {

template <typename Char, std::size_t longest>
class PendingParts {
public:
    // False for a name too long or more parts at once than a program makes: removed on the ordinary
    // ways out only.
    bool add(const std::basic_string<Char>& name) {
        for (int i = 0; i < slots && name.size() < longest; ++i) {
            if (used_[i]) continue;
            names_[i][name.copy(names_[i], name.size())] = Char{};
            return used_[i] = true;
        }
        return false;
    }
    void drop(const std::basic_string<Char>& name) {
        for (int i = 0; i < slots; ++i)
            if (used_[i] && name == names_[i]) used_[i] = false;
    }
    bool empty() const {
        return std::none_of(std::begin(used_), std::end(used_), [](const std::atomic<bool>& u) { return u.load(); });
    }
    template <typename Remove>
    void remove_all(Remove remove) const {  // in the handler
        for (int i = 0; i < slots; ++i)
            if (used_[i]) remove(names_[i]);
    }

private:
    static constexpr int slots = 4;
    Char names_[slots][longest];
    std::atomic<bool> used_[slots] = {};
};

// A part's name in its folder: ".dosv-" and six letters or digits, of one case where the file system
// does not tell cases apart; another at each call, and most likely another in another process. Where
// a file has the name already, the next is tried, so many times.
inline constexpr int part_name_tries = 100;
template <typename Char>
std::basic_string<Char> part_name(bool one_case) {
    static std::uint64_t state =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
        reinterpret_cast<std::uintptr_t>(&state) << 16;
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const unsigned kinds = one_case ? 36 : 62;
    std::string name = ".dosv-";
    for (std::uint64_t bits = state >> 16; name.size() < 12; bits /= kinds) name += letters[bits % kinds];
    return std::basic_string<Char>(name.begin(), name.end());
}

}  // namespace host
