/*
 * Drives AutoCAD through automation calls, and through DDE for release 14 commands. The ACAD
 * functions turn a selector into a lambda or property path, often depending on the release in
 * CACADVERSION, and run it in a RetryWindow, which repeats failing attempts until the time limit
 * passes or AutoCAD is found gone. OACAD and CACADVERSION are shared by all of them and have to be
 * set before the calls can do their work. Failures mostly end as an empty result instead of an
 * exception, so callers have to look at what they get back.
 */
#include "autocad/fundde_ole.h"

#include "core/dbStructure.h"
#include "core/funApp.h"
#include "maker/inifilespec.h"
#include "maker/registry_functions.h"
#include "platform/acadsim/acadsim.h"
#include "platform/automation/dde.h"
#include "platform/automation/objecttable.h"
#include "platform/vfs/vfs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>

namespace orbi::autocad {

using automation::DispatchPtr;
using automation::getPath;
using automation::setPath;
using automation::toDispatch;
namespace hresult = automation::hresult;

// The attached AutoCAD; null means not attached. Code that dereferences it belongs inside a
// RetryWindow attempt that checks for null first.
automation::DispatchPtr OACAD;
QString CACADVERSION;
// The caption as last read by ACADCMD, empty if that read gave no text. ACADHANDLE falls back on
// it when AutoCAD does not answer.
std::optional<QString> CACADCAPTION;

namespace {

const QString kDdeService = QString::fromLatin1(acadsim::kDdeService);
const QString kDdeTopic = QString::fromLatin1(acadsim::kDdeTopic);

// Counts the times a call found AutoCAD gone or not attached; an outer call whose attempt saw
// the count move gives up at once as well.
int g_goneEvents = 0;

BridgeSettings defaultSettings()
{
    BridgeSettings s;
    bool ok = false;
    // A value of 2.5 gives a limit of 2500 ms. An unset, unreadable or negative value leaves the
    // limit that BridgeSettings starts with.
    const double seconds = qEnvironmentVariable("ORBI_ACAD_RETRY_SECONDS").toDouble(&ok);
    if (ok && seconds >= 0)
        s.retryLimit = std::chrono::milliseconds(qint64(seconds * 1000));
    return s;
}

BridgeSettings& settings()
{
    // The environment is read on the first use; a later change of the variable counts only after
    // resetBridgeSettings.
    static BridgeSettings s = defaultSettings();
    return s;
}

bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

// Asked anew on every attempt, so a retry works on the document that is active by then. OACAD must
// not be null here.
DispatchPtr activeDocument() { return OACAD->object(QStringLiteral("ActiveDocument")); }

QStringList toStringList(const QVariant& v)
{
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    // A single non-empty string becomes a list of one; an invalid value, as left by a failed call,
    // becomes an empty list.
    QStringList out;
    if (v.typeId() == QMetaType::QVariantList) {
        for (const QVariant& e : v.toList())
            out << e.toString();
    } else if (isText(v) && !v.toString().isEmpty()) {
        out << v.toString();
    }
    return out;
}

// A path in the form two names of the same file share: completed, upper case.
QString comparablePath(const QString& path) { return vfs::absolute(path.trimmed()).toUpper(); }

// Release 14: one DDE conversation per attempt; a failing exchange is repeated on the same
// client while the window lasts.
void ddeExecute(const RetryWindow& window, const QString& text)
{
    // This loop runs inside the attempt of ACADCMD and shares its window, so the two levels of
    // retrying do not add up to twice the time.
    automation::DdeClient client(kDdeService);
    for (;;) {
        if (client.requestTopic(kDdeTopic) && client.execute(text)) {
            client.close();
            return;
        }
        // Fetched before close, so that the error examined is the one of the exchange and not one
        // of the closing.
        const std::optional<automation::Error> error = client.lastError();
        client.close();
        // Passed on as an automation error, so that RetryWindow::run recognises it, counts it and
        // stops repeating.
        if (error && isGoneError(*error))
            throw *error;
        if (window.passed())
            throw AttemptFailed();
        retryPause(window);
    }
}

// OPEN: release 15 activates an open document of that very file (the full path decides: two
// drawings of the same name in different project folders are different drawings) and opens the
// file otherwise; other releases open it in the active document.
void openDrawing(const QString& path)
{
    if (isRelease15()) {
        const QString wanted = comparablePath(path);
        const DispatchPtr docs = OACAD->object(QStringLiteral("Documents"));
        const int count = docs->get(QStringLiteral("Count")).toInt();
        for (int i = 0; i < count; ++i) {
            const DispatchPtr doc = toDispatch(docs->call(QStringLiteral("Item"), i));
            if (!doc)
                continue;
            // A document without a full name is passed over, since completing an empty path could
            // yield something that is no drawing's name.
            const QString full = doc->get(QStringLiteral("FullName")).toString();
            if (!full.isEmpty() && comparablePath(full) == wanted) {
                OACAD->set(QStringLiteral("ActiveDocument"), automation::toVariant(doc));
                return;
            }
        }
        docs->call(QStringLiteral("Open"), path);
        return;
    }
    activeDocument()->call(QStringLiteral("Open"), path);
}

quintptr defaultFinder(const QString& title, const DispatchPtr& app)
{
    // AutoCAD knows its own window.
    if (const DispatchPtr acad = app ? app : OACAD) {
        // The attempt turns a failing call into a result that is not ok, so an AutoCAD that does
        // not answer leads on to the search among this process's windows. A caption that differs
        // from the title yields an invalid value and does the same.
        const automation::Result r = automation::attempt([&]() -> QVariant {
            if (acad->get(QStringLiteral("Caption")).toString() != title)
                return {};
            return acad->get(QStringLiteral("HWND"));
        });
        if (r.ok() && r.value.isValid() && r.value.toLongLong() != 0)
            return quintptr(r.value.toLongLong());
    }
    // A window of this process with that title (an AutoCAD stand-in living here).
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isWindow() && w->windowTitle() == title)
                return quintptr(w->winId());
    }
    return 0;
}

