#pragma once

#include <QString>

// What the program's own pages do with the addresses their links lead out of the view.
namespace PageLinks {
// Hands a clicked address outside the view: a media file or a web page to the desktop,
// the service's episode and podcast links to the controllers, mailto to the mail
// program; any other address goes nowhere.
void OpenOutside(const QString& link);
// Subscribes to a web feed as any feed link does (asking first unless subscribing
// without asking was chosen) and brings the subscriptions up; a known feed gets the
// warning text. False when nothing was subscribed or offered.
bool SubscribeToFeed(const QString& address, const QString& alreadyText);
// Puts the hovered link on the main window's status line; local files and the pages' own
// addresses (anchors of the page on show) say nothing there and leave it as it is.
void ShowHoveredLink(const QString& link);
} // namespace PageLinks
