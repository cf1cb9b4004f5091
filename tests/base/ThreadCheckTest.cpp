/*
 * Proves that the thread-rule assertions fire when a rule is broken and stay silent when it is
 * kept. Every helper function sets up one situation from scratch: a claimed role, a scope for one
 * thread at a time, a ClockOutputs tied to a lock, or a pool refreshed from a spawned thread. The
 * first test runs the broken situations under GoogleTest's all-threads macro, because some
 * assertions fire on the spawned thread; the second calls the kept ones bare, so a stray assertion
 * fails it.
 */
#include "base/ThreadCheck.h"
#include "midi/MIDIOutputPool.h"
#include "sync/ClockOutputs.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingMidiDevices.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

// The statements that GoogleTest's failure-expecting macros run may not use local variables, so
// each case is a function of its own.
namespace
{
void claimHereThenCheckElsewhere()
{
    ThreadRole role;
    // The first assertion claims the role for the calling thread, so the same assertion on the
    // other thread is the one that fires.
    ZENDREL_ASSERT_THREAD_ROLE (role);
    std::thread other ([&] { ZENDREL_ASSERT_THREAD_ROLE (role); });
    other.join();
}

void claimHereAndCheckHereAgain()
{
    ThreadRole role;
    ZENDREL_ASSERT_THREAD_ROLE (role);
    ZENDREL_ASSERT_THREAD_ROLE (role);
    role.release();
    std::thread other ([&] { ZENDREL_ASSERT_THREAD_ROLE (role); }); // released: the other takes it
    other.join();
}

void enterWhileAnotherThreadIsInside()
{
    OneThreadAtATime guard;
    ZENDREL_ONE_THREAD_AT_A_TIME (guard);
    std::thread other ([&] { ZENDREL_ONE_THREAD_AT_A_TIME (guard); });
    other.join();
}

void enterAgainFromWithinThenAfterLeaving()
{
    OneThreadAtATime guard;
    {
        ZENDREL_ONE_THREAD_AT_A_TIME (guard);
        ZENDREL_ONE_THREAD_AT_A_TIME (guard);
    }
    std::thread other ([&] { ZENDREL_ONE_THREAD_AT_A_TIME (guard); });
    other.join();
}

void callAPartWithoutItsLock (bool lockHeldElsewhere)
{
    OwnedCriticalSection lock;
    ManualClock clock;
    RecordingMidiDevices devices { clock };
    MIDIOutputPool pool { devices };
    ClockOutputs outputs { pool, lock };

    if (! lockHeldElsewhere)
    {
        outputs.stop (0.0);
        return;
    }

    // Held by another thread is not held by this one.
    std::promise<void> held, done;
    // Two promises order the threads: held is set once the lock is taken, and the holder keeps it
    // until done is set, so the calls in between run while another thread owns it.
    std::thread holder (
        [&]
        {
            const OwnedCriticalSection::ScopedLockType sl (lock);
            held.set_value();
            done.get_future().wait();
        });
    held.get_future().wait();
    outputs.isEnabled (0); // an any-thread read: no check
    EXPECT_FALSE (lock.isHeldByCurrentThread());
    done.set_value();
    holder.join();
    // The one expected failure comes from this call, made after the holder has let go; the calls
    // above must add none.
    outputs.stop (0.0);
}

void callAPartWithItsLockHeldTwice()
{
    OwnedCriticalSection lock;
    ManualClock clock;
    RecordingMidiDevices devices { clock };
    MIDIOutputPool pool { devices };
    ClockOutputs outputs { pool, lock };
    const OwnedCriticalSection::ScopedLockType outer (lock);
    {
        const OwnedCriticalSection::ScopedLockType inner (lock);
        outputs.stop (0.0);
    }
    outputs.stop (0.0); // still held: the outer scope's
}

void refreshThePoolOffTheMessageThread()
{
    ManualClock clock;
    RecordingMidiDevices devices { clock };
    MIDIOutputPool pool { devices };
    std::thread other ([&] { pool.refreshDevices(); });
    other.join();
}
} // namespace

TEST (ThreadCheck, ABrokenThreadRuleFailsTheTestOnWhicheverThreadItFires)
{
    // The macro wants exactly one failure containing this text, so a helper that breaks its rule
    // twice fails here as surely as one that never does.
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS (claimHereThenCheckElsewhere(), "JUCE Assertion failure");
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS (enterWhileAnotherThreadIsInside(), "JUCE Assertion failure");
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS (refreshThePoolOffTheMessageThread(), "JUCE Assertion failure");
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS (callAPartWithoutItsLock (false), "JUCE Assertion failure");
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS (callAPartWithoutItsLock (true), "JUCE Assertion failure");
}

TEST (ThreadCheck, KeptRulesPassSilently)
{
    // Any assertion here would fail this test.
    claimHereAndCheckHereAgain();
    enterAgainFromWithinThenAfterLeaving();
    callAPartWithItsLockHeldTwice();
}
