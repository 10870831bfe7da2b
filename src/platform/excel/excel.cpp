/*
 * Callers drive a small tree of automation objects, from the application through workbooks and
 * worksheets to cells and columns, and the result is saved as .xlsx files when the run ends. The
 * objects share one Session, which owns the workbooks, so the run lasts until the last of them is
 * released, in whatever order that happens. The Session's destructor then saves and opens the
 * workbooks. Failures during a call are thrown as automation errors, while failures at the end go
 * to the error sink. Opener, sink and folder are process-wide and consulted at that end, so they
 * must be set before it.
 */
#include "platform/excel/excel.h"

#include "platform/automation/dispatchobject.h"
#include "platform/automation/objecttable.h"
#include "platform/excel/workbook.h"
#include "platform/registry/registry.h"
#include "platform/ui/uiservice.h"
#include "platform/uicore/desktop.h"
#include "platform/vfs/vfs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cmath>

namespace orbi::excel {

using automation::DispatchObject;
using automation::DispatchPtr;
using automation::Error;

namespace {

// An empty member selects the default: openWithDesktop, report and outputFolder each test their
// own and fall back.
struct Settings {
    Opener opener;
    ErrorSink errorSink;
    QString folder;
};

// Built on the first call, so a setter that runs during static initialisation already finds it
// constructed.
Settings& settings()
{
    static Settings s;
    return s;
}

// An installed sink replaces both the log entry and the box. Without one, the line breaks become
// blanks for the log, while the box shows the message as it is.
void report(const QString& message)
{
    if (settings().errorSink) {
        settings().errorSink(message);
        return;
    }
    qWarning("%s", qPrintable(QString(message).replace(QStringLiteral("\r\n"), QStringLiteral(" "))));
    ui::errorBox(nullptr, QStringLiteral("Excel"), message);
}

// A file or folder as every box of the program names it: in its drive form (C:\...), the form
// the planner knows the installation's paths in; a place no drive covers as the system writes it.
QString shownPath(const QString& hostPath)
{
    return vfs::toVirtual(hostPath).value_or(QDir::toNativeSeparators(hostPath));
}

// The workbook goes to the desktop's program for it; when there is none, the user is told where
// the workbook lies (a moment later: the desktop's opener runs beside the program).
void openWithDesktop(const QString& path)
{
    // The path is captured by value because the desktop's opener can call this after
    // openWithDesktop has returned, when a reference to the parameter would dangle.
    const auto failed = [path] {
        report(QStringLiteral("Die Excel-Arbeitsmappe wurde als\r\n%1\r\ngespeichert, "
                              "aber kein Programm konnte sie öffnen.\r\n"
                              "Auf diesem Rechner ist kein Programm für Excel-Arbeitsmappen (.xlsx) eingerichtet.")
                   .arg(shownPath(path)));
    };
    // An installed opener answers at once through its result; when it fails, the user is told and
    // the desktop's opener is not tried as well.
    if (settings().opener) {
        if (!settings().opener(path))
            failed();
        return;
    }
    ui::openOnDesktop(QUrl::fromLocalFile(path), failed);
}

// The member is the name of the property or method the caller used. The general exception code is
// the default; type mismatches and bad indexes pass their own.
Error excelError(const QString& description, const QString& member, quint32 code = automation::hresult::Exception)
{
    return Error::server(kErrorSource, description, member, code);
}

Error badIndex(const QString& member)
{
    return excelError(QStringLiteral("Index außerhalb des gültigen Bereichs."), member, 0x8002000B); // DISP_E_BADINDEX
}

// One run of the application: everything its objects reach. It ends when the last object of
// the run is released; a visible run then leaves its workbooks to the user.
struct Session {
    // The value at the end of the run decides: an application set visible and then invisible again
    // saves nothing.
    bool visible = false;
    std::vector<std::shared_ptr<Workbook>> workbooks;
    // Null until the first Workbooks.Add; afterwards the workbook added last or the one whose
    // worksheet was activated last.
    std::shared_ptr<Workbook> active;