void defaultShower(quintptr handle, const DispatchPtr& app)
{
    if (const DispatchPtr acad = app ? app : OACAD) {
        const automation::Result r = automation::attempt([&] { return acad->get(QStringLiteral("HWND")); });
        // The handle may also belong to a widget of this process, so AutoCAD is addressed only if
        // the handle is its own.
        if (r.ok() && quintptr(r.value.toLongLong()) == handle) {
            // maximised (acWindowState 3), then in front; a failure of either is not looked at
            automation::attempt([&] { acad->set(QStringLiteral("WindowState"), 3); });
            automation::attempt([&] { acad->invoke(QStringLiteral("BringToFront")); });
            return;
        }
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // winId() would create a native window for a widget that has none. Testing the
            // attribute first keeps the comparison free of that side effect.
            if (w->isWindow() && w->testAttribute(Qt::WA_WState_Created) && quintptr(w->winId()) == handle) {
                w->showMaximized();
                w->raise();
                w->activateWindow();
                return;
            }
        }
    }
}

} // namespace

// ---- state and settings ---------------------------------------------------------------------------

bool isRelease15() { return CACADVERSION.contains(QLatin1String("15")); }
// With an empty or different CACADVERSION both release tests are false; ACADCMD then sends nothing
// and the release-dependent properties are skipped.
bool isRelease14() { return CACADVERSION.contains(QLatin1String("14")); }

BridgeSettings& bridgeSettings() { return settings(); }
// Reads the environment again and drops whatever was changed through bridgeSettings().
void resetBridgeSettings() { settings() = defaultSettings(); }

void resetConnectionState()
{
    // The three go together: a version kept from an earlier connection would choose the wrong
    // property paths for the next one.
    OACAD.reset();
    CACADVERSION.clear();
    CACADCAPTION.reset();
}

// ---- the retry rule ---------------------------------------------------------------------------------

core::ErrorAnswer ACADERROR(const core::ErrorObject& error) { core::breakOut(error); }

// A counter and not a flag, so that each of several nested runs can compare it with its own
// earlier reading and nobody has to clear it.
void noteAcadGone() { ++g_goneEvents; }

bool isGoneError(const automation::Error& error) { return error.code() == hresult::ServerUnavailable; }

void retryPause(const RetryWindow& window)
{
    using namespace std::chrono;
    const auto deadline = window.start() + settings().retryLimit;
    auto pause = duration_cast<milliseconds>(settings().retryPause);
    // The extra millisecond carries the sleep past the deadline, because passed() asks for more
    // than the limit. With a pause of 500 ms and 120 ms left it sleeps 121 ms, and the next check
    // ends the window.
    const auto left = duration_cast<milliseconds>(deadline - RetryWindow::Clock::now()) + milliseconds(1);
    if (left < pause)
        pause = left;
    // Past the deadline the rest is zero or negative; a negative count would turn into a huge
    // unsigned sleep.
    if (pause < milliseconds(1))
        pause = milliseconds(1);
    QThread::msleep(static_cast<unsigned long>(pause.count()));
}

RetryWindow::RetryWindow() : RetryWindow(Clock::now()) {}

