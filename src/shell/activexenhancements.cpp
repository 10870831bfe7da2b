#include "shell/activexenhancements.h"

#include "shell/activexregistration.h"
#include "shell/activexsystem.h"
#include "shell/gesetze.h"
#include "shell/myshell.h"
#include "shell/wdtainfo.h"

#include "core/dbStructure.h"
#include "core/fun_Allgemein.h"
#include "core/funApp.h"
#include "maker/codetables.h"
#include "platform/automation/dispatchobject.h"
#include "platform/automation/objecttable.h"
#include "platform/text/cp1252.h"
#include "platform/ui/uiservice.h"
#include "platform/uicore/command.h"
#include "platform/vfs/vfs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

namespace orbi::shell {

namespace {

using automation::Error;
namespace hresult = automation::hresult;

const QString kRequest = QStringLiteral("ActiveX-Anfrage: ");
const QString kBoxTitle = QStringLiteral("Orbiplan Tessaron Zelvi");
const QString kPointImportProgId = QStringLiteral("mxpoints.application");

// Windows box styles of the message request: the box stays on top and comes to the front.
constexpr unsigned kSetForeground = 0x00010000;
constexpr unsigned kTopmost = 0x00040000;

void request(const QString& text) { core::LOGGING(kRequest + text); }

// Upper case by the Windows-1252 rule the system uses everywhere ("ß" stays).
QString upper(const QString& text)
{
    QByteArray bytes = text::toCp1252(text);
    text::upperCp1252InPlace(bytes.data(), std::size_t(bytes.size()));
    return text::fromCp1252(bytes);
}

// Makes keys from clients comparable with the upper-case literals below: " laufwerk " becomes
// "LAUFWERK".
QString normalised(const QString& text) { return upper(text.trimmed()); }

// A text argument: a text, or nothing (an empty text); anything else does not fit.
QString textArgument(const QVariantList& args, int index, const QString& member)
{
    // A left-out argument and an empty variant both read as an empty text.
    if (index >= args.size())
        return {};
    const QVariant& value = args.at(index);
    if (!value.isValid())
        return {};
    // Nothing is converted: a number is refused with a type mismatch although a variant could turn
    // it into text. The message counts arguments from 1, so index 0 is reported as argument 1.
    if (value.typeId() != QMetaType::QString)
        throw Error::client(hresult::TypeMismatch, QStringLiteral("Type mismatch in argument %1").arg(index + 1),
                            member);
    return value.toString();
}

QStringList& pointImportJournal()
{
    static QStringList journal;
    return journal;
}

// The point import as far as the system knows it: a server that only has to be there.
class PointImportStandIn : public automation::DispatchObject {
public:
    // One property is enough, because IMPORTPOINTSFROMDB only checks that the object can be had
    // and calls nothing on it.
    PointImportStandIn()
    {
        addProperty(QStringLiteral("Name"), [] { return QVariant(QStringLiteral("Orbiplan Punktimport")); });
    }
};

} // namespace

// ---- the methods --------------------------------------------------------------------------------

ACTIVEXENHANCEMENTS::ACTIVEXENHANCEMENTS(TSRZELVI& application, QObject* parent)
    : QObject(parent), m_app(application)
{
}

// Destroying m_tables deletes any code tables still held, which needs their full type;
// codetables.h is included here for that.
ACTIVEXENHANCEMENTS::~ACTIVEXENHANCEMENTS() = default;

// An unknown key gives an empty text rather than an error, and so does the active project while
// there is no main window. For the folder keys the first three letters name the folder wanted
// beside the work directory: "SYS-PFAD" asks for "SYS".
QString ACTIVEXENHANCEMENTS::GetSystemInfo(const QString& key)
{
    const QString k = normalised(key);
    const QString work = core::WORKDIRECTORY();
    QString result;
    if (k == QLatin1String("LAUFWERK")) {
        result = QString(vfs::currentDrive()) + QLatin1Char(':');
    } else if (k == QLatin1String("DBK-PFAD")) {
        result = work;
    } else if (k == QLatin1String("SYS-PFAD") || k == QLatin1String("GFK-PFAD") || k == QLatin1String("USR-PFAD")
               || k == QLatin1String("PRG-PFAD") || k == QLatin1String("DGM-PFAD")) {
        // Only the installation's own folder is exchanged, never a "DBK" in a folder name
        // further up the path.
        result = core::SIBLINGPATH(work, k.left(3), false);
    } else if (k == QLatin1String("AKTIVES-PROJEKT")) {
        if (MYSHELLWINDOW* shell = m_app.mainWindow()) {
            // Clients get a changed form of the name here: upper case, passed through STRNOUMLAUT,
            // with underscores for spaces, so "Neue Mitte" becomes "NEUE_MITTE". The window
            // object's AKTIVESPROJEKT property hands the name out as the shell gives it.
            result = core::STRNOUMLAUT(upper(shell->AKTIVESPROJEKT()));
            result.replace(QLatin1Char(' '), QLatin1Char('_'));
        }
    }
    // The log shows the key as it was compared, so a key that matched nothing can be found there
    // too.
    request(QStringLiteral("GetSystemInfo ") + k);
    return result;
}

void ACTIVEXENHANCEMENTS::ShowGesetz(const QString& name)
{
    const QString law = normalised(name);
    request(QStringLiteral("ShowGesetz ") + law);
    SHOWGESETZE(law);
}

void ACTIVEXENHANCEMENTS::ShowMessage(const QString& type, const QString& message)
{
    // The log takes type and message as they arrived, before the type is normalised and the bars
    // become line breaks.
    request(QStringLiteral("ShowMessage ") + type + QLatin1Char(' ') + message);
    const QString kind = normalised(type);
    QString text = message;
    // Clients send a bar for a line break: "A|B" is shown on two lines.
    text.replace(QLatin1Char('|'), QStringLiteral("\r\n"));
    // The boxes have no owner window, so these styles are what brings them in front of the client
    // that asked.
    const unsigned style = ui::mb::OK | kTopmost | kSetForeground;
    // The first three kinds differ only in their icon. OPNT_INFO opens the program's information
    // window and ignores the message; any other kind, an empty one included, gets a box naming the
    // unknown type instead of the message.
    if (kind == QLatin1String("INFO"))
        ui::messageBox(nullptr, kBoxTitle, text, style | ui::mb::ICONINFORMATION);
    else if (kind == QLatin1String("WARNING"))
        ui::messageBox(nullptr, kBoxTitle, text, style | ui::mb::ICONWARNING);
    else if (kind == QLatin1String("ERROR"))
        ui::messageBox(nullptr, kBoxTitle, text, style | ui::mb::ICONSTOP);
    else if (kind == QLatin1String("OPNT_INFO"))
        SHOWINFO(nullptr);
    else
        ui::messageBox(nullptr, QStringLiteral("Programmfehler"),
                       QStringLiteral("Messagebox vom Typ ") + kind + QStringLiteral(" nicht verfügbar!"),
                       style | ui::mb::ICONINFORMATION);
}

// The answer is 1 whatever the text, an empty one included.
int ACTIVEXENHANCEMENTS::Copy(const QString& text)
{
    request(QStringLiteral("Copy (Clipboard)") + text);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // A line break of this desktop's clipboard text.
    QString lines = text;
    // The bar stands for a line break as in ShowMessage, but becomes a single line feed here, not
    // a carriage return and line feed.
    lines.replace(QLatin1Char('|'), QLatin1Char('\n'));
    clipboard->setText(lines);
    return 1;
}

// Returns the table for this system, opening it if need be, or null when it cannot be opened. The
// object keeps ownership, and the pointer is good only until closeTable drops the table.
maker::CODETABLE* ACTIVEXENHANCEMENTS::table(System system)
{
    // A reference into m_tables, so filling it below is what keeps the table for later requests.
    std::unique_ptr<maker::CODETABLE>& slot = m_tables[system];
    if (!slot) {
        std::unique_ptr<maker::CODETABLE> t;
        // A new System value needs its own case, because t is used right after the switch without
        // a test for null.
        switch (system) {
        case ArcInfo: t = std::make_unique<maker::DBNUTZZUORD>(); break;
        case Stadtbau: t = std::make_unique<maker::DBSTADTBAU>(); break;
        case Wslc: t = std::make_unique<maker::DBWSLC>(); break;
        }
        // A table that cannot be opened is not kept: the next request tries again.
        if (t->USED())
            slot = std::move(t);
    }
    return slot.get();
}

QString ACTIVEXENHANCEMENTS::openTable(System system)
{
    // This must come before table(), which also returns a table that was open already. "1" means
    // that this very call opened it; "0" stands both for a table already open and for one that
    // cannot be opened. Since lookups open tables too, OpenWSLCDB answers "0" after a successful
    // CodeWSLCToTsr.
    if (m_tables[system])
        return QStringLiteral("0");
    return table(system) ? QStringLiteral("1") : QStringLiteral("0");
}

// Answers "1" when there was a table to close, else "0". Emptying the slot lets the next lookup or
// open request start with a fresh table.
QString ACTIVEXENHANCEMENTS::closeTable(System system)
{
    std::unique_ptr<maker::CODETABLE>& slot = m_tables[system];
    if (!slot)
        return QStringLiteral("0");
    slot->CLOSE();
    slot.reset();
    return QStringLiteral("1");
}

// The common path of the code lookups. It opens the table on demand and leaves it open, so clients
// need not call an Open method first. An empty answer can mean no table, an unknown code or an
// empty field.
QString ACTIVEXENHANCEMENTS::codeField(System system, const QString& code, const QString& field)
{
    maker::CODETABLE* t = table(system);
    // SEEKCODE has to succeed first: it places the table on the record that FIELDTEXT then reads.
    if (!t || !t->SEEKCODE(code))
        return {};
    return t->FIELDTEXT(field);
}

// The open and close methods pass on the "1" or "0" of openTable and closeTable as text, not as a
// number.
QString ACTIVEXENHANCEMENTS::OpenArcInfoDB()
{
    request(QStringLiteral("OpenArcInfoDB()"));
    return openTable(ArcInfo);
}

QString ACTIVEXENHANCEMENTS::OpenStadtbauDB()
{
    request(QStringLiteral("OpenStadtbauDB"));
    return openTable(Stadtbau);
}

QString ACTIVEXENHANCEMENTS::OpenWSLCDB()
{
    request(QStringLiteral("OpenWSLCDB"));
    return openTable(Wslc);
}

QString ACTIVEXENHANCEMENTS::CloseArcInfoDB()
{
    request(QStringLiteral("CloseArcInfoDB()"));
    return closeTable(ArcInfo);
}

QString ACTIVEXENHANCEMENTS::CloseStadtbauDB()
{
    request(QStringLiteral("CloseStadtbauDB"));
    return closeTable(Stadtbau);
}

QString ACTIVEXENHANCEMENTS::CloseWSLCDB()
{
    request(QStringLiteral("CloseWSLCDB"));
    return closeTable(Wslc);
}

// The three Code...ToTsr methods differ only in the table searched; each returns the CODE_NR field
// of the record found.
QString ACTIVEXENHANCEMENTS::CodeArcInfoToTsr(const QString& code)
{
    request(QStringLiteral("CodeArcInfoToTsr ") + code);
    return codeField(ArcInfo, code, QStringLiteral("CODE_NR"));
}

QString ACTIVEXENHANCEMENTS::CodeStadtbauToTsr(const QString& code)
{
    request(QStringLiteral("CodeStadtbauToTsr ") + code);
    return codeField(Stadtbau, code, QStringLiteral("CODE_NR"));
}

QString ACTIVEXENHANCEMENTS::CodeWSLCToTsr(const QString& code)
{
    request(QStringLiteral("CodeWSLCToTsr ") + code);
    return codeField(Wslc, code, QStringLiteral("CODE_NR"));
}

// Uses the same table and search as CodeWSLCToTsr, only with another field, so an unknown code
// again gives an empty text.
QString ACTIVEXENHANCEMENTS::GetWSLCDescription(const QString& code)
{
    request(QStringLiteral("GetWSLCDescription ") + code);
    return codeField(Wslc, code, QStringLiteral("DESCRIPT"));
}

QString ACTIVEXENHANCEMENTS::GetWSLCSpecify(const QString& code)
{
    request(QStringLiteral("GetWSLCSpecify ") + code);
    return codeField(Wslc, code, QStringLiteral("SPECIFY"));
}

// Clients pass the field name first and the code second, while codeField takes them the other way
// round. Both are texts, so the compiler would not notice a swap.
QString ACTIVEXENHANCEMENTS::GetWSLCField(const QString& fieldName, const QString& code)
{
    request(QStringLiteral("GetWSLCField ") + fieldName + QLatin1Char(' ') + code);
    // The name is a field name and nothing else: FIELDTEXT looks it up, it never evaluates it.
    return codeField(Wslc, code, fieldName);
}

// Returns 1 when the import server is running or could be started, else 0. The missing program is
// reported in a box; a server that fails to start gives only the 0.
int ACTIVEXENHANCEMENTS::IMPORTPOINTSFROMDB()
{
    // The file name is appended directly, so DBKPATH() has to end with its separator.
    if (!vfs::isFile(core::DBKPATH() + QStringLiteral("IMPPOINT.EXE"))) {
        ui::errorBox(nullptr, QStringLiteral("Orbiplan Tessaron Zelvi Punktimport"),
                     QStringLiteral("Ich habe das Programm zum Importieren der Punkte nicht gefunden!\r\n"
                                    "(IMPPOINT.EXE fehlt!)"));
        return 0;
    }
    // A running server is tried first, so that a second request does not start another. The
    // attempt's outcome is read from ok(), and the object itself is not kept.
    if (automation::attempt([] { return automation::getActiveObject(kPointImportProgId); }).ok())
        return 1;
    return automation::attempt([] { return automation::createObject(kPointImportProgId); }).ok() ? 1 : 0;
}

// ---- what clients see ---------------------------------------------------------------------------

namespace {

// A client's call on one of the program's objects is a command of its own: what it meets (a
// lock another workstation holds) is told in the request's name, as the log names requests.
class RequestNamedDispatch : public automation::Dispatch {
public:
    explicit RequestNamedDispatch(automation::DispatchPtr inner) : m_inner(std::move(inner)) {}

