#pragma once

#include "controller/ControllerCommands.h"
#include "framework/FrameworkConstants.h"

#include <QLatin1String>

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

// The scripts of the directory service that answer the listing pages; a page request
// that carries an answer names its script in its link text.
inline constexpr QLatin1String SiteListingScript("getSiteListing_v2.php");
inline constexpr QLatin1String SearchListingScript("getSearchListing_v2.php");
inline constexpr QLatin1String DirectoryListingScript("getDirectoryListing_v2.php");
inline constexpr QLatin1String RatingListingScript("getRatingListing.php");
inline constexpr QLatin1String TagListingScript("getTagListing.php");

// Commands of the dialog launcher and the frame that the home pages ask for.
constexpr int CMD_DLG_INITIAL_SETTINGS = 29841;
constexpr int CMD_FRAME_OPEN_IN_BROWSER = 29836;
