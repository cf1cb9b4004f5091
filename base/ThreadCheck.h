#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

/** Debug checks for the thread rules that a comment would only promise: "only the timer thread",
    "one thread at a time (the MIDI input thread, or the message thread while no input delivers)",
    "with the engine lock held". They assert through jassert, so they are on wherever assertions
    are (debug builds, and every build with tests, where an assertion fails the test), and the
    checks compile to nothing elsewhere. None of them allocates, locks or makes a system call, so
    they may sit on the real-time path.
*/
#if JUCE_DEBUG || JUCE_LOG_ASSERTIONS
 #define ZENDREL_THREAD_CHECKS 1
#else
 #define ZENDREL_THREAD_CHECKS 0
#endif

/** A role one thread plays for as long as the object lives (the thread that runs the timer's
    work): the first thread to be checked takes the role, and every later check asserts that the
    same thread calls. */
class ThreadRole final
{
public:
    /** True when the calling thread plays the role, taking it when no thread has yet. */
    bool isCallerOrClaim() noexcept
    {
        const auto self = std::this_thread::get_id();
        auto expected = std::thread::id {};
        return owner.compare_exchange_strong (expected, self) || expected == self;
    }

    /** The next thread to be checked takes the role (when the thread playing it has ended). */
    void release() noexcept { owner = std::thread::id {}; }

private:
    std::atomic<std::thread::id> owner {};
};

/** Code that only one thread at a time may be inside (a MIDI input's delivery, and the message
    thread's reset while no input delivers): a Scope over it asserts that no other thread is inside.
    The same thread may enter again from within. */
class OneThreadAtATime final
{
public:
    class Scope final
    {
    public:
        explicit Scope (OneThreadAtATime& code) noexcept : guard (code)
        {
            const auto self = std::this_thread::get_id();
            auto expected = std::thread::id {};
            entered = guard.inside.compare_exchange_strong (expected, self);
            jassert (entered || expected == self); // another thread is inside
        }

        ~Scope()
        {
            if (entered)
                guard.inside = std::thread::id {};
        }

    private:
        OneThreadAtATime& guard;
        bool entered = false;

        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

private:
    std::atomic<std::thread::id> inside {};
};

/** A re-entrant lock (used as juce::CriticalSection is, through ScopedLockType) that knows, where
    thread checks are on, which thread holds it: the parts that must be called with it held check
    that they are (ZENDREL_ASSERT_HELD). */
class OwnedCriticalSection final
{
public:
    using ScopedLockType = juce::GenericScopedLock<OwnedCriticalSection>;

    OwnedCriticalSection() = default;

    void enter() const noexcept
    {
        lock.enter();
        noteEntered();
    }

    bool tryEnter() const noexcept
    {
        if (! lock.tryEnter())
            return false;

        noteEntered();
        return true;
    }

    void exit() const noexcept
    {
       #if ZENDREL_THREAD_CHECKS
        if (--depth == 0)
            holder = std::thread::id {};
       #endif
        lock.exit();
    }

    /** Where thread checks are on: whether the calling thread holds the lock (elsewhere: true). */
    bool isHeldByCurrentThread() const noexcept
    {
       #if ZENDREL_THREAD_CHECKS
        return holder.load() == std::this_thread::get_id();
       #else
        return true;
       #endif
    }

private:
    void noteEntered() const noexcept
    {
       #if ZENDREL_THREAD_CHECKS
        if (depth++ == 0)
            holder = std::this_thread::get_id();
       #endif
    }

    juce::CriticalSection lock;
   #if ZENDREL_THREAD_CHECKS
    mutable int depth = 0; // under `lock`
    mutable std::atomic<std::thread::id> holder {}; // written under `lock`, read by any thread
   #endif

    JUCE_DECLARE_NON_COPYABLE (OwnedCriticalSection)
};

#if ZENDREL_THREAD_CHECKS
 /** Asserts that the calling thread holds `lock` (an OwnedCriticalSection). */
 #define ZENDREL_ASSERT_HELD(lock) jassert ((lock).isHeldByCurrentThread())
 /** Asserts that the calling thread plays `role` (a ThreadRole). */
 #define ZENDREL_ASSERT_THREAD_ROLE(role) jassert ((role).isCallerOrClaim())
 /** Asserts, for the rest of the block, that no other thread runs code of `guard` (a OneThreadAtATime). */
 #define ZENDREL_ONE_THREAD_AT_A_TIME(guard) const OneThreadAtATime::Scope JUCE_JOIN_MACRO (zendrelOneThreadScope, __LINE__) (guard)
#else
 #define ZENDREL_ASSERT_HELD(lock)
 #define ZENDREL_ASSERT_THREAD_ROLE(role)
 #define ZENDREL_ONE_THREAD_AT_A_TIME(guard)
#endif
