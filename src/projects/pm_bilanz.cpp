// The requests by which the drawing side hands its balances to the project window: it creates
// a balance table per drawing and kind, writes one record per drawing object, numbers and reads
// them back, and opens the balance window or the object explorer on the finished tables. The
// Topobase requests hand work to the Topobase link.
#include "projects/pm.h"
#include "projects/pm_bilanz.h"

#include "autocad/fundde_ole.h"
#include "core/errorsystem.h"
#include "core/funApp.h"
#include "core/lockbox.h"
#include "core/oleerror.h"
#include "core_ui/funAppUi.h"
#include "maker/myserver.h"
#include "maker_ui/op_tb.h"
#include "shell/activexsystem.h"
#include "shell/myshell.h"
#include "platform/ui/classregistry.h"
#include "platform/automation/dispatch.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/expr.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <optional>
#include <vector>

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

// The field of that name in a table's structure (field names do not depend on case).
const xbase::FieldDef* fieldOf(const xbase::Structure& structure, const QString& name)
{
    for (const xbase::FieldDef& f : structure)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// A seek key that finds the whole value only: a code or object id that merely begins another
// one must not find that one's record. A value longer than the field is stored cut to it, so it
// is sought cut too.
QString exactKey(const maker::MYSERVER& table, const QString& field, const QString& value)
{
    const QString key = value.trimmed().toUpper();
    const xbase::Structure structure = table.DBSTRUCT();
    const xbase::FieldDef* f = fieldOf(structure, field);
    return f ? key.leftJustified(f->len, QLatin1Char(' '), true) : key;
}

// A valuation of the designation table, which may hold it as text ("  5"): its number; anything
// else counts 0.
double valuationOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(d) ? d : 0;
    }
    return v.toDouble();
}

bool isNumberType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::SChar:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
    }
}

