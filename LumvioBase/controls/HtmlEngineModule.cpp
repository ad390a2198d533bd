#include "controls/HtmlEngineBrowser.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using RegisterSchemeEntry = void (*)(const char* name);
using CreateBrowserEntry = HtmlEngineBrowser* (*)(CFixHtmlView* view);

struct ModuleState {
    QString m_sPath;
    // Tried once per path: a module that failed to load is not tried again.
    bool m_bTried = false;
    // Every module loaded; none is unloaded.
    std::vector<std::unique_ptr<QLibrary>> m_aLibraries;
    RegisterSchemeEntry m_pRegisterScheme = nullptr;
    CreateBrowserEntry m_pCreateBrowser = nullptr;
    QList<QByteArray> m_aSchemes;
    // The schemes the loaded module has made known to the engine.
    QList<QByteArray> m_aSchemesRegistered;
};

ModuleState& State()
{
    static ModuleState state;
    return state;
}

QString ModulePath()
{
    const ModuleState& state = State();
    if (!state.m_sPath.isEmpty())
        return state.m_sPath;
    return QCoreApplication::applicationDirPath() + QLatin1Char('/')
        + QLatin1String(HtmlEngine::ModuleFileName);
}

void RegisterPendingSchemes(ModuleState& state)
{
    if (!state.m_pRegisterScheme)
        return;
    for (const QByteArray& name : std::as_const(state.m_aSchemes)) {
        if (state.m_aSchemesRegistered.contains(name))
            continue;
        state.m_pRegisterScheme(name.constData());
        state.m_aSchemesRegistered.append(name);
    }
}

// The engine refuses to run as root with its sandbox on, and ends the whole process as it
// refuses: there the pages show in the text engine, unless the user turned the sandbox off.
bool SandboxRefusesRoot()
{
    if (geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return false;
    const QStringList flags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (flags.contains(QLatin1String("--no-sandbox")))
        return false;
    static bool said = false;
    if (!std::exchange(said, true))
        qWarning("Lumvio runs as root, where the web engine does not start with its sandbox: "
                 "pages show in the text engine. To use the web engine, set "
                 "QTWEBENGINE_DISABLE_SANDBOX=1 (outside pages are then shown without the "
                 "engine's sandbox).");
    return true;
}

// On a window system (the X server, Wayland) the engine's browser draws through OpenGL.
// Where the display gives none, the toolkit does not refuse the browser but fails hard at
// the first paint of the window that holds it: there the pages show in the text engine.
// The platforms without a screen (offscreen, as the tests run) draw it without OpenGL.
// Making the context loads the driver, once.
bool OpenGLMissing()
{
    static const bool missing = [] {
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("xcb") && platform != QLatin1String("wayland"))
            return false;
        QOpenGLContext context;
        if (context.create())
            return false;
        qWarning("This display gives no OpenGL, which the web engine draws with: pages show in "
                 "the text engine.");
        return true;
    }();
    return missing;
}

QtMessageHandler g_pOtherHandler = nullptr;

// Loaded late on purpose, the engine warns as it loads and starts that it was not started
// with the application; those warnings are expected and kept off the user's terminal.
void DropLateStartWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg
        && (text.startsWith(QLatin1String("Qt WebEngine seems to be initialized from a plugin"))
            || text.startsWith(
                QLatin1String("Attribute Qt::AA_ShareOpenGLContexts must be set before"))))
        return;
    g_pOtherHandler(type, context, text);
}

bool LoadModule(ModuleState& state)
{
    if (state.m_pCreateBrowser)
        return true;
    if (state.m_bTried || SandboxRefusesRoot())
        return false;
    state.m_bTried = true;
    if (OpenGLMissing())
        return false;
    auto library = std::make_unique<QLibrary>(ModulePath());
    // The engine keeps threads and static objects of its own: it stays to the end.
    library->setLoadHints(QLibrary::PreventUnloadHint);
    if (!g_pOtherHandler)
        g_pOtherHandler = qInstallMessageHandler(&DropLateStartWarnings);
    if (!library->load()) {
        qWarning("The web engine module is missing, pages show in the text engine: %s",
            qPrintable(library->errorString()));
        return false;
    }
    auto registerScheme
        = reinterpret_cast<RegisterSchemeEntry>(library->resolve("LumvioWebRegisterScheme"));
    auto createBrowser
        = reinterpret_cast<CreateBrowserEntry>(library->resolve("LumvioWebCreateBrowser"));
    if (!registerScheme || !createBrowser) {
        qWarning("The web engine module %s lacks its entry points", qPrintable(ModulePath()));
        return false;
    }
    state.m_aLibraries.push_back(std::move(library));
    state.m_pRegisterScheme = registerScheme;
    state.m_pCreateBrowser = createBrowser;
    RegisterPendingSchemes(state);
    return true;
}

} // namespace

namespace HtmlEngine {

void RegisterScheme(const QByteArray& name)
{
    ModuleState& state = State();
    if (!state.m_aSchemes.contains(name))
        state.m_aSchemes.append(name);
    RegisterPendingSchemes(state);
}

bool IsSchemeRegistered(const QByteArray& name)
{
    return State().m_aSchemes.contains(name);
}

bool IsAvailable()
{
    const ModuleState& state = State();
    if (state.m_pCreateBrowser)
        return true;
    return !state.m_bTried && QFileInfo(ModulePath()).isFile() && !SandboxRefusesRoot();
}

void LoadOpenGLDriver()
{
    static bool loaded = false;
    if (loaded || State().m_pCreateBrowser || !IsAvailable())
        return;
    loaded = true;
    // A context made and dropped: the driver stays loaded with the display's connection.
    OpenGLMissing();
}

HtmlEngineBrowser* CreateBrowser(CFixHtmlView* view)
{
    ModuleState& state = State();
    if (!LoadModule(state))
        return nullptr;
    return state.m_pCreateBrowser(view);
}

void SetModulePath(const QString& path)
{
    ModuleState& state = State();
    if (state.m_sPath == path)
        return;
    state.m_sPath = path;
    state.m_bTried = false;
    state.m_pRegisterScheme = nullptr;
    state.m_pCreateBrowser = nullptr;
    // A module loaded before stays loaded, and the schemes it registered stay known.
}

} // namespace HtmlEngine