    ~Session()
    {
        if (!visible)
            return;
        try {
            handOver();
        } catch (...) {
            // Never out of a destructor; handOver reports its own failures.
        }
    }

    // The application's Worksheets and Columns come through here, so that asking for them before
    // the first Workbooks.Add raises an automation error instead of building an object on a null
    // workbook.
    std::shared_ptr<Workbook> activeBook(const QString& member) const
    {
        if (!active)
            throw excelError(QStringLiteral("Es ist keine Arbeitsmappe geöffnet."), member);
        return active;
    }

    // The workbooks are handled one by one in the order they were added. A failure is reported and
    // the loop goes on, so one workbook that cannot be saved does not cost the user the others.
    void handOver()
    {
        // Taken once, so all workbooks of a run carry the same time in their names; in one folder,
        // the second is then told apart by the " (2)" that reserveWorkbookPath adds.
        const QDateTime now = QDateTime::currentDateTime();
        for (const auto& book : workbooks) {
            const QString folder = outputFolder();
            if (!QDir().mkpath(folder)) {
                report(QStringLiteral("Die Excel-Arbeitsmappe kann nicht gespeichert werden:\r\n"
                                      "Der Ordner %1 lässt sich nicht anlegen.")
                           .arg(shownPath(folder)));
                continue;
            }
            QString reason;
            const QString path = reserveWorkbookPath(folder, now, &reason);
            if (path.isEmpty()) {
                report(QStringLiteral("Die Excel-Arbeitsmappe kann nicht im Ordner %1 gespeichert werden:\r\n%2")
                           .arg(shownPath(folder), reason));
                continue;
            }
            const QString problem = saveXlsx(*book, path);
            if (!problem.isEmpty()) {
                // reserveWorkbookPath has already created the file, so without this a failed save
                // would leave an empty or incomplete workbook in the user's folder.
                QFile::remove(path);
                report(QStringLiteral("Die Excel-Arbeitsmappe %1 kann nicht geschrieben werden:\r\n%2").arg(shownPath(path), problem));
                continue;
            }
            openWithDesktop(path);
        }
    }
};
using SessionPtr = std::shared_ptr<Session>;

// Positions count from 1 to limit, both included; with a limit of 3, the values 0 and 4 raise the
// bad index error.
int positiveIndex(const QVariantList& args, int index, const QString& member, int limit)
{
    // Compared in 64 bits before the cast: 4294967297 would otherwise narrow to 1 and address the
    // first item.
    const qint64 v = automation::argInt(args, index, member);
    if (v < 1 || v > limit)
        throw badIndex(member);
    return static_cast<int>(v);
}

// Stores a value as Excel stores what automation hands it: numbers and logicals as they are,
// texts as texts (without a leading apostrophe, which asks for exactly that), nothing as an
// empty cell. Anything else is refused before the cell changes.
void storeValue(Sheet& sheet, int row, int column, const QVariant& value)
{
    // Tested first because nothing has no case of its own below and would end as a type mismatch
    // instead of emptying the cell.
    if (automation::isNothing(value))
        return sheet.clear(row, column);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return sheet.setLogical(row, column, value.toBool());
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong: {
        // The numeric types share one path, so an integer 7 is stored as 7.0. Infinity and NaN are
        // stopped before setNumber, and the cell keeps what it held.
        const double d = value.toDouble();
        if (!std::isfinite(d))
            throw excelError(QStringLiteral("Der Wert ist keine gültige Zahl."), QStringLiteral("Value"),
                             automation::hresult::TypeMismatch);
        return sheet.setNumber(row, column, d);
    }
    case QMetaType::QString: {
        // A view of the caller's text: no copy is made for dropping the apostrophe.
        QStringView text(*static_cast<const QString*>(value.constData()));
        // One apostrophe is dropped, not all: '007 is stored as 007 with quoted set, and ''a as
        // 'a. The flag tells the sheet that the text was marked, which the stored characters no
        // longer show.
        const bool quoted = text.startsWith(QLatin1Char('\''));
        if (quoted)
            text = text.mid(1);
        // Measured after the apostrophe is gone, so a marked text may arrive with kMaxTextLength +
        // 1 characters and still fit.
        if (text.size() > kMaxTextLength)
            throw excelError(QStringLiteral("Der Text ist länger als %1 Zeichen.").arg(kMaxTextLength), QStringLiteral("Value"));
        return sheet.setText(row, column, text, quoted);
    }
    default:
        throw excelError(QStringLiteral("Typen unverträglich."), QStringLiteral("Value"), automation::hresult::TypeMismatch);
    }
}

// Automation names carry no case, so "value" and "VALUE" both reach Value.
bool isMember(const QString& name, QLatin1StringView member) { return name.compare(member, Qt::CaseInsensitive) == 0; }

// A cell: made for every Cells.Item call and dropped right after its value is set, so it is a
// plain object with one member rather than a table of members.
class CellObject : public automation::Dispatch {
public:
    // The session holds the workbooks and they hold their sheets (a sheet is never removed), so
    // the session alone keeps the cell's sheet alive.
    CellObject(SessionPtr session, Sheet* sheet, int row, int column)
        : m_session(std::move(session)), m_sheet(sheet), m_row(row), m_column(column)
    {
    }
    QVariant getProperty(const QString& name) override
    {
        if (!isMember(name, QLatin1StringView("Value")))
            throw unknown(name);
        return m_sheet->get(m_row, m_column).toVariant();
    }
    void setProperty(const QString& name, const QVariant& value) override
    {
        if (!isMember(name, QLatin1StringView("Value")))
            throw unknown(name);
        storeValue(*m_sheet, m_row, m_column, value);
    }
    QVariant invoke(const QString& name, const QVariantList& args) override
    {
        // A caller may read the value in call form; without arguments that is the same as reading
        // the property. With arguments it is refused as an unknown name, and assignments go
        // through setProperty.
        if (isMember(name, QLatin1StringView("Value")) && args.isEmpty())
            return getProperty(name);
        throw unknown(name);
    }
    QStringList memberNames() const override { return {QStringLiteral("Value")}; }

private:
    static Error unknown(const QString& name)
    {
        return Error::client(automation::hresult::UnknownName, QStringLiteral("Unknown name"), name);
    }
    SessionPtr m_session;
    Sheet* m_sheet;
    int m_row;
    int m_column;
};

// Cells.Item runs once per value written; it skips the member table of the other objects.
class CellsObject : public automation::Dispatch {
public:
    CellsObject(SessionPtr session, std::shared_ptr<Sheet> sheet) : m_session(std::move(session)), m_sheet(std::move(sheet)) {}