// A client's number: a number, or a text that holds one ("12.5"), as the requests took it
// before; a text that holds none, a logical value, a list or an object is none, and neither is
// a value that is not finite.
std::optional<double> numberArgument(const QVariant& v)
{
    double d = 0;
    if (isNumberType(v)) {
        d = v.toDouble();
    } else if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

// A client's text: a text, nothing (the empty text), or a number as its digits, as the requests
// took it before; anything else is none.
std::optional<QString> textArgument(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    if (isNumberType(v) && std::isfinite(v.toDouble()))
        return v.toString();
    return std::nullopt;
}

// Whether a number, rounded to the field's decimals as the table stores it, fits its width.
bool fitsField(const xbase::FieldDef& f, double value)
{
    std::vector<char> digits(static_cast<std::size_t>(std::max(f.len, 1)));
    return xbase::formatNumber(value, f.len, f.dec, digits.data());
}

QString fieldText(const xbase::FieldDef& f)
{
    return f.dec > 0 ? QStringLiteral("%1 (%2,%3)").arg(f.name).arg(f.len).arg(f.dec)
                     : QStringLiteral("%1 (%2)").arg(f.name).arg(f.len);
}

// An argument that a request cannot take: the request ends before it has changed anything, says
// so in the log, and the client hears it as every request of the program answers a wrong
// argument, without a box.
[[noreturn]] void wrongArgument(const char* request, quint32 code, int argument, const QString& reason,
                                const QString& description, const QString& logged)
{
    core::LOGGING(QStringLiteral("ActiveX-Anfrage ") + QLatin1String(request)
                  + QStringLiteral(" abgelehnt (Argument %1 ").arg(argument) + reason + QStringLiteral("): ") + logged);
    throw automation::Error::client(code, description.arg(argument), QLatin1String(request));
}

// A failure of the table while a client waits for the answer of its request reaches the user
// only after the answer has gone, through the error handler in force: no box ever holds a
// client. One box at a time; what fails while it is shown goes into the error log only. The
// lock box says what the request did not do (outcome; empty: the handler's own words).
bool g_failureShown = false;

void reportAfterAnswer(const core::ErrorObject& error, const QString& outcome = QString())
{
    // The box and the log line name the client's request that failed, although it has answered
    // by the time they come: the error keeps the command it arose in.
    QTimer::singleShot(0, qApp, [error, outcome] {
        if (g_failureShown) {
            core::REPORTERROR(error);
            return;
        }
        g_failureShown = true;
        const core::ErrorHandler handler = core::errorHandler();
        std::optional<core::LockedOutcome> words;
        if (!outcome.isEmpty()) {
            // The lock box's title for another workstation's lock; the requests' own for a fault.
            const QString title = !core::ISREFUSAL(error) ? QStringLiteral("Bilanz") : core::REFUSEDTITLE(error);
            words.emplace(nullptr, title, outcome);
        }
        core::recoverySection([&] { handler(error); });
        g_failureShown = false;
    });
}

// Runs the table work of a request. A failure of the table (a write error of the disk, a record
// another program holds, a record another deleted) ends the work where it happens; `undo` then
// takes back what the work left, so that nothing of it stays pending for a later request or
// reaches the file half written, and the failure is told after the answer, in the words of
// outcome. What undo could not take back it says in words of its own, which the box says in
// place of outcome: the box never says that nothing changed when something did. A refusal the
// work found itself (no call of the table's kept it) is in refusal. False when the work failed.
bool tableWork(maker::MYSERVER& table, const std::function<bool()>& work, const std::function<QString()>& undo,
               const QString& outcome = QString(), const std::optional<xbase::Error>* refusal = nullptr)
{
    QString left;
    std::optional<core::ErrorObject> failure;
    // Without a handler that hears it, the table keeps its error (a new one, not the last of an
    // earlier request).
    const QString earlier = table.STATUS() ? table.STATUS()->message() : QString();
    bool done = false;
    {
        const core::ErrorHandlerScope quiet([&failure](const core::ErrorObject& e) -> core::ErrorAnswer {
            if (!failure)
                failure = e;
            core::breakOut(e);
        });
        core::recoverySection([&] { done = work(); });
        if (!done)
            core::recoverySection([&] { left = undo(); });
    }
    if (done)
        return true;
    if (!failure && refusal && *refusal)
        failure = core::tableErrorObject(**refusal, table.DRIVER());
    if (!failure && table.STATUS() && table.STATUS()->message() != earlier)
        failure = core::tableErrorObject(*table.STATUS(), table.DRIVER());
    if (!failure)
        failure = core::tableErrorObject(
            xbase::Error(xbase::EG_LOCK, QStringLiteral("The record is locked by another user; the changes were not saved"),
                         table.FULLPATH()),
            table.DRIVER());
    reportAfterAnswer(*failure, left.isEmpty() ? outcome : left);
    return false;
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

// An argument of the wrong kind or a number its field cannot hold is refused with an automation
// error (type mismatch, invalid argument) before anything is written; a table that fails under
// the write answers "0", and the user hears of it once the client has its answer.
QString WDTAPM::WriteDB(const QVariant& code, const QVariant& designation, const QVariant& measure,
                        const QVariant& objectId, const QVariant& value1, const QVariant& value2,
                        const QVariant& value3)
{
    const QString logged = text(code) + QLatin1Char(' ') + text(designation) + QLatin1Char(' ') + text(objectId);
    core::LOGGING(QStringLiteral("ActiveX-Anfrage: WriteDB ") + logged);

    // Every argument is looked at before anything is written: a request that cannot be written
    // leaves no record, and no part of one.
    const QString noText = QStringLiteral("ist kein Text");
    const QString noNumber = QStringLiteral("ist keine Zahl");
    const QString mismatch = QStringLiteral("Type mismatch in argument %1");
    const auto typeMismatch = [&](int argument, const QString& reason) {
        wrongArgument("WriteDB", automation::hresult::TypeMismatch, argument, reason, mismatch, logged);
    };
    const std::optional<QString> c = textArgument(code);
    if (!c)
        typeMismatch(1, noText);
    const std::optional<QString> designationText = textArgument(designation);
    if (!designationText)
        typeMismatch(2, noText);
    const std::optional<double> measured = numberArgument(measure);
    if (!measured)
        typeMismatch(3, noNumber);
    const std::optional<QString> id = textArgument(objectId);
    if (!id)
        typeMismatch(4, noText);
    const QVariant given[3] = {value1, value2, value3};
    std::optional<double> valuation[3];
    for (int i = 0; i < 3; ++i) {
        if (!passed(given[i]))
            continue;
        valuation[i] = numberArgument(given[i]);
        if (!valuation[i])
            typeMismatch(5 + i, noNumber);
    }

    if (!hasBalanceTable()) {
        ui::warningBox(this, QStringLiteral("Write"), QStringLiteral("Datenbank nicht geöffnet!"));
        return QStringLiteral("0");
    }
    maker::MYSERVER& t = *m_balanceTable;

    // What goes into which field; a number must fit its field as the table stores it.
    struct Written {
        QString field;
        QVariant value;
        int argument; // 0: not the client's
    };
    std::vector<Written> record = {{kCodeNr, *c, 1},
                                   {QStringLiteral("BEZEICHN"), *designationText, 2},
                                   {QStringLiteral("FLAECHE"), *measured, 3},
                                   {kObjId, *id, 4}};
    bool looked = false, found = false;
    for (int i = 0; i < 3; ++i) {
        const QString field = QStringLiteral("WERT%1").arg(i + 1);
        if (valuation[i]) {
            record.push_back({field, *valuation[i], 5 + i});
            continue;
        }
        double value = 0;
        if (m_designations) {
            if (!looked) {
                found = m_designations->SEEK(exactKey(*m_designations, kCodeNr, *c));
                looked = true;
            }
            value = found ? valuationOf(m_designations->FIELDGET(field)) : -1;
        }
        record.push_back({field, value, 0});
    }
    const xbase::Structure structure = t.DBSTRUCT();
    for (Written& w : record) {
        const xbase::FieldDef* f = fieldOf(structure, w.field);
        const bool number = w.value.typeId() == QMetaType::Double;
        if (!f || (number ? f->type != 'N' && f->type != 'F' : f->type != 'C')) {
            // Not a table the requests make: nothing is written into it.
            const xbase::Error e(f ? xbase::EG_DATATYPE : xbase::EG_NOVAR,
                                 f ? QStringLiteral("Field %1 (%2) cannot take a value of type %3")
                                         .arg(f->name, QString(QLatin1Char(f->type)), QLatin1String(w.value.typeName()))
                                   : QStringLiteral("Unknown field %1").arg(w.field),
                                 t.FULLPATH());
            reportAfterAnswer(core::tableErrorObject(e, t.DRIVER(), QStringLiteral("WriteDB")));
            return QStringLiteral("0");
        }
        if (!number || fitsField(*f, w.value.toDouble()))
            continue;
        if (w.argument > 0)
            wrongArgument("WriteDB", automation::hresult::InvalidArgument, w.argument,
                          QStringLiteral("passt nicht in das Feld ") + fieldText(*f),
                          QStringLiteral("Argument %1 does not fit field ") + fieldText(*f), logged);
        // A valuation of the designation table that the balance field cannot hold counts as no
        // number, as a text that holds none.
        w.value = 0.0;
    }

    bool appended = false;
    const bool written = tableWork(
        t,
        [&] {
            if (!t.SETORDER(kObjId))
                return false;
            if (!t.SEEK(exactKey(t, kObjId, *id))) {
                // Set first: a failure inside the append may leave the new record behind.
                appended = true;
                if (!t.APPEND())
                    return false;
            }
            for (const Written& w : record)
                if (!t.FIELDPUT(w.field, w.value))
                    return false;
            return t.SAVERECORD() && t.SETORDER(kCodeNr);
        },
        [&] {
            // Nothing of the record stays: the changes are dropped, a record appended for it goes
            // (with its own lock: nobody else knows of it).
            QString left;
            t.REFRESH();
            if (appended && !t.EOF_()) {
                bool dropped = false;
                core::recoverySection([&] { dropped = t.DELETE(); });
                if (!dropped) {
                    const QString file = core::SHOWNFILENAME(t.HOSTPATH());
                    core::LOGGING(QStringLiteral("ActiveX-Anfrage WriteDB: der leere Satz %1 in %2 blieb stehen").arg(t.RECNO()).arg(file));
                    // The blank record counts as an object of the balance until the drawing's next
                    // balance makes the table anew.
                    left = QStringLiteral("Ich habe das Objekt ") + id->trimmed() + QStringLiteral(" nicht in die Bilanz ")
                           + t.FILENAME() + QStringLiteral(" geschrieben, aber in der Datei ") + file
                           + QStringLiteral(" ist ein leerer Satz geblieben: Ich konnte ihn nicht wieder löschen. Die nächste "
                                            "Bilanz der Zeichnung legt die Tabelle neu an.");
                }
            }
            core::recoverySection([&] { t.UNLOCK(); });
            core::recoverySection([&] { t.SETORDER(kCodeNr); });
            return left;
        },
        QStringLiteral("Ich habe das Objekt ") + id->trimmed() + QStringLiteral(" nicht in die Bilanz ") + t.FILENAME()
            + QStringLiteral(" geschrieben."));
    return written ? QStringLiteral("1") : QStringLiteral("0");
}

// The numbering is one change of every record: it takes every record's lock before it writes
// the first number, so a record another workstation holds, or deleted meanwhile, numbers none
// and no two records share a number. A numbering that failed answers 0, as one of nothing, and
// the user hears why once the answer has gone.
int WDTAPM::NumDB()
{
    core::LOGGING(QStringLiteral("ActiveX-Anfrage: NumDB()"));
    if (!hasBalanceTable())
        return 0;
    maker::MYSERVER& t = *m_balanceTable;
    const xbase::Structure structure = t.DBSTRUCT();
    const xbase::FieldDef* field = fieldOf(structure, kLfdNum);
    struct Numbered {
        int recno;
        bool deleted; // its mark when it was read
    };
    std::vector<Numbered> records;
    std::size_t written = 0;
    bool cut = false;
    int stop = 0; // the first record left without a number (0: none, the numbering ends at the end)
    std::optional<xbase::Error> gone;
    // The numbers written go back as they were when the numbering fails part way.
    maker::WholeChange whole{&t};
    const bool done = tableWork(
        t,
        [&] {
            // The records in the order of their codes; the running number has four places:
            // records past the last number it holds keep none.
            if (!t.GOTOP())
                return false;
            for (; !t.EOF_(); t.SKIP()) {
                if (field && !fitsField(*field, static_cast<double>(records.size() + 1))) {
                    cut = true;
                    stop = t.RECNO();
                    break;
                }
                records.push_back({t.RECNO(), t.DELETED()});
            }
            QList<int> recnos;
            recnos.reserve(qsizetype(records.size()));
            for (const Numbered& r : records)
                recnos << r.recno;
            if (!t.RLOCKALL(recnos))
                return false;
            // Read anew under the locks: a record another workstation deleted since gets no number.
            for (const Numbered& r : records) {
                if (!t.GOTO(r.recno))
                    return false;
                if (t.DELETED() != r.deleted) {
                    gone = xbase::Error(maker::EG_RECORDGONE,
                                        QStringLiteral("Record %1 was deleted by another workstation").arg(r.recno), t.HOSTPATH())
                               .atRecord(static_cast<std::uint32_t>(r.recno));
                    return false;
                }
            }
            for (const Numbered& r : records) {
                if (!t.GOTO(r.recno) || !t.FIELDPUT(kLfdNum, static_cast<int>(written) + 1) || !t.SAVERECORD())
                    return false;
                ++written;
            }
            if (!t.UNLOCK())
                return false;
            whole.keep();
            // The table stands where the numbering's walk ended: past the end, or on the first
            // record left without a number.
            if (stop > 0) {
                t.GOTO(stop);
            } else {
                t.GOBOTTOM();
                t.SKIP();
            }
            return true;
        },
        [&] {
            // The numbers written go back as they were, under the locks still held; then the
            // locks go.
            QString left;
            t.REFRESH();
            if (!whole.putBack()) {
                core::LOGGING(QStringLiteral("ActiveX-Anfrage NumDB: nicht alle Sätze haben ihre alte Nummer wieder: ")
                              + whole.failure()->message());
                // Some records keep a new number, others their old one: two may share one. The
                // numbering writes every record's number, so the next one mends them all.
                left = QStringLiteral("Ich habe die Sätze der Bilanz ") + t.FILENAME()
                       + QStringLiteral(" nur zum Teil numeriert: Ihre alten Nummern konnte ich nicht wieder herstellen. Sobald "
                                        "die Datei ")
                       + core::SHOWNFILENAME(whole.failure()->fileName().isEmpty() ? t.HOSTPATH() : whole.failure()->fileName())
                       + QStringLiteral(" wieder geschrieben werden kann, numeriert eine neue Numerierung (NumDB) alle Sätze richtig.");
            }
            t.REFRESH();
            core::recoverySection([&] { t.UNLOCK(); });
            return left;
        },
        QStringLiteral("Ich habe die Sätze der Bilanz ") + t.FILENAME() + QStringLiteral(" nicht numeriert."), &gone);
    if (!done)
        return 0;
    if (cut)
        core::LOGGING(QStringLiteral("ActiveX-Anfrage NumDB: %1 Sätze numeriert, mehr Nummern faßt das Feld ").arg(written)
                      + fieldText(*field) + QStringLiteral(" nicht"));
    return static_cast<int>(written);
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
