/*
 * Gathers one snapshot of the followed clock on the message thread; `receiving` can be true only
 * while an input is followed, whatever the follower itself reports.
 */
#include "session/ClockHealth.h"

#include "session/Session.h"

ClockHealth ClockHealth::read (Session& session)
{
    JUCE_ASSERT_MESSAGE_THREAD

    ClockHealth health;
    health.following = session.getFollowedInputId().isNotEmpty();
    health.receiving = health.following && session.getClockFollower().isReceivingClock();
    health.tracker = session.getClockTracker().getHealth();
    health.hasSendLateness = session.getEngine().getSendLatenessP99Ms (health.sendLatenessP99Ms);
    health.linkIgnored = session.getLinkSession().getNumIgnored();
    return health;
}
