// The requests by which the drawing side hands its balances to the project window: it creates
// a balance table per drawing and kind, writes one record per drawing object, numbers and reads
// them back, and opens the balance window or the object explorer on the finished tables. The
// Topobase requests hand work to the Topobase link.
#include "projects/pm.h"
#include "projects/pm_bilanz.h"

#include "autocad/fundde_ole.h"
#include "core/funApp.h"
#include "core_ui/funAppUi.h"
#include "maker/myserver.h"
#include "maker_ui/op_tb.h"
#include "shell/activexsystem.h"
#include "shell/myshell.h"
#include "platform/ui/classregistry.h"
#include "platform/automation/dispatch.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"

#include <QWidget>

namespace orbi::shell {

namespace {

const QString kCodeNr = QStringLiteral("CODE_NR");
const QString kObjId = QStringLiteral("OBJ_ID");
const QString kLfdNum = QStringLiteral("LFD_NUM");

QString text(const QVariant& v) { return v.isValid() ? v.toString() : QString(); }

// A client that leaves an optional argument out sends nothing or the automation empty value.
bool passed(const QVariant& v) { return v.isValid() && !v.isNull(); }

QString rightTrimmed(QString s)
{
    while (!s.isEmpty() && s.back() == QLatin1Char(' '))
        s.chop(1);
    return s;
}

// A seek key that finds the whole value only: a code or object id that merely begins another
// one must not find that one's record. A value longer than the field is stored cut to it, so it
// is sought cut too.
QString exactKey(const maker::MYSERVER& table, const QString& field, const QString& value)
{
    const QString key = value.trimmed().toUpper();
    for (const auto& f : table.DBSTRUCT())
        if (f.name.compare(field, Qt::CaseInsensitive) == 0)
            return key.leftJustified(f.len, QLatin1Char(' '), true);
    return key;
}

// A valuation given as text ("  5") counts as its number; anything else as 0.
double valuationOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? d : 0;
    }
    return v.toDouble();
}

// A drawing name is one part of a file name: a name with a folder separator, a drive, ".." or a
// control character would put the table outside the attribute-data directory or make a name no
// file system holds. Empty when it is one, else the reason (for the log).
QString nameProblem(const QString& name)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return QStringLiteral("kein Name");
    if (n == QLatin1String(".") || n == QLatin1String(".."))
        return QStringLiteral("kein Dateiname");
    for (const QChar c : n) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("Steuerzeichen im Namen");
        if (vfs::refusedInFileName(c))
            return QStringLiteral("Verzeichnis- oder Laufwerksangabe im Namen");
    }
    return {};
}

// The kinds of balance tables, in any case.
bool validKind(const QString& kind)
{
    const QString k = kind.trimmed().toUpper();
    return k == QLatin1String("FL") || k == QLatin1String("LI") || k == QLatin1String("ME");
}

// A request whose name or kind is refused says so in the log and changes nothing.
bool refused(const char* request, const QString& name, const QString* kind)
{
    QString problem = nameProblem(name);
    if (problem.isEmpty() && kind && !validKind(*kind))
        problem = QStringLiteral("unbekannte Bilanzart");
    if (problem.isEmpty())
        return false;
    core::LOGGING(QStringLiteral("ActiveX-Anfrage ") + QLatin1String(request) + QStringLiteral(" abgelehnt (") + problem
                  + QStringLiteral("): ") + name + (kind ? QLatin1Char(' ') + *kind : QString()));
    return true;
}

// Ends a window this project window opened; it closes its tables on the way. It goes at once,
// not at the next turn of the event loop: the request that ends it makes its table anew next.
void endWindow(QPointer<QWidget>& w)
{
    if (QWidget* window = w.data()) {
        w.clear();
        window->close();
        delete window;
    }
}

} // namespace

Service<ProjectServices>& projectServices()
{
    static Service<ProjectServices> slot;
    return slot;
}

// ---- the balance table ------------------------------------------------------------------------------

QString WDTAPM::balanceDirectory() const
{
    // A directory stored without its closing backslash still names the folder, not a prefix of
    // the file names.
    QString dir = S_PFAD();
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('\\');
    return dir;
}

bool WDTAPM::hasBalanceTable() const { return m_balanceTable && m_balanceTable->USED(); }

void WDTAPM::dropBalanceTable()
{
    if (m_balanceTable) {
        m_balanceTable->CLOSE();
        m_balanceTable.reset();
    }
}

