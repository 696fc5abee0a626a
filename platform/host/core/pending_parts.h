// The files made beside their destinations and not yet put in place, by name, for an early end to
// remove: a signal's handler, or a console event's on a thread of the system's own. The host holds
// off that end while it adds and drops, and gives the call that removes a file; the handler only
// reads the table, and sees a name whole before it is marked used.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace host {

template <typename Char, std::size_t longest>
class PendingParts {
public:
    // False when the name is too long or the table full (more parts at once than a program makes):
    // that part is then removed on the ordinary ways out only.
    bool add(const std::basic_string<Char>& name) {
        for (int i = 0; i < slots && name.size() < longest; ++i) {
            if (used_[i]) continue;
            name.copy(names_[i], name.size());
            names_[i][name.size()] = Char{};
            used_[i] = true;
            ++count_;
            return true;
        }
        return false;
    }
    void drop(const std::basic_string<Char>& name) {
        for (int i = 0; i < slots; ++i) {
            if (!used_[i] || name != names_[i]) continue;
            used_[i] = false;
            --count_;
            return;
        }
    }
    bool empty() const { return count_ == 0; }
    // In the handler: remove is called with each name.
    template <typename Remove>
    void remove_all(Remove remove) const {
        for (int i = 0; i < slots; ++i)
            if (used_[i]) remove(names_[i]);
    }

private:
    static constexpr int slots = 4;
    Char names_[slots][longest];
    std::atomic<bool> used_[slots] = {};
    int count_ = 0;
};

}  // namespace host
