#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace qel::host {

// A value shared by command handlers behind its own lock. A holder that
// throws while holding the lock leaves the value in an unknown state, so the
// lock is marked poisoned and every later access reports that instead of
// reading a half-changed value.
template <class T> class ManagedState {
  public:
    explicit ManagedState(std::string name, T initial = T{})
        : name_(std::move(name)), value_(std::move(initial)) {}

    ManagedState(const ManagedState&) = delete;
    ManagedState& operator=(const ManagedState&) = delete;

    // Runs `fn(value)` under the lock and returns its (non-void) result, or
    // nullopt when the lock is poisoned; `poison_error()` then says why.
    template <class Fn> auto with_lock(Fn&& fn) -> std::optional<std::invoke_result_t<Fn, T&>> {
        std::lock_guard lock(mutex_);
        if (poisoned_)
            return std::nullopt;
        try {
            return std::forward<Fn>(fn)(value_);
        } catch (...) {
            poisoned_ = true;
            throw;
        }
    }

    std::string poison_error() const {
        return "the " + name_ + " lock is poisoned: a previous holder failed";
    }

    bool poisoned() const {
        std::lock_guard lock(mutex_);
        return poisoned_;
    }

  private:
    std::string name_;
    mutable std::mutex mutex_;
    bool poisoned_ = false;
    T value_;
};

} // namespace qel::host