    QVariant getProperty(const QString& name) override
    {
        // The scope lasts until the inner call has returned, so whatever happens during the call
        // falls under a name such as "ActiveX-Anfrage GetSystemInfo". The setter and invoke do the
        // same.
        const ui::CommandScope command(requestName(name));
        return m_inner->getProperty(name);
    }
    void setProperty(const QString& name, const QVariant& value) override
    {
        const ui::CommandScope command(requestName(name));
        m_inner->setProperty(name, value);
    }
    QVariant invoke(const QString& name, const QVariantList& args) override
    {
        const ui::CommandScope command(requestName(name));
        return m_inner->invoke(name, args);
    }
    // Listing the names runs no request on the program, so it opens no command scope.
    QStringList memberNames() const override { return m_inner->memberNames(); }
    // Lets enhancementsOf reach the object behind the wrapper.
    const automation::DispatchPtr& inner() const { return m_inner; }

private:
    static QString requestName(const QString& member) { return QStringLiteral("ActiveX-Anfrage ") + member; }

    // Shared ownership: the real object lives at least as long as a client holds the wrapper.
    automation::DispatchPtr m_inner;
};

// The application object as clients see it. Its constructor enters each member by name with a
// function that forwards to the program or to ACTIVEXENHANCEMENTS; the names and their order match
// APPLICATIONMEMBERS, so a new member belongs in both places.
class ApplicationDispatch : public automation::DispatchObject {
public:
    ApplicationDispatch(TSRZELVI& application, TSRZELVICOMPONENT& component)
        : m_app(&application), m_methods(std::make_unique<ACTIVEXENHANCEMENTS>(application))
    {
        TSRZELVI* app = &application;
        TSRZELVICOMPONENT* comp = &component;
        // Looks the object up at each access, because m_self is set only after construction, once
        // the wrapper exists.
        const auto self = [this]() -> QVariant { return automation::toVariant(m_self.lock()); };
        addProperty(QStringLiteral("APPLICATION"), self);
        addProperty(QStringLiteral("PARENT"), self);
        // Without a main window the property is empty instead of raising an error.
        addProperty(QStringLiteral("APPLICATIONWINDOW"), [app, comp]() -> QVariant {
            return app->mainWindow() ? automation::toVariant(comp->windowDispatch()) : QVariant();
        });
        // Properties given a second function can be written, the others only read. The client's
        // value goes to the setter as it came, without the text check used for method arguments.
        addProperty(
            QStringLiteral("DEFAULTFILEPATH"), [app] { return app->DEFAULTFILEPATH(); },
            [app](const QVariant& v) { app->setDEFAULTFILEPATH(v); });
        addProperty(QStringLiteral("DEFAULTVALUEDEFINITION"), [app] { return QVariant(app->DEFAULTVALUEDEFINITION()); });
        addProperty(QStringLiteral("FULLNAME"), [app] { return QVariant(app->FULLNAME()); });
        addProperty(QStringLiteral("FULLNAMEDIRECTORY"), [app] { return QVariant(app->FULLNAMEDIRECTORY()); });
        addProperty(
            QStringLiteral("INTERACTIVE"), [app] { return app->INTERACTIVE(); },
            [app](const QVariant& v) { app->setINTERACTIVE(v); });
        addProperty(QStringLiteral("NAME"), [app] { return QVariant(app->NAME()); });
        addProperty(
            QStringLiteral("VISIBLE"), [app] { return app->VISIBLE(); },
            [app](const QVariant& v) { app->setVISIBLE(v); });
        addProperty(QStringLiteral("WORKINGDIRECTORY"), [app] { return QVariant(app->WORKINGDIRECTORY()); });
        addProperty(
            QStringLiteral("LFLBILOPEN"), [app] { return app->LFLBILOPEN(); },
            [app](const QVariant& v) { app->setLFLBILOPEN(v); });

        // The program ends after the answer has gone out.
        addMethod(
            QStringLiteral("QUIT"),
            [this, self](const QVariantList&) {
                // A zero timer fires only when control is back in the event loop, after this call
                // has returned. The timer uses its own guarded copy of the pointer, so it depends
                // neither on this object, which the client may release meanwhile, nor on the
                // program still existing.
                QTimer::singleShot(0, m_app, [app = m_app] {
                    if (app)
                        app->QUIT();
                });
                return self();
            },
            0, 0);

        ACTIVEXENHANCEMENTS* m = m_methods.get();
        // Binds the argument check to the member's name, so that a type mismatch names the method
        // the client called.
        const auto text = [](const QString& member, const QVariantList& args, int i) {
            return textArgument(args, i, member);
        };
        // The two numbers at the end are the fewest and the most arguments accepted, here exactly
        // one.
        addMethod(
            QStringLiteral("GetSystemInfo"),
            [m, text](const QVariantList& a) { return QVariant(m->GetSystemInfo(text(QStringLiteral("GetSystemInfo"), a, 0))); },
            1, 1);
        addMethod(
            QStringLiteral("ShowGesetz"),
            [m, text](const QVariantList& a) {
                m->ShowGesetz(text(QStringLiteral("ShowGesetz"), a, 0));
                return QVariant();
            },
            1, 1);
        // Both arguments may be left out and then read as empty texts; without a type the client
        // gets the unknown-type box.
        addMethod(
            QStringLiteral("ShowMessage"),
            [m, text](const QVariantList& a) {
                // The arguments are read in separate statements because C++ leaves the order of
                // evaluation within one call open; this way a mismatch in the first is reported
                // before one in the second.
                const QString type = text(QStringLiteral("ShowMessage"), a, 0);
                const QString message = text(QStringLiteral("ShowMessage"), a, 1);
                m->ShowMessage(type, message);
                return QVariant();
            },
            0, 2);
        addMethod(
            QStringLiteral("Copy"),
            [m, text](const QVariantList& a) { return QVariant(m->Copy(text(QStringLiteral("Copy"), a, 0))); }, 1, 1);

        // Registers a method without arguments that returns text. The target belongs to m_methods
        // and so lives as long as this object does.
        const auto noArgs = [this](const QString& name, QString (ACTIVEXENHANCEMENTS::*method)()) {
            ACTIVEXENHANCEMENTS* target = m_methods.get();
            addMethod(name, [target, method](const QVariantList&) { return QVariant((target->*method)()); }, 0, 0);
        };
        noArgs(QStringLiteral("OpenArcInfoDB"), &ACTIVEXENHANCEMENTS::OpenArcInfoDB);
        noArgs(QStringLiteral("OpenStadtbauDB"), &ACTIVEXENHANCEMENTS::OpenStadtbauDB);
        noArgs(QStringLiteral("CloseArcInfoDB"), &ACTIVEXENHANCEMENTS::CloseArcInfoDB);
        noArgs(QStringLiteral("CloseStadtbauDB"), &ACTIVEXENHANCEMENTS::CloseStadtbauDB);

        // The same for methods taking one text. The name is captured as well, since the argument
        // check needs it at call time.
        const auto oneCode = [this, text](const QString& name, QString (ACTIVEXENHANCEMENTS::*method)(const QString&)) {
            ACTIVEXENHANCEMENTS* target = m_methods.get();
            addMethod(
                name, [target, method, name, text](const QVariantList& a) { return QVariant((target->*method)(text(name, a, 0))); },
                1, 1);
        };
        oneCode(QStringLiteral("CodeArcInfoToTsr"), &ACTIVEXENHANCEMENTS::CodeArcInfoToTsr);
        oneCode(QStringLiteral("CodeStadtbauToTsr"), &ACTIVEXENHANCEMENTS::CodeStadtbauToTsr);

        // Entered by hand because it returns a number, while noArgs takes only methods that return
        // text.
        addMethod(
            QStringLiteral("IMPORTPOINTSFROMDB"), [m](const QVariantList&) { return QVariant(m->IMPORTPOINTSFROMDB()); },
            0, 0);
        noArgs(QStringLiteral("CloseWSLCDB"), &ACTIVEXENHANCEMENTS::CloseWSLCDB);
        oneCode(QStringLiteral("CodeWSLCToTsr"), &ACTIVEXENHANCEMENTS::CodeWSLCToTsr);
        noArgs(QStringLiteral("OpenWSLCDB"), &ACTIVEXENHANCEMENTS::OpenWSLCDB);
        oneCode(QStringLiteral("GetWSLCDescription"), &ACTIVEXENHANCEMENTS::GetWSLCDescription);
        oneCode(QStringLiteral("GetWSLCSpecify"), &ACTIVEXENHANCEMENTS::GetWSLCSpecify);
        addMethod(
            QStringLiteral("GetWSLCField"),
            [m, text](const QVariantList& a) {
                // The field name comes first, then the code, in the order GetWSLCField expects.
                const QString field = text(QStringLiteral("GetWSLCField"), a, 0);
                const QString code = text(QStringLiteral("GetWSLCField"), a, 1);
                return QVariant(m->GetWSLCField(field, code));
            },
            2, 2);
    }