// ACADERROR is the error handler while the window lives, and the destructor puts the previous one
// back. Nested windows therefore have to end in reverse order, as local variables do.
RetryWindow::RetryWindow(Clock::time_point start) : m_start(start), m_previous(core::setErrorHandler(ACADERROR)) {}

RetryWindow::~RetryWindow() { core::setErrorHandler(std::move(m_previous)); }

// The limit is read on each call, so a changed setting also applies to a window that is already
// open.
bool RetryWindow::passed() const { return Clock::now() - m_start > settings().retryLimit; }

namespace {

// While a call waits for a busy AutoCAD the user sees it: a wait cursor and a line in the status
// bar, painted during the pauses (clicks stay out: they would start more AutoCAD work in the
// middle of this one).
class BusyFeedback {
public:
    BusyFeedback()
    {
        // Override cursors form a stack, so each one set here needs exactly one restore in the
        // destructor.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        core::SETSTATUSBARTEXT(kAcadBusyText);
        paint();
    }
    ~BusyFeedback()
    {
        QGuiApplication::restoreOverrideCursor();
        core::SETSTATUSBARTEXT(QString());
    }
    // A copy would restore the cursor a second time and take away one set elsewhere.
    BusyFeedback(const BusyFeedback&) = delete;
    BusyFeedback& operator=(const BusyFeedback&) = delete;
    // Timers and posted events still run here, so code triggered by them can execute in the middle
    // of a waiting call.
    static void paint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers); }
};

} // namespace

std::optional<QVariant> RetryWindow::run(const std::function<QVariant()>& attempt, bool needsAcad)
{
    // Filled after the first failure that will be retried, so a call that succeeds at once shows
    // nothing. Leaving the function by any way removes the feedback.
    std::optional<BusyFeedback> busy;
    for (;;) {
        // Read anew each round: if a nested call inside the attempt finds AutoCAD gone, the count
        // differs below and this run gives up without waiting.
        const int goneBefore = g_goneEvents;
        // Checked on every round, since events handled during a pause can run code that drops
        // OACAD.
        if (needsAcad && !OACAD) {
            noteAcadGone();
            return std::nullopt;
        }
        try {
            return attempt();
        } catch (const automation::Error& e) {
            if (isGoneError(e))
                noteAcadGone();
        } catch (const core::ErrorBreak&) {
        } catch (const std::exception&) {
        }
        // Tested after the attempt, so at least one attempt is made even if the window had already
        // passed on entry.
        if (g_goneEvents != goneBefore || passed())
            return std::nullopt;
        if (!busy)
            busy.emplace();
        retryPause(*this);
        BusyFeedback::paint();
    }
}

void raiseAutomationError(const automation::Error& error)
{
    core::ErrorObject e;
    e.subSystem = error.source();
    e.subCode = int(error.code());
    e.description = error.description();
    e.operation = error.member();
    core::raiseError(e);
    // Reached if raiseError returns; whatever answer it gave is dropped.
    core::breakOut(e); // the error allows neither retry nor default
}

// ---- CHKOLEOPEN and the command channel ----------------------------------------------------------------

QString ACADPROGID()
{
    // A setting of 15 gives "AutoCAD.Application.15"; without an ini object or with a blank
    // setting the ProgID carries no release.
    const maker::INIFILESPEC* ini = core::OINI();
    const QString suffix = ini ? ini->GETSTRING(QStringLiteral("System"), QStringLiteral("ACADVERSION")).trimmed() : QString();
    return suffix.isEmpty() ? QStringLiteral("AutoCAD.Application") : QStringLiteral("AutoCAD.Application.") + suffix;
}

bool CHKOLEOPEN()
{
    // Asks once, without a retry window, and drops the object it gets: OACAD stays as it is.
    return automation::attempt([] { automation::getActiveObject(ACADPROGID()); }).ok();
}

void ACADCMD(const QString& text)
{
    RetryWindow window; // the caption read counts against the command's window
    const QVariant caption = ACADGETPROPERTY(QStringLiteral("CAPTION"));
    CACADCAPTION = isText(caption) ? std::optional<QString>(caption.toString()) : std::nullopt;
    // For other releases the attempt does nothing, so it is run without asking for an attached
    // AutoCAD.
    const bool sends = isRelease15() || isRelease14();
    window.run(
        [&]() -> QVariant {
            if (isRelease15())
                activeDocument()->call(QStringLiteral("SendCommand"), text);
            else if (isRelease14())
                ddeExecute(window, text);
            return {};
        },
        sends);
}

// ---- the call family --------------------------------------------------------------------------------

