#pragma once

#include "framework/FrameworkConstants.h"

// Page requests of the home tab: the command of a page request is its page code (the
// help page, PVM_HELP_PAGE, is the framework's).
enum : int {
    PVM_HOME_PAGE = 20001,
    PVM_SERVICE_LISTING_PAGE = 20002,
    PVM_DIRECTORY_PAGE = 20003,
    PVM_RESERVED_PAGE = 20004,
    PVM_SEARCH_INSIDE_PAGE = 20005,
    PVM_RATINGS_PAGE = 20006,
    PVM_TAG_LISTING_PAGE = 20007,
};

// Help page kinds (parameter of a help page request).
enum : int {
    HELPPAGE_HOWTOS = 1,
    HELPPAGE_TAG_LISTING = 2,
    HELPPAGE_ABOUT = 5,
};

// Page request parameters of the service pages.
enum : int {
    SERVICEPAGE_SITE_LISTING_QUERY = 1,
    SERVICEPAGE_DIRECTORY_HOME_QUERY = 2,
};

// Follow-up commands of page requests: a site listing of the channel in the record, and
// a new search inside the subscriptions.
constexpr int PAGE_FOLLOWUP_SITE_LISTING = 29840;
constexpr int PAGE_FOLLOWUP_NEW_SEARCH = 1;

// The counters of the highlights summary box.
constexpr int HOME_SUMMARY_COUNTS = 8;
// Usage statistic kinds of the statistics box and the days it shows.
enum : int {
    STATBOX_RETRIEVED = 0,
    STATBOX_READ = 1,
    STATBOX_PLAYED = 2,
    STATBOX_DOWNLOADED = 3,
    STATBOX_RATED = 4,
};
constexpr int STATBOX_DAYS = 5;
constexpr int STATBOX_BAR_WIDTH = 130;
constexpr int LASTACTION_SOURCE_TITLE_LENGTH = 25;