    // What clients know the object as (APPLICATION, PARENT): the object their calls reach.
    void setSelf(const automation::DispatchPtr& self) { m_self = self; }
    // A borrowed pointer, valid only as long as this object.
    ACTIVEXENHANCEMENTS* methods() const { return m_methods.get(); }

private:
    QPointer<TSRZELVI> m_app;
    // Weak on purpose: the wrapper already owns this object, and a strong pointer back would keep
    // both alive for good.
    std::weak_ptr<automation::Dispatch> m_self;
    std::unique_ptr<ACTIVEXENHANCEMENTS> m_methods;
};

// The main window as clients see it. Each access asks the application for its window anew, so an
// object that a client kept reports a disconnected error once the window is gone, rather than
// using a stale pointer.
class WindowDispatch : public automation::DispatchObject {
public:
    WindowDispatch(TSRZELVI& application, TSRZELVICOMPONENT& component)
    {
        // Guarded pointers, since a client may hold this object longer than the program's own
        // objects exist.
        QPointer<TSRZELVI> app(&application);
        QPointer<TSRZELVICOMPONENT> comp(&component);
        // Shared by the three properties; it either returns a window or throws, so they need no
        // null test of their own.
        const auto shell = [app](const QString& member) -> MYSHELLWINDOW* {
            MYSHELLWINDOW* window = app ? app->mainWindow() : nullptr;
            if (!window)
                throw Error::client(hresult::Disconnected,
                                    QStringLiteral("The object invoked has disconnected from its clients"), member);
            return window;
        };
        // A missing window raises the error above, but a window without an active document gives
        // an empty value.
        addProperty(QStringLiteral("ACTIVEDOCUMENT"), [shell, comp]() -> QVariant {
            QObject* document = shell(QStringLiteral("ACTIVEDOCUMENT"))->ACTIVEDOCUMENT();
            if (!document || !comp)
                return {};
            return automation::toVariant(comp->projectDispatch(document));
        });
        addProperty(QStringLiteral("ACTIVEDOCUMENTNAME"),
                    [shell] { return QVariant(shell(QStringLiteral("ACTIVEDOCUMENTNAME"))->ACTIVEDOCUMENTNAME()); });
        addProperty(QStringLiteral("AKTIVESPROJEKT"),
                    [shell] { return QVariant(shell(QStringLiteral("AKTIVESPROJEKT"))->AKTIVESPROJEKT()); });
    }
};

} // namespace

// The wrapper shares ownership of the object, so the caller need not keep it.
automation::DispatchPtr REQUESTNAMED(automation::DispatchPtr object)
{
    return std::make_shared<RequestNamedDispatch>(std::move(object));
}

automation::DispatchPtr makeApplicationDispatch(TSRZELVI& application, TSRZELVICOMPONENT& component)
{
    auto dispatch = std::make_shared<ApplicationDispatch>(application, component);
    automation::DispatchPtr served = REQUESTNAMED(dispatch);
    // Must follow the wrapping: APPLICATION and PARENT then return the wrapper, so calls made
    // through them run in a named command too.
    dispatch->setSelf(served);
    return served;
}

automation::DispatchPtr makeWindowDispatch(TSRZELVI& application, TSRZELVICOMPONENT& component)
{
    return REQUESTNAMED(std::make_shared<WindowDispatch>(application, component));
}

// Accepts the application object wrapped or bare, taking off one wrapper. Anything else, null
// included, gives null. The result is borrowed from the object passed in.
ACTIVEXENHANCEMENTS* enhancementsOf(const automation::DispatchPtr& applicationDispatch)
{
    automation::DispatchPtr object = applicationDispatch;
    if (const auto named = std::dynamic_pointer_cast<RequestNamedDispatch>(object))
        object = named->inner();
    const auto d = std::dynamic_pointer_cast<ApplicationDispatch>(object);
    return d ? d->methods() : nullptr;
}

// A separate list, not drawn from ApplicationDispatch, so a change there does not show here by
// itself.
QStringList APPLICATIONMEMBERS()
{
    return {
        QStringLiteral("APPLICATION"), QStringLiteral("PARENT"), QStringLiteral("APPLICATIONWINDOW"),
        QStringLiteral("DEFAULTFILEPATH"), QStringLiteral("DEFAULTVALUEDEFINITION"), QStringLiteral("FULLNAME"),
        QStringLiteral("FULLNAMEDIRECTORY"), QStringLiteral("INTERACTIVE"), QStringLiteral("NAME"),
        QStringLiteral("VISIBLE"), QStringLiteral("WORKINGDIRECTORY"), QStringLiteral("LFLBILOPEN"),
        QStringLiteral("QUIT"), QStringLiteral("GetSystemInfo"), QStringLiteral("ShowGesetz"),
        QStringLiteral("ShowMessage"), QStringLiteral("Copy"), QStringLiteral("OpenArcInfoDB"),
        QStringLiteral("OpenStadtbauDB"), QStringLiteral("CloseArcInfoDB"), QStringLiteral("CloseStadtbauDB"),
        QStringLiteral("CodeArcInfoToTsr"), QStringLiteral("CodeStadtbauToTsr"), QStringLiteral("IMPORTPOINTSFROMDB"),
        QStringLiteral("CloseWSLCDB"), QStringLiteral("CodeWSLCToTsr"), QStringLiteral("OpenWSLCDB"),
        QStringLiteral("GetWSLCDescription"), QStringLiteral("GetWSLCSpecify"), QStringLiteral("GetWSLCField"),
    };
}

// Must name the same members that WindowDispatch enters.
QStringList WINDOWMEMBERS()
{
    return {QStringLiteral("ACTIVEDOCUMENT"), QStringLiteral("ACTIVEDOCUMENTNAME"), QStringLiteral("AKTIVESPROJEKT")};
}

// ---- the point import ---------------------------------------------------------------------------

void registerPointImportStandIn()
{
    // The factory runs only when a server is created, not when it is registered. With IMPPOINT.EXE
    // present, the first IMPORTPOINTSFROMDB finds no running server and creates one, leaving one
    // "created" in the journal; the second attaches to it and the journal stays at one entry.
    automation::registerFactory(kPointImportProgId, [] {
        auto server = std::make_shared<PointImportStandIn>();
        // Started once, it runs: the next request attaches to it.
        automation::registerActiveObject(kPointImportProgId, server);
        pointImportJournal() << QStringLiteral("created");
        return server;
    });
}

// Both entries have to go: with the factory alone removed, a server already created would still be
// found as running. The journal stays until it is cleared.
void unregisterPointImportStandIn()
{
    automation::unregisterFactory(kPointImportProgId);
    automation::revokeActiveObject(kPointImportProgId);
}

// Returns a copy, which later entries or clearing do not change.
QStringList POINTIMPORTJOURNAL() { return pointImportJournal(); }

void clearPointImportJournal() { pointImportJournal().clear(); }

} // namespace orbi::shell