QVariant ACADMETHOD(const QString& selector, const QVariantList& args)
{
    const QString sel = selector.toUpper();
    const bool needsArgument = sel == QLatin1String("LOADARX") || sel == QLatin1String("SAVEAS") ||
                               sel == QLatin1String("OPEN") || sel == QLatin1String("UNLOADARX");
    // Without its argument the call cannot succeed however often it is repeated.
    if (needsArgument && args.isEmpty())
        return {};
    const QVariant first = args.value(0);
    // The lambdas hold first by reference, so body must not outlive this call.
    std::function<QVariant()> body;
    if (sel == QLatin1String("LOADARX"))
        body = [&] { return OACAD->call(QStringLiteral("LoadArx"), first); };
    else if (sel == QLatin1String("QUIT"))
        body = [] { return OACAD->invoke(QStringLiteral("Quit")); };
    else if (sel == QLatin1String("ZOOMEXTENTS"))
        body = [] { return OACAD->invoke(QStringLiteral("ZoomExtents")); };
    else if (sel == QLatin1String("SAVEAS"))
        body = [&] { return activeDocument()->call(QStringLiteral("SaveAs"), first); };
    else if (sel == QLatin1String("OPEN"))
        body = [&] {
            openDrawing(first.toString());
            return QVariant();
        };
    else if (sel == QLatin1String("LISTARX"))
        body = [] { return OACAD->invoke(QStringLiteral("ListArx")); };
    else if (sel == QLatin1String("UNLOADARX"))
        body = [&] {
            OACAD->call(QStringLiteral("UnloadArx"), first);
            return QVariant();
        };
    else
        return {};
    RetryWindow window;
    // A failed call and one that returns nothing look the same to the caller; OPEN and UNLOADARX
    // give an invalid value even when they succeed.
    return window.run(body).value_or(QVariant());
}

QVariant ACADGETPROPERTY(const QString& selector)
{
    const QString sel = selector.toUpper();
    const bool r14 = isRelease14();
    const bool r15 = isRelease15();
    std::function<QVariant()> body;
    if (sel == QLatin1String("SUPPORTPATH")) {
        if (r14)
            body = [] { return getPath(OACAD, QStringLiteral("Preferences.SupportPath")); };
        else if (r15)
            body = [] { return getPath(OACAD, QStringLiteral("Preferences.Files.SupportPath")); };
    } else if (sel == QLatin1String("PRINTERSTYLESHEETPATH")) {
        if (r14)
            return QString(); // release 14 has no plot styles
        if (r15)
            body = [] { return getPath(OACAD, QStringLiteral("Preferences.Files.PrinterStyleSheetPath")); };
    } else if (sel == QLatin1String("ACTIVEPROFILE")) {
        if (r14)
            body = [] { return getPath(OACAD, QStringLiteral("Preferences.ActiveProfile")); };
        else if (r15)
            body = [] { return getPath(OACAD, QStringLiteral("Preferences.Profiles.ActiveProfile")); };
    } else if (sel == QLatin1String("CAPTION")) {
        body = [] { return OACAD->get(QStringLiteral("Caption")); };
    } else if (sel == QLatin1String("VISIBLE")) {
        body = [] {
            // A value that is not a bool counts as true only if it is exactly -1.
            const QVariant v = OACAD->get(QStringLiteral("Visible"));
            // a VARIANT_BOOL is -1 for true
            return QVariant(v.typeId() == QMetaType::Bool ? v.toBool() : v.toLongLong() == -1);
        };
    } else if (sel == QLatin1String("ACTIVEDOCUMENT")) {
        body = [] { return OACAD->get(QStringLiteral("ActiveDocument")); };
    }
    // No body means an unknown selector, or a property whose path is not known for this release.
    // AutoCAD is not contacted then.
    if (!body)
        return {};
    RetryWindow window;
    return window.run(body).value_or(QVariant());
}

void ACADSETPROPERTY(const QString& selector, const QVariant& value)
{
    const QString sel = selector.toUpper();
    const bool r14 = isRelease14();
    const bool r15 = isRelease15();
    QString path;
    if (sel == QLatin1String("VISIBLE"))
        path = QStringLiteral("Visible");
    else if (sel == QLatin1String("SUPPORTPATH"))
        path = r14 ? QStringLiteral("Preferences.SupportPath") : r15 ? QStringLiteral("Preferences.Files.SupportPath") : QString();
    else if (sel == QLatin1String("PRINTERSTYLESHEETPATH"))
        path = r14 ? QString() : r15 ? QStringLiteral("Preferences.Files.PrinterStyleSheetPath") : QString();
    else if (sel == QLatin1String("ACTIVEPROFILE"))
        path = r14 ? QStringLiteral("Preferences.ActiveProfile")
             : r15 ? QStringLiteral("Preferences.Profiles.ActiveProfile")
                   : QString();
    // Unknown selectors and properties without a path for this release are dropped silently. The
    // result of the run below is not looked at either, so the caller does not learn of a failure.
    if (path.isEmpty())
        return;
    RetryWindow window;
    window.run([&] {
        setPath(OACAD, path, value);
        return QVariant();
    });
}

