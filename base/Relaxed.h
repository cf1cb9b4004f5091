#pragma once

#include <atomic>

/** A value that one thread may write while another reads it, without a lock.

    Every load and store is a relaxed atomic, so a reader always sees either the old or the new
    value (never a torn one) and ThreadSanitizer knows the access is intended. Unlike std::atomic
    it is copyable, so records made of such fields stay plain copyable values.
*/
template <typename T>
class Relaxed final
{
public:
    Relaxed() noexcept : value (T {}) {}
    Relaxed (T v) noexcept : value (v) {}
    Relaxed (const Relaxed& other) noexcept : value (other.load()) {}

    Relaxed& operator= (const Relaxed& other) noexcept
    {
        store (other.load());
        return *this;
    }

    Relaxed& operator= (T v) noexcept
    {
        store (v);
        return *this;
    }

    operator T() const noexcept { return load(); }

    T load() const noexcept { return value.load (std::memory_order_relaxed); }
    void store (T v) noexcept { value.store (v, std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};