    QVariant getProperty(const QString& name) override
    {
        // Reading and assigning are refused for every name, Item included: a cell is reached
        // through invoke.
        throw Error::client(automation::hresult::MemberNotFound, QStringLiteral("Member not found"), name);
    }
    void setProperty(const QString& name, const QVariant&) override
    {
        throw Error::client(automation::hresult::MemberNotFound, QStringLiteral("Member not found"), name);
    }
    QVariant invoke(const QString& name, const QVariantList& args) override
    {
        if (!isMember(name, QLatin1StringView("Item")))
            throw Error::client(automation::hresult::UnknownName, QStringLiteral("Unknown name"), name);
        // The count is settled before positiveIndex reads arguments 0 and 1.
        if (args.size() != 2)
            throw Error::client(automation::hresult::BadParamCount, QStringLiteral("Invalid number of parameters"),
                                QStringLiteral("Item"));
        // Row comes first, then column. Both stay counted from 1 all the way to the sheet, so
        // Item(3, 2) addresses row 3, column 2 there too.
        const int row = positiveIndex(args, 0, QStringLiteral("Item"), kMaxRows);
        const int column = positiveIndex(args, 1, QStringLiteral("Item"), kMaxColumns);
        return automation::toVariant(std::make_shared<CellObject>(m_session, m_sheet.get(), row, column));
    }
    QStringList memberNames() const override { return {QStringLiteral("Item")}; }

private:
    SessionPtr m_session;
    std::shared_ptr<Sheet> m_sheet;
};

// A column held by a caller keeps the session alive, and with it the run: nothing is saved until
// this object goes too.
class ColumnObject : public DispatchObject {
public:
    ColumnObject(SessionPtr session, std::shared_ptr<Sheet> sheet, int column)
        : m_session(std::move(session)), m_sheet(std::move(sheet)), m_column(column)
    {
        // The member functions capture this, so such an object must stay where it was built;
        // make_shared gives it a fixed place on the heap.
        addMethod(QStringLiteral("AutoFit"), [this](const QVariantList&) -> QVariant {
            m_sheet->autoFit(m_column);
            return true;
        }, 0, 0);
    }

private:
    SessionPtr m_session;
    std::shared_ptr<Sheet> m_sheet;
    int m_column;
};

// Bound to one sheet when it is made; activating another sheet later does not redirect a Columns
// object that a caller still holds.
class ColumnsObject : public DispatchObject {
public:
    ColumnsObject(SessionPtr session, std::shared_ptr<Sheet> sheet) : m_session(std::move(session)), m_sheet(std::move(sheet))
    {
        addMethod(QStringLiteral("Item"), [this](const QVariantList& args) -> QVariant {
            const int column = positiveIndex(args, 0, QStringLiteral("Item"), kMaxColumns);
            return automation::toVariant(std::make_shared<ColumnObject>(m_session, m_sheet, column));
        }, 1, 1);
    }

private:
    SessionPtr m_session;
    std::shared_ptr<Sheet> m_sheet;
};

class WorksheetObject : public DispatchObject {
public:
    WorksheetObject(SessionPtr session, std::shared_ptr<Workbook> book, std::shared_ptr<Sheet> sheet)
        : m_session(std::move(session)), m_book(std::move(book)), m_sheet(std::move(sheet))
    {
        addProperty(QStringLiteral("Name"), [this]() -> QVariant { return m_sheet->name(); },
                    [this](const QVariant& v) {
                        // Objects are refused before the conversion is considered. A number
                        // passes, since QVariant can turn it into text: 2003 names the sheet
                        // "2003".
                        if (automation::holdsObject(v) || !v.canConvert<QString>())
                            throw excelError(QStringLiteral("Typen unverträglich."), QStringLiteral("Name"),
                                             automation::hresult::TypeMismatch);
                        const QString name = v.toString();
                        // The name is checked against the workbook before setName, so a refused
                        // name leaves the old one in place.
                        const QString problem = sheetNameProblem(*m_book, name, m_sheet.get());
                        if (!problem.isEmpty())
                            throw excelError(problem, QStringLiteral("Name"));
                        m_sheet->setName(name);
                    });
        addMethod(QStringLiteral("Activate"), [this](const QVariantList&) -> QVariant {
            // Both levels must change together: the application's Columns first takes the
            // session's active workbook and then that workbook's active sheet. Setting the sheet
            // alone would leave Columns on another workbook.
            m_book->active = m_sheet;
            m_session->active = m_book;
            return {};
        }, 0, 0);
        addProperty(QStringLiteral("Cells"), [this]() -> QVariant {
            return automation::toVariant(std::make_shared<CellsObject>(m_session, m_sheet));
        });
    }

private:
    SessionPtr m_session;
    std::shared_ptr<Workbook> m_book;
    std::shared_ptr<Sheet> m_sheet;
};

// Serves both a workbook's own Worksheets and the application's, which passes the workbook active
// at that moment.
class WorksheetsObject : public DispatchObject {
public:
    WorksheetsObject(SessionPtr session, std::shared_ptr<Workbook> book) : m_session(std::move(session)), m_book(std::move(book))
    {
        addProperty(QStringLiteral("Count"), [this]() -> QVariant { return static_cast<int>(m_book->sheets.size()); });
        addMethod(QStringLiteral("Add"), [this](const QVariantList&) -> QVariant {
            return sheetObject(m_book->addSheet());
        }, 0, 0);
        addMethod(QStringLiteral("Item"), [this](const QVariantList& args) -> QVariant {
            // The limit is read at each call, so sheets added meanwhile can be reached. With three
            // sheets, Item(1) is sheets[0], Item(3) is sheets[2] and Item(4) is a bad index.
            const int index = positiveIndex(args, 0, QStringLiteral("Item"), static_cast<int>(m_book->sheets.size()));
            return sheetObject(m_book->sheets[static_cast<std::size_t>(index - 1)]);
        }, 1, 1);
    }

private:
    // Makes a new wrapper for each request, so two calls of Item(1) give different objects for the
    // same sheet. Anything that must last therefore belongs in the Sheet or Workbook, not in the
    // wrapper.
    QVariant sheetObject(const std::shared_ptr<Sheet>& sheet)
    {
        return automation::toVariant(std::make_shared<WorksheetObject>(m_session, m_book, sheet));
    }
    SessionPtr m_session;
    std::shared_ptr<Workbook> m_book;
};

class WorkbookObject : public DispatchObject {
public:
    WorkbookObject(SessionPtr session, std::shared_ptr<Workbook> book) : m_session(std::move(session)), m_book(std::move(book))
    {
        addProperty(QStringLiteral("Worksheets"), [this]() -> QVariant {
            return automation::toVariant(std::make_shared<WorksheetsObject>(m_session, m_book));
        });
    }

private:
    SessionPtr m_session;
    std::shared_ptr<Workbook> m_book;
};

// Adding is the one way a workbook enters the session, and none is taken out again before the run
// ends.
class WorkbooksObject : public DispatchObject {
public:
    explicit WorkbooksObject(SessionPtr session) : m_session(std::move(session))
    {
        addProperty(QStringLiteral("Count"), [this]() -> QVariant { return static_cast<int>(m_session->workbooks.size()); });
        addMethod(QStringLiteral("Add"), [this](const QVariantList&) -> QVariant {
            auto book = Workbook::create();
            // The session keeps the workbook from here on; a caller that drops the returned object
            // at once still gets it saved when the application is visible at the end.
            m_session->workbooks.push_back(book);
            m_session->active = book;
            return automation::toVariant(std::make_shared<WorkbookObject>(m_session, book));
        }, 0, 0);
    }

private:
    SessionPtr m_session;
};

class ApplicationObject : public DispatchObject {
public:
    // Each application gets a session of its own, so two of them share neither workbooks nor
    // visibility. The objects handed out below copy the pointer, and the application may be
    // released before them.
    ApplicationObject() : m_session(std::make_shared<Session>())
    {
        addProperty(QStringLiteral("Visible"), [this]() -> QVariant { return m_session->visible; },
                    [this](const QVariant& v) {
                        // argBool reads from an argument list, so the assigned value is wrapped as
                        // a list of one and read at position 0.
                        m_session->visible = automation::argBool({v}, 0, QStringLiteral("Visible"));
                    });
        addProperty(QStringLiteral("Workbooks"), [this]() -> QVariant {
            return automation::toVariant(std::make_shared<WorkbooksObject>(m_session));
        });
        addProperty(QStringLiteral("Worksheets"), [this]() -> QVariant {
            return automation::toVariant(
                std::make_shared<WorksheetsObject>(m_session, m_session->activeBook(QStringLiteral("Worksheets"))));
        });
        addProperty(QStringLiteral("Columns"), [this]() -> QVariant {
            const auto book = m_session->activeBook(QStringLiteral("Columns"));
            // The active sheet is looked up now, at the moment Columns is read, and handed over as
            // a fixed sheet.
            return automation::toVariant(std::make_shared<ColumnsObject>(m_session, book->active));
        });
    }

private:
    SessionPtr m_session;
};

QString defaultServerCommand()
{
    const QString program = QCoreApplication::applicationFilePath();
    QString path = vfs::toVirtual(program).value_or(program);
    // The quotes enclose the path alone and are added before the switch: C:\Alpha Beta\x becomes
    // "C:\Alpha Beta\x" /automation. Unquoted, the blank would make the end of the program's name
    // ambiguous.
    if (path.contains(QLatin1Char(' ')))
        path = QLatin1Char('"') + path + QLatin1Char('"');
    return path + QStringLiteral(" /automation");
}

bool writeIfDifferent(const QString& key, const QString& name, const QString& value)
{
    using registry::Hive;
    const std::optional<registry::Value> current = registry::readValue(Hive::ClassesRoot, key, name);
    // The type must match as well as the text, so a value of another type that reads the same is
    // written again as a string. An unchanged value counts as success.
    if (current && current->type == registry::Value::Type::String && current->data.toString() == value)
        return true;
    return registry::writeString(Hive::ClassesRoot, key, name, value);
}

} // namespace