QString WDTAPM::CreateDB(const QVariant& name, const QVariant& decimals, const QVariant& kind)
{
    const QString n = text(name);
    const QString k = text(kind);
    core::LOGGING(QStringLiteral("ActiveX-Anfrage: CreateDB ") + n + QLatin1Char(' ') + k);
    if (refused("CreateDB", n, &k))
        return QStringLiteral("0");
    // The balance window holds the drawing's tables open.
    if (k.trimmed().toUpper() == QLatin1String("FL"))
        endWindow(m_balanceWindow);
    // The table held before goes first, so nothing of it is written after the file was made anew.
    dropBalanceTable();
    const QString dir = balanceDirectory();
    const bool created = projectServices()->createTable && projectServices()->createTable(n, text(decimals), k, dir);
    // A table that could not be made anew is not opened: what lies there is the old one.
    if (created && projectServices()->openTable) {
        // The name as the creator made the file: trimmed.
        m_balanceTable = projectServices()->openTable(dir + k.trimmed().toUpper() + QLatin1Char('_') + n.trimmed());
        if (m_balanceTable && !m_balanceTable->USED())
            m_balanceTable.reset();
    }
    if (!m_designations && projectServices()->openDesignations) {
        m_designations = projectServices()->openDesignations();
        if (m_designations && !m_designations->USED())
            m_designations.reset();
    }
    return hasBalanceTable() ? QStringLiteral("1") : QStringLiteral("0");
}

QString WDTAPM::WriteDB(const QVariant& code, const QVariant& designation, const QVariant& measure,
                        const QVariant& objectId, const QVariant& value1, const QVariant& value2,
                        const QVariant& value3)
{
    const QString c = text(code);
    const QString id = text(objectId);
    core::LOGGING(QStringLiteral("ActiveX-Anfrage: WriteDB ") + c + QLatin1Char(' ') + text(designation)
                  + QLatin1Char(' ') + id);
    if (!hasBalanceTable()) {
        ui::warningBox(this, QStringLiteral("Write"), QStringLiteral("Datenbank nicht geöffnet!"));
        return QStringLiteral("0");
    }
    maker::MYSERVER& t = *m_balanceTable;
    t.SETORDER(kObjId);
    if (!t.SEEK(exactKey(t, kObjId, id)))
        t.APPEND();
    t.FIELDPUT(kCodeNr, c);
    t.FIELDPUT(QStringLiteral("BEZEICHN"), text(designation));
    t.FIELDPUT(QStringLiteral("FLAECHE"), measure.toDouble());
    t.FIELDPUT(kObjId, id);
    const QVariant given[3] = {value1, value2, value3};
    bool looked = false, found = false;
    for (int i = 0; i < 3; ++i) {
        const QString field = QStringLiteral("WERT%1").arg(i + 1);
        double value = 0;
        if (passed(given[i])) {
            value = valuationOf(given[i]);
        } else if (m_designations) {
            if (!looked) {
                found = m_designations->SEEK(exactKey(*m_designations, kCodeNr, c));
                looked = true;
            }
            value = found ? valuationOf(m_designations->FIELDGET(field)) : -1;
        }
        t.FIELDPUT(field, value);
    }
    t.SAVERECORD();
    t.SETORDER(kCodeNr);
    return QStringLiteral("1");
}

int WDTAPM::NumDB()
{
    core::LOGGING(QStringLiteral("ActiveX-Anfrage: NumDB()"));
    if (!hasBalanceTable())
        return 0;
    maker::MYSERVER& t = *m_balanceTable;
    int n = 0;
    t.GOTOP();
    while (!t.EOF_()) {
        t.FIELDPUT(kLfdNum, ++n);
        t.SAVERECORD();
        t.SKIP();
    }
    return n;
}

QString WDTAPM::OpenDB(const QVariant& name, const QVariant& kind)
{
    const QString n = text(name);
    const QString k = text(kind);
    core::LOGGING(QStringLiteral("ActiveX-Anfrage: OpenDB ") + n + QLatin1Char(' ') + k);
    if (refused("OpenDB", n, &k))
        return QStringLiteral("0");
    const QString base = balanceDirectory() + k + QLatin1Char('_') + n;
    if (!vfs::isFile(base + QStringLiteral(".DBF"))) {
        ui::warningBox(this, QStringLiteral("Achtung"), QStringLiteral("Datei ") + k + QLatin1Char('_') + n
                                                            + QStringLiteral(" nicht gefunden!"));
        return QStringLiteral("0");
    }
    dropBalanceTable();
    if (projectServices()->openTable)
        m_balanceTable = projectServices()->openTable(base);
    // A table that is there but does not open is no success: the client would write into nothing.
    if (!hasBalanceTable()) {
        m_balanceTable.reset();
        return QStringLiteral("0");
    }
    m_balanceTable->GOTOP();
    return QStringLiteral("1");
}

