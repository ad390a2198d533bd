// The module's entry points, found by name by the program's HTML views.
#include "HtmlHostSite.h"

#include <QWebEngineUrlScheme>

namespace QtWebEngineCore {
// The engine's own start, exported but not in its public headers: it makes the OpenGL
// context the engine shares with the application. Linked into a program, the engine runs
// it as the application starts, which costs that start the making of a context (with the
// software renderer, its threads too); loaded late, the engine leaves it to its loader.
Q_DECL_IMPORT void initialize();
} // namespace QtWebEngineCore

extern "C" {

LUMVIOWEB_EXPORT void LumvioWebRegisterScheme(const char* name)
{
    const QByteArray schemeName(name);
    if (QWebEngineUrlScheme::schemeByName(schemeName).name() == schemeName)
        return;
    QWebEngineUrlScheme scheme(schemeName);
    // A host keeps relative addresses working (a page names its files beside itself).
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    QWebEngineUrlScheme::registerScheme(scheme);
}

LUMVIOWEB_EXPORT HtmlEngineBrowser* LumvioWebCreateBrowser(CFixHtmlView* view)
{
    // Once, before the engine's first object; the engine itself makes it only once.
    QtWebEngineCore::initialize();
    return new HtmlEngineView(view);
}

} // extern "C"
