#pragma once

#include "LumvioBaseExport.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class CFixHtmlView;
class QWidget;

// The web engine's browser inside an HTML view, as the view uses it. The engine and all
// code that touches it live in a module of their own beside the program (libLumvioWeb.so),
// loaded when the first browser is made after the first paint: linked into the program,
// the engine's relocations alone cost every start a good part of its time.
class HtmlEngineBrowser {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    using ScriptDone = std::function<void(const QVariant&)>;
    using FileOfUrl = std::function<QString(const QUrl&)>;

    virtual ~HtmlEngineBrowser() = default;

    // The browser's window, made without a parent; the view places it.
    virtual QWidget* GetWidget() = 0;
    virtual void Load(const QUrl& url, const Headers& headers, const QByteArray& postData) = 0;
    virtual QString GetTitle() const = 0;
    virtual QUrl GetUrl() const = 0;
    // Runs the script in the program's own world, which runs even with the page's scripts
    // off; done gets the result, unless the browser is gone by then.
    virtual void RunScript(const QString& script, ScriptDone done = {}) = 0;
    // From the view's first initial update on, the view decides about context menus.
    virtual void AttachDefaultSite() = 0;
    virtual void SetCustomMenuID(int menuId) = 0;
    // Answers the scheme's GET requests of the browser's profile with the local file that
    // fileOfUrl names for the address; an empty name refuses it. Once per profile.
    virtual void InstallPageScheme(const QByteArray& scheme, FileOfUrl fileOfUrl) = 0;
};

namespace HtmlEngine {
// The module's file name beside the program.
inline constexpr char ModuleFileName[] = "libLumvioWeb.so";

// Makes a scheme whose addresses have a host (so relative addresses work) known to the
// engine. Kept until the module loads, which registers it before any browser exists.
LUMVIOBASE_EXPORT void RegisterScheme(const QByteArray& name);
LUMVIOBASE_EXPORT bool IsSchemeRegistered(const QByteArray& name);
// Whether the module can be used: it lies beside the program, loaded if it was tried, and
// the engine can start in this process (not as root with its sandbox on). Without it the
// views show their pages with the text engine.
LUMVIOBASE_EXPORT bool IsAvailable();
// Loads the OpenGL driver the engine's browsers draw with, once, while the engine can
// start: the engine's own start is then shorter by that time.
LUMVIOBASE_EXPORT void LoadOpenGLDriver();
// The view's browser, made by the module, which the first call loads; null when the
// module cannot be loaded. The view places the browser's window.
LUMVIOBASE_EXPORT HtmlEngineBrowser* CreateBrowser(CFixHtmlView* view);
// The module file used from now on; empty for the one beside the program (tests).
LUMVIOBASE_EXPORT void SetModulePath(const QString& path);
} // namespace HtmlEngine