QString WDTAPM::CloseDB()
{
    core::LOGGING(QStringLiteral("ActiveX-Anfrage: CloseDB "));
    const bool held = hasBalanceTable();
    dropBalanceTable();
    if (m_designations) {
        m_designations->CLOSE();
        m_designations.reset();
    }
    return held ? QStringLiteral("1") : QStringLiteral("0");
}

QString WDTAPM::GoTopDB()
{
    core::LOGGING(QStringLiteral("ActiveX-Anfrage: GoTopDB"));
    if (!hasBalanceTable())
        return QStringLiteral("0");
    m_balanceTable->GOTOP();
    return QStringLiteral("1");
}

QString WDTAPM::SkipDB()
{
    core::LOGGING(QStringLiteral("ActiveX-Anfrage: SkipDB "));
    if (!hasBalanceTable())
        return QStringLiteral("0");
    m_balanceTable->SKIP();
    return QStringLiteral("1");
}

QString WDTAPM::NextCodeDB()
{
    core::LOGGING(QStringLiteral("ActiveX-Anfrage: NextCodeDB"));
    if (!hasBalanceTable())
        return QString();
    maker::MYSERVER& t = *m_balanceTable;
    const QString code = rightTrimmed(t.FIELDGET(kCodeNr).toString());
    while (!t.EOF_() && rightTrimmed(t.FIELDGET(kCodeNr).toString()) == code)
        t.SKIP();
    return t.EOF_() ? QString() : t.FIELDGET(kCodeNr).toString().trimmed();
}

QVariant WDTAPM::FIELDGETDB(const QVariant& field)
{
    const QString f = text(field).trimmed();
    if (!hasBalanceTable() || f.isEmpty() || m_balanceTable->FIELDPOS(f) <= 0)
        return {};
    const QVariant v = m_balanceTable->FIELDGET(f);
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed();
    return v;
}

QString WDTAPM::GetHandle()
{
    core::LOGGING(QStringLiteral("ActiveX-Anfrage: GetHandle()"));
    if (!hasBalanceTable() || m_balanceTable->EOF_())
        return QString();
    return m_balanceTable->FIELDGET(kObjId).toString().trimmed();
}

int WDTAPM::GetLfdNum()
{
    core::LOGGING(QStringLiteral("ActiveX-Anfrage: GetLfdNum()"));
    if (!hasBalanceTable() || m_balanceTable->EOF_())
        return 0;
    return m_balanceTable->FIELDGET(kLfdNum).toInt();
}

// ---- the balance window and the object explorer ------------------------------------------------------

bool WDTAPM::anyBalanceTableOf(const QString& name) const
{
    const QString dir = balanceDirectory();
    for (const char* kind : {"FL_", "LI_", "ME_"})
        if (vfs::isFile(dir + QLatin1String(kind) + name + QStringLiteral(".DBF")))
            return true;
    return false;
}

QVariant WDTAPM::ShowObjList(const QVariant& name)
{
    const QString n = text(name);
    core::LOGGING(QStringLiteral("ActiveX-Anfrage: ShowObjList ") + n);
    if (n.isEmpty()) {
        ui::messageBox(this, QStringLiteral("Objektliste"), QStringLiteral("Kein Dateiname für Objektliste angegeben!"),
                       ui::mb::OK);
        return QVariant::fromValue<QObject*>(this);
    }
    if (refused("ShowObjList", n, nullptr))
        return QStringLiteral("0");
    if (anyBalanceTableOf(n)) {
        endWindow(m_objectExplorer);
        m_objectExplorer = qobject_cast<QWidget*>(
            ui::createWindowClass(QStringLiteral("WEXPLOBJTOP"), nullptr, {balanceDirectory(), n}));
    }
    return QVariant::fromValue<QObject*>(this);
}