DispatchPtr createApplication() { return std::make_shared<ApplicationObject>(); }

void registerExcelStandIn()
{
    // The factory runs anew for each object created through the table, which gives each caller a
    // separate run.
    automation::registerFactory(kProgId, [] { return createApplication(); });
}

bool registerExcelClass(const QString& serverCommand)
{
    const QString command = serverCommand.isEmpty() ? defaultServerCommand() : serverCommand;
    const QString clsid = QStringLiteral("CLSID\\") + kClassId;
    bool ok = true;
    // The write stands to the left of && so that it runs even after an earlier one failed; with ok
    // first, one failure would skip all the rest. The result is true only when every value is in
    // place.
    ok = writeIfDifferent(kVersionedProgId + QStringLiteral("\\CLSID"), QString(), kClassId) && ok;
    ok = writeIfDifferent(kProgId + QStringLiteral("\\CLSID"), QString(), kClassId) && ok;
    ok = writeIfDifferent(kProgId + QStringLiteral("\\CurVer"), QString(), kVersionedProgId) && ok;
    ok = writeIfDifferent(clsid + QStringLiteral("\\ProgID"), QString(), kVersionedProgId) && ok;
    ok = writeIfDifferent(clsid + QStringLiteral("\\VersionIndependentProgID"), QString(), kProgId) && ok;
    ok = writeIfDifferent(clsid + QStringLiteral("\\LocalServer32"), QString(), command) && ok;
    return ok;
}

