#pragma once

#include "platform/WinMessages.h"

#include <QtGlobal>

// Numbers of the subscriptions controller: its timers, version texts and store names.

// Timers: the floor of every interval, the start-up sync, the statistics and message
// checks, and a minute of a sync cycle.
constexpr quint64 MAINCTRL_TIMER_FLOOR_MS = 5000;
constexpr quint64 MAINCTRL_STARTUP_SYNC_MS = 2500;
constexpr quint64 MAINCTRL_STATISTICS_MS = 20000;
constexpr quint64 MAINCTRL_MESSAGE_CHECK_MS = 1800000;
constexpr quint64 MAINCTRL_FIRST_MESSAGE_CHECK_MS = 5000;
constexpr quint64 MAINCTRL_MS_PER_MINUTE = 60000;
// The first timer id the controller hands out; ids are never 0.
constexpr unsigned MAINCTRL_FIRST_TIMER_ID = 7000;

// Record numbers the controller hands out for new tree items start here.
constexpr int MAINCTRL_FIRST_VALID_ID = 100;
// A new channel or dynamic OPML list checks its feed this often, in minutes.
constexpr int MAINCTRL_NEW_ITEM_SYNC_MINUTES = 30;

// Counters of new and unread posts, by position.
enum : int {
    COUNTER_NEW_OTHER = 0,
    COUNTER_NEW_AUDIO = 1,
    COUNTER_NEW_VIDEO = 2,
    COUNTER_UNREAD_OTHER = 3,
    COUNTER_UNREAD_AUDIO = 4,
    COUNTER_UNREAD_VIDEO = 5,
    COUNTER_SET_ONLY = 6,
    COUNTER_NEW_DOWNLOADS = 7,
    COUNTER_COUNT = 8,
};
// Kinds of posts the counters tell apart.
constexpr int POST_KIND_COUNT = 3;

// Work handed to the controller thread from another thread (lParam: the work record).
constexpr unsigned WM_MAINCTRL_RUN = WM_APP + 720;
