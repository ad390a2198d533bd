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

namespace {

QtMessageHandler g_pOtherHandler = nullptr;

void DropLateStartWarning(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg
        && text.startsWith(QLatin1String("Qt WebEngine seems to be initialized from")))
        return;
    g_pOtherHandler(type, context, text);
}

} // namespace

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
    // Once, before the engine's first object; the engine itself makes it only once. Loaded
    // late on purpose (see above), the engine warns that it was not started with the
    // application; that warning is expected here and is kept off the user's terminal.
    g_pOtherHandler = qInstallMessageHandler(&DropLateStartWarning);
    QtWebEngineCore::initialize();
    qInstallMessageHandler(g_pOtherHandler);
    return new HtmlEngineView(view);
}

} // extern "C"