// Passing nullptr stores an empty function, which tests false in openWithDesktop and so brings
// back the default; the error sink below works the same way in report.
void setOpener(Opener opener) { settings().opener = std::move(opener); }
void setErrorSink(ErrorSink sink) { settings().errorSink = std::move(sink); }
void setOutputFolder(const QString& hostDir) { settings().folder = hostDir; }

// The folder that was set comes first, then the documents folder, then the home directory when the
// system names no documents folder. The folder need not exist yet; handOver creates it.
QString outputFolder()
{
    if (!settings().folder.isEmpty())
        return settings().folder;
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? QDir::homePath() : docs;
}

QString reserveWorkbookPath(const QString& folder, const QDateTime& when, QString* error)
{
    const QString base = QStringLiteral("Bilanz ") + when.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    // The first try has no number, the following ones run from " (2)" to " (999)".
    for (int n = 1; n < 1000; ++n) {
        const QString name = base + (n > 1 ? QStringLiteral(" (%1)").arg(n) : QString()) + QStringLiteral(".xlsx");
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        // NewOnly makes the check and the creation one step: the open fails when the name exists,
        // so two programs saving in the same second cannot both get it. The file closes on return
        // and stays behind, empty, for saveXlsx to fill.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        // Tells the two kinds of failure apart. If the name exists, the next number is tried; if
        // not, the folder itself refuses the file, for example for lack of permission, and further
        // numbers would fail alike.
        if (!file.exists()) {
            if (error)
                *error = file.errorString();
            return {};
        }
    }
    // Reached when all 999 names are taken.
    if (error)
        *error = QStringLiteral("Es gibt schon zu viele Arbeitsmappen dieses Namens.");
    return {};
}

} // namespace orbi::excel
