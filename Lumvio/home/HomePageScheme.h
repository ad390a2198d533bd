#pragma once

#include <QString>
#include <QUrl>

class HtmlEngineBrowser;

// The HTML views show the program's own pages (the home pages, the help pages and the
// post page) through a scheme of their own, whose handler answers only files of the
// folders those pages live in: a page loads its style sheet, decorator and images from
// beside itself, and no page reads any other local file.
namespace HomePageScheme {
inline constexpr char Name[] = "lumvio-page";
inline constexpr char Host[] = "local";

// Makes the scheme known to the web engine; before the application object exists.
void Register();
// Whether Register ran in this process and the web engine's module is there to show
// the pages.
bool IsRegistered();
// Whether Register ran in this process: its views show the pages, in the web engine or,
// where that cannot start, in the text engine.
bool IsAsked();
// Puts the handler on the browser's profile (once per profile).
void Install(HtmlEngineBrowser* browser);
// The scheme's address of a file; an anchor ("#name") after the path is kept.
QUrl UrlOfFile(const QString& pathWithAnchor);
// The local file an address of the scheme names, when it lies inside a page folder;
// empty otherwise.
QString FileOfUrl(const QUrl& url);
bool IsPageUrl(const QUrl& url);
// Whether a local file lies inside a page folder.
bool IsPageFile(const QString& path);
} // namespace HomePageScheme