QVariant ACADVAR(const QString& name)
{
    const QString variable = name.toUpper();
    RetryWindow window;
    const std::optional<QVariant> v =
        window.run([&] { return activeDocument()->call(QStringLiteral("GetVariable"), variable); });
    // Failure is the bool false here, not an invalid value as in ACADGETPROPERTY. A caller has to
    // check the type to tell it from a variable whose value is 0.
    return v ? *v : QVariant(false);
}

// ---- window, ARX modules, release ------------------------------------------------------------------------

Service<AcadWindowHooks>& acadWindowHooks()
{
    static Service<AcadWindowHooks> slot;
    return slot;
}

quintptr FINDACADWINDOW(const QString& title, const DispatchPtr& app)
{
    // A finder that is set replaces the default search entirely: if it returns 0, there is no
    // second search.
    const WindowFinder& finder = acadWindowHooks()->finder;
    return finder ? finder(title, app) : defaultFinder(title, app);
}

void SHOWACADWINDOW(quintptr handle, const DispatchPtr& app)
{
    if (const WindowShower& shower = acadWindowHooks()->shower)
        shower(handle, app);
    else
        defaultShower(handle, app);
}

quintptr ACADHANDLE()
{
    // The live caption comes first, because the title has to match the window exactly and the
    // remembered one may be out of date.
    const QVariant caption = ACADGETPROPERTY(QStringLiteral("CAPTION"));
    QString title;
    if (isText(caption))
        title = caption.toString();
    else if (CACADCAPTION)
        title = *CACADCAPTION;
    else
        return 0;
    return FINDACADWINDOW(title);
}

void ACADSHOW()
{
    if (const quintptr handle = ACADHANDLE())
        SHOWACADWINDOW(handle);
}

void ACADUNLOADARX(const QStringList& names)
{
    QStringList loaded;
    // If the list cannot be read it stays empty, and nothing is unloaded.
    for (const QString& entry : toStringList(ACADMETHOD(QStringLiteral("LISTARX"))))
        loaded << entry.toUpper();
    for (const QString& name : names) {
        QString module = name.toUpper();
        // The name "tools" becomes "TOOLS.ARX" and must equal a whole list entry; an entry that
        // includes a folder does not match it.
        if (!module.contains(QLatin1String(".ARX")))
            module += QStringLiteral(".ARX");
        if (loaded.contains(module))
            ACADMETHOD(QStringLiteral("UNLOADARX"), {module});
    }
}

QString GETACADVERSION()
{
    const maker::CLASS_HKLM hklm;
    const QString base = QStringLiteral("Software\\Autodesk\\AutoCAD");
    // CurVer is followed twice: under the base key it names the release, under the release key the
    // product. The names shown to the user are then read from base\release\product.
    const QString release = hklm.QUERYSTRING(base, QStringLiteral("CurVer"));
    const QString product = hklm.QUERYSTRING(base + QChar('\\') + release, QStringLiteral("CurVer"));
    const QString key = base + QChar('\\') + release + QChar('\\') + product;
    return hklm.QUERYSTRING(key, QStringLiteral("ProductName")) + QStringLiteral(", Release ") +
           hklm.QUERYSTRING(key, QStringLiteral("Release"));
}

// ---- AutoLISP strings -------------------------------------------------------------------------------------

QString LISPESCAPE(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    // A single pass over the source text, so the backslashes added here are not escaped again.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            // Other control characters become a backslash and three octal digits: code 27 turns
            // into \033. The fixed width keeps a digit that follows from being read as part of the
            // code.
            if (c.unicode() < 0x20)
                out += QChar('\\') + QStringLiteral("%1").arg(c.unicode(), 3, 8, QChar('0'));
            else
                out += c;
        }
    }
    return out;
}

// Takes raw text; text that already went through LISPESCAPE would have its backslashes doubled.
// Empty text gives a pair of quotes.
QString LISPSTRING(const QString& text) { return QChar('"') + LISPESCAPE(text) + QChar('"'); }

} // namespace orbi::autocad