int WDTAPM::ShowFlBil(const QVariant& name)
{
    const QString n = text(name);
    core::LOGGING(QStringLiteral("ActiveX-Anfrage: ShowFlBil ") + n);
    if (n.isEmpty()) {
        ui::messageBox(this, QStringLiteral("Bilanz"), QStringLiteral("Kein Dateiname für Bilanz angegeben!"), ui::mb::OK);
        return 0;
    }
    if (refused("ShowFlBil", n, nullptr))
        return 0;
    if (anyBalanceTableOf(n)) {
        endWindow(m_balanceWindow);
        m_balanceWindow = qobject_cast<QWidget*>(ui::createWindowClass(
            QStringLiteral("WDTAFLBIL"), nullptr, {balanceDirectory() + QStringLiteral("FL_") + n + QStringLiteral(".DBF"), true}));
    }
    return 0;
}

void WDTAPM::releaseBalanceRequests()
{
    dropBalanceTable();
    endWindow(m_objectExplorer);
    if (m_designations) {
        m_designations->CLOSE();
        m_designations.reset();
    }
    // The balance window stays open: it belongs to the drawing, not to this window.
    m_balanceWindow.clear();
}

// ---- Topobase -------------------------------------------------------------------------------------------

QObject* WDTAPM::WRITE2TB()
{
    // The password is asked each time and passed on only; it is never kept.
    const QString password = core::GETTBPASSWORT().trimmed();
    if (!password.isEmpty() && projectServices()->topobaseExport)
        projectServices()->topobaseExport(this, password, core::gcDBKPath, balanceDirectory());
    return this;
}

QObject* WDTAPM::TBDWT()
{
    if (projectServices()->createTBDWT)
        projectServices()->createTBDWT(this, core::gcGFKPath, balanceDirectory());
    return this;
}

bool WDTAPM::CREATETBPROTOTYP()
{
    QString dir = core::gcDBKPath;
    if (!dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('\\');
    const int answer = ui::messageBox(this, QStringLiteral("TB-Orbiplan Prototyp-Zeichnung erstellen"),
                                      QStringLiteral("Diese Funktion öffnet\r\nsämtliche Blöcke aus dem Verzeichnis ") + dir
                                          + QStringLiteral("\r\nund fügt diese in die aktuelle Zeichnungsdatenbank ein!"),
                                      ui::mb::OKCANCEL | ui::mb::ICONINFORMATION);
    if (answer != ui::id::OK)
        return false;
    const QList<vfs::DirEntry> drawings = vfs::list(dir + QStringLiteral("*.DWG"));
    if (drawings.isEmpty() || !autocad::OACAD)
        return false;
    try {
        const automation::DispatchPtr doc = autocad::OACAD->object(QStringLiteral("ActiveDocument"));
        const automation::DispatchPtr space = doc->object(QStringLiteral("ModelSpace"));
        // The first drawing that cannot be brought in ends the run: the others stay out.
        try {
            for (const vfs::DirEntry& e : drawings)
                space->call(QStringLiteral("InsertBlock"), QVariantList{0.0, 0.0, 0.0}, dir + e.name, 1.0, 1.0, 1.0, 0.0);
        } catch (const automation::Error& e) {
            core::LOGGING(QStringLiteral("TB-Prototyp abgebrochen: ") + e.description());
        }
        doc->call(QStringLiteral("Save"));
    } catch (const automation::Error& e) {
        core::LOGGING(QStringLiteral("TB-Prototyp: ") + e.description());
    }
    return false;
}

void INSTALLTOPOBASELINK()
{
    projectServices().update([](ProjectServices& s) {
        s.topobaseExport = [](QWidget* owner, const QString& password, const QString& workDirectory,
                              const QString& projectDirectory) {
            // Not modal: the request returns while the dialog is open; it goes when it closes.
            auto* dialog = new maker::WDLGTBEXPORT(owner, password, workDirectory, projectDirectory);
            dialog->SHOW();
            dialog->raise();
            dialog->activateWindow();
        };
        s.createTBDWT = [](QWidget* owner, const QString& gfkDirectory, const QString& projectDirectory) {
            maker::CreateTBDWT(owner, gfkDirectory, projectDirectory);
        };
    });
    // The catalogue window's display models go into the project being worked on, when one is.
    maker::topobaseFolder().install([]() -> QString {
        TSRZELVI* app = TSRZELVI::instance();
        MYSHELLWINDOW* main = app ? app->mainWindow() : nullptr;
        auto* project = main ? qobject_cast<WDTAPM*>(main->ACTIVEDOCUMENT()) : nullptr;
        return project ? project->S_PFAD() : QString();
    });
}

} // namespace orbi::shell
