#include "projects/transfertables.h"

#include "core/dbStructure.h"
#include "core/dbzaehler.h"
#include "core/errorsystem.h"
#include "core/funApp.h"
#include "core/lockbox.h"
#include "core/pm_DB_VO.h"
#include "maker/mydir.h"
#include "maker/myserver.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"
#include "platform/zip/ziparchive.h"
#include "projects/projectnames.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>
#include <memory>

namespace orbi::shell {

namespace {

const QString kExportName = QStringLiteral("OP_PROJEKTE.PED");
// The log's name of the import's problems.
const QString kImportTitle = QStringLiteral("Projektinformationen importieren");

QString hostPath(const QString& virtualFile) { return vfs::toHost(virtualFile).value_or(QString()); }

} // namespace

QString TRANSFERPATH(const QString& chosen)
{
    if (chosen.isEmpty())
        return {};
    if (vfs::isAbsolute(chosen))
        return vfs::absolute(chosen);
    return vfs::toVirtual(chosen).value_or(QString());
}

QString IMPORTBASENAME(const QString& file)
{
    const int cut = file.lastIndexOf(QLatin1Char('\\'));
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    return dot > cut ? file.left(dot) : file;
}

// ---- export -------------------------------------------------------------------------------------

std::optional<qint64> EXPORTSPACENEEDED(const maker::MYSERVER* projects)
{
    // The table in use, wherever the current folder happens to be.
    const QString table = projects && projects->USED() ? projects->FULLPATH() : QString();
    const QList<maker::MYDIRROW> rows = table.isEmpty() ? QList<maker::MYDIRROW>() : maker::MyDir(table);
    if (rows.isEmpty())
        return std::nullopt;
    qint64 needed = 0;
    for (const maker::MYDIRROW& r : rows)
        needed += r.size;
    const QString memo = IMPORTBASENAME(table) + QStringLiteral(".FPT");
    for (const maker::MYDIRROW& r : maker::MyDir(memo))
        needed += r.size;
    return needed;
}

std::optional<ExportTarget> CHOOSEEXPORTFILE(ExportQuestions& ask, const QString& startFolder,
                                             const std::optional<qint64>& needed)
{
    QString fileName = kExportName;
    QString folder = startFolder;
    int filter = 1;
    for (;;) {
        // 3. The save dialog, on what was chosen last
        const std::optional<ExportQuestions::Choice> chosen = ask.chooseFile(fileName, folder, filter);
        const QString file = chosen ? TRANSFERPATH(chosen->path) : QString();
        if (!chosen || file.isEmpty() || !needed)
            return std::nullopt;
        ExportTarget target{file, chosen->filter};
        filter = chosen->filter;
        // 4. The extension of an export file
        if (!target.file.endsWith(QLatin1String(".PED")))
            target.file += QStringLiteral(".PED");
        fileName = vfs::fileNameOf(target.file);
        folder = vfs::directoryOf(target.file);
        // 5. An existing file is replaced only when the planner says so.
        if (vfs::exists(target.file)) {
            const ExportQuestions::Existing answer = ask.replaceFile(target.file);
            if (answer == ExportQuestions::Existing::ChooseAgain)
                continue;
            if (answer != ExportQuestions::Existing::Replace)
                return std::nullopt;
        }
        // 6. No other medium wanted: nothing is written to one that is too small.
        const std::optional<qint64> free = vfs::freeSpace(target.file.at(0));
        if (free && *free < *needed) {
            if (ask.otherMedium())
                continue;
            return std::nullopt;
        }
        return target;
    }
}

ExportResult WRITEPROJECTEXPORT(maker::MYSERVER& projects, const QString& file, ExportForm form,
                                const std::optional<QString>& onlyProject)
{
    ExportResult result;
    const QString target = hostPath(file);
    if (target.isEmpty())
        return result;
    // A refusal of the project table (another workstation's lock, a record gone): no file.
    const auto refused = [&] {
        result.refusal = projects.STATUS();
        result.status = ExportResult::Refused;
        return result;
    };
    // What the table still buffers belongs into the files first.
    if (projects.CHANGED() && !projects.SAVERECORD())
        return refused();
    if (form == ExportForm::Archive) {
        const QString name = projects.FILENAME();
        const QStringList files = {hostPath(core::DBKPATH() + name + QStringLiteral(".DBF")),
                                   hostPath(core::DBKPATH() + name + QStringLiteral(".FPT"))};
        zip::ArchiveFailure failed;
        if (!zip::createArchive(target, files, &failed)) {
            result.status = ExportResult::Failed;
            result.error = failed.text;
            const bool read = failed.step == zip::ArchiveFailure::Read;
            result.failure = xbase::Error(read ? xbase::EG_READ : xbase::EG_WRITE, failed.text,
                                          failed.file.isEmpty() ? (read ? files.value(0) : target) : failed.file,
                                          failed.osCode);
            return result;
        }
        result.status = ExportResult::Written;
        return result;
    }

    // An export must never hold another project than the one marked (or none): it is found by
    // its name and kept under its record's lock while it is copied, so that no workstation
    // deletes or renames it in between.
    bool locked = false;
    const auto unlock = qScopeGuard([&] {
        if (locked)
            projects.UNLOCK();
    });
    if (onlyProject) {
        switch (onlyProject->trimmed().isEmpty() ? core::ProjectLock::Gone : core::LOCKPROJECTRECORD(projects, *onlyProject)) {
        case core::ProjectLock::Locked:
            locked = true;
            break;
        case core::ProjectLock::Gone:
            result.status = ExportResult::ProjectGone;
            return result;
        case core::ProjectLock::Refused:
            return refused();
        }
    }
    try {
        xbase::CopyOptions o;
        o.next = onlyProject ? 1 : 0;
        projects.table()->copyTo(target, o);
    } catch (const xbase::Error& e) {
        result.status = ExportResult::Failed;
        result.error = e.message();
        result.failure = e;
        return result;
    }
    result.status = ExportResult::Written;
    // The memo file's name: the extension changed, nothing else of the path.
    result.memo = file.left(file.size() - 3) + QStringLiteral("FPT");
    return result;
}

// ---- import -------------------------------------------------------------------------------------

namespace {

// One source record: the values in the source's field order.
using SourceRecord = QVector<QVariant>;

// The records of a source, read whole before the project table is touched. They wait in a
// temporary file of their own, so that an import of a hundred thousand projects holds one record
// at a time and not the whole file in memory; in memory only where no temporary file can be
// written. A text is kept without the blanks its field's width adds, and comes back with them.
class SourceRecords {
public:
    // An empty store, in a temporary file or in memory; false when it cannot be had.
    bool open(bool inMemory)
    {
        std::unique_ptr<QIODevice> device;
        const QString folder = QDir::tempPath();
        if (inMemory)
            device = std::make_unique<QBuffer>();
        else if (!folder.isEmpty() && QFileInfo(folder).isDir())
            device = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/orbi-import-XXXXXX"));
        if (!device || !device->open(QIODevice::ReadWrite))
            return false;
        m_device = std::move(device);
        m_stream = std::make_unique<QDataStream>(m_device.get());
        m_stream->setVersion(QDataStream::Qt_6_0);
        m_count = 0;
        return true;
    }

    void append(const SourceRecord& rec)
    {
        QDataStream& out = *m_stream;
        out << qint32(rec.size());
        for (const QVariant& v : rec) {
            if (!v.isValid()) {
                out << quint8(kNone);
                continue;
            }
            if (v.typeId() != QMetaType::QString) {
                out << quint8(kValue) << v;
                continue;
            }
            const QString text = v.toString();
            qsizetype end = text.size();
            while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
                --end;
            out << quint8(kText) << quint32(text.size() - end) << QStringView(text).left(end).toUtf8();
        }
        ++m_count;
    }

    // Everything appended can be read from the start now; false when the store could not take
    // it all (errorString says why).
    bool finish() { return m_stream->status() == QDataStream::Ok && m_device->seek(0); }

    // The next record, in the order appended; false at the end, or when the store cannot be read
    // (failed()).
    bool next(SourceRecord& rec)
    {
        if (m_read >= m_count)
            return false;
        QDataStream& in = *m_stream;
        qint32 fields = 0;
        in >> fields;
        rec.resize(std::max(fields, 0));
        for (QVariant& v : rec) {
            quint8 kind = 0;
            in >> kind;
            if (kind == kNone) {
                v = QVariant();
                continue;
            }
            if (kind == kValue) {
                in >> v;
                continue;
            }
            quint32 blanks = 0;
            QByteArray text;
            in >> blanks >> text;
            v = QString::fromUtf8(text) + QString(qsizetype(std::min<quint32>(blanks, kMaxBlanks)), QLatin1Char(' '));
        }
        if (in.status() != QDataStream::Ok) {
            m_failed = true;
            return false;
        }
        ++m_read;
        return true;
    }

    qsizetype size() const { return m_count; }
    bool failed() const { return m_failed; }
    QString errorString() const { return m_device ? m_device->errorString() : QString(); }

private:
    enum : quint8 { kNone = 0, kText = 1, kValue = 2 };
    // No field is wider than this: a larger count can only come from a store that was damaged.
    static constexpr quint32 kMaxBlanks = 65535;

    std::unique_ptr<QIODevice> m_device;
    std::unique_ptr<QDataStream> m_stream;
    qsizetype m_count = 0;
    qsizetype m_read = 0;
    bool m_failed = false;
};

struct Source {
    QStringList fields; // upper case, source order
    QList<QChar> types;
    int nameField = -1;
    SourceRecords records; // records not marked deleted, in record order
};

// Reads the whole source before anything is written; nullopt when the table cannot be read.
std::optional<Source> readSource(const QString& host, xbase::Driver driver, bool olderLayout, QString* error,
                                 ImportQuestions& ask)
{
    try {
        xbase::OpenOptions o;
        o.shared = true;
        o.readOnly = true; // an import reads; the other installation's file stays as it is
        o.driver = driver;
        o.openProductionIndex = false;
        std::unique_ptr<xbase::Table> t = xbase::Table::open(host, o);
        Source s;
        for (int i = 0; i < t->fieldCount(); ++i) {
            s.fields << t->fieldName(i).toUpper();
            s.types << QChar::fromLatin1(t->field(i).type);
        }
        const int name = s.fields.indexOf(QStringLiteral("NAME"));
        const int pName = s.fields.indexOf(QStringLiteral("P_NAME"));
        s.nameField = olderLayout ? (name >= 0 ? name : pName) : (pName >= 0 ? pName : name);
        if (s.nameField < 0) {
            if (error)
                *error = QStringLiteral("no field P_NAME or NAME");
            return std::nullopt;
        }
        const std::uint32_t count = t->recCount();
        ask.reading();
        // A temporary file that cannot take the records (no room, no folder for it): once more,
        // in memory.
        QString kept;
        for (const bool inMemory : {false, true}) {
            if (!s.records.open(inMemory))
                continue;
            SourceRecord rec(t->fieldCount());
            for (std::uint32_t r = 1; r <= count; ++r) {
                if (r % 64 == 0)
                    ask.busy();
                t->goTo(r);
                if (t->deleted())
                    continue;
                for (int i = 0; i < t->fieldCount(); ++i)
                    rec[i] = t->fieldGet(i);
                s.records.append(rec);
            }
            if (s.records.finish()) {
                t->close();
                return s;
            }
            kept = s.records.errorString();
        }
        if (error)
            *error = QStringLiteral("the records could not be kept for the import: ") + kept;
        return std::nullopt;
    } catch (const xbase::Error& e) {
        if (error)
            *error = e.message();
        return std::nullopt;
    }
}

// Whether a value of a source field may go into the project table's field of that name.
bool compatible(QChar source, QChar target)
{
    const auto text = [](QChar t) { return t == QLatin1Char('C') || t == QLatin1Char('M'); };
    const auto number = [](QChar t) { return t == QLatin1Char('N') || t == QLatin1Char('F'); };
    return source == target || (text(source) && text(target)) || (number(source) && number(target));
}

// A clean-up step whose own failure only goes to the log: the failure that made it necessary is
// what the caller reports.
template <typename Step>
void quietly(Step step)
{
    try {
        step();
    } catch (const xbase::Error& e) {
        core::LOGGING(kImportTitle + QStringLiteral(": ") + e.message());
    }
}

// Counts a name the wizard would not take; true for a name that may go in.
bool countedOut(const QString& name, ImportReport& report)
{
    switch (PROJECTNAMEPROBLEM(name)) {
    case ProjectNameProblem::None:
        return true;
    case ProjectNameProblem::Empty:
        ++report.emptyNames;
        break;
    case ProjectNameProblem::ControlCharacter:
        ++report.controlNames;
        break;
    case ProjectNameProblem::TooLong:
        ++report.longNames;
        break;
    }
    return false;
}

// The file lock of the project table: a name is looked up and its record written while nobody
// else can add one. Another workstation holds it only for one record at a time.
bool lockProjects(xbase::Table& t, ImportQuestions& ask)
{
    return LOCKPROJECTTABLE(t, [&] { ask.waiting(); });
}

// Appends the record of one source record under the file lock the caller holds: the new number,
// the name, and every other field the project table has in a type that fits. The record is
// written whole with one commit; a value its field cannot take is left out. False (error says
// why) when the record cannot be written; the place it took is then marked deleted, so that no
// project without a name stays behind.
bool writeRecord(xbase::Table& t, const Source& source, const SourceRecord& rec, const QString& name, qint64 number,
                 std::optional<xbase::Error>* error)
{
    try {
        t.append(false);
    } catch (const xbase::Error& e) {
        *error = e;
        return false;
    }
    const auto put = [&](int index, const QVariant& value) {
        try {
            t.fieldPut(index, value);
        } catch (const xbase::Error& e) {
            core::LOGGING(kImportTitle + QStringLiteral(": ") + name + QStringLiteral(", ") + t.fieldName(index)
                          + QStringLiteral(": ") + e.message());
        }
    };
    const QString nameField = source.fields.at(source.nameField);
    for (int i = 0; i < source.fields.size(); ++i) {
        const QString& f = source.fields.at(i);
        if (i == source.nameField || f == QLatin1String("P_NR") || f == QLatin1String("P_NAME") || f == nameField)
            continue;
        const int target = t.fieldIndex(f);
        if (target >= 0 && compatible(source.types.at(i), QChar::fromLatin1(t.field(target).type)))
            put(target, rec.at(i));
    }
    try {
        t.fieldPut(u"P_NR", number);
        t.fieldPut(u"P_NAME", name);
        t.commit();
        return true;
    } catch (const xbase::Error& e) {
        *error = e;
        GIVEUPNEWRECORD(t, e, [](const xbase::Error& failed) {
            core::LOGGING(kImportTitle + QStringLiteral(": ") + failed.message());
        });
    }
    return false;
}

// The problem of a project the engine could not write (or look up): another workstation's lock
// is named as such.
ImportProblem notSaved(const QString& name, const xbase::Error& e)
{
    core::LOGGING(kImportTitle + QStringLiteral(": ") + name + QStringLiteral(": ") + e.message());
    ImportProblem problem{ImportProblem::NotSaved, QString(), name, e.message()};
    problem.error = e;
    return problem;
}

} // namespace

int IMPORTPROJECTFILE(maker::MYSERVER& projects, const QString& chosenFile, ImportQuestions& ask, const QDate& today)
{
    // 3. A name without extension is an export file.
    QString file = chosenFile;
    if (file.size() < 4 || file.at(file.size() - 4) != QLatin1Char('.'))
        file += QStringLiteral(".PED");
    const auto refuse = [&ask, &file](ImportProblem::Kind kind, const QString& shownFile = QString(),
                                      const QString& entry = QString()) {
        ask.refused({kind, shownFile.isEmpty() ? file : shownFile, entry});
        return 0;
    };

    // 4. An archive-form export is taken apart first, into a folder of its own.
    QString tableHost;
    QString memoBase; // host path without extension
    std::unique_ptr<QTemporaryDir> unpacked;
    const QString fileHost = hostPath(file);
    if (!fileHost.isEmpty() && QFileInfo(fileHost).isFile() && zip::looksLikeArchive(fileHost)) {
        unpacked = std::make_unique<QTemporaryDir>();
        if (!unpacked->isValid())
            return refuse(ImportProblem::Damaged);
        const zip::ExtractResult x = zip::extractBareEntries(fileHost, unpacked->path(), kMaxProjectExportBytes);
        if (!x.ok()) {
            core::LOGGING(kImportTitle + QStringLiteral(": ") + x.error);
            if (x.status == zip::ExtractStatus::UnsafeName || x.status == zip::ExtractStatus::DuplicateName)
                return refuse(ImportProblem::UnsafeEntry, QString(), x.offendingName);
            return refuse(ImportProblem::Damaged);
        }
        QStringList tables;
        for (const QString& f : x.files)
            if (QFileInfo(f).suffix().compare(QLatin1String("DBF"), Qt::CaseInsensitive) == 0)
                tables << f;
        if (tables.size() != 1)
            return refuse(ImportProblem::NoProjectTable);
        tableHost = tables.first();
        memoBase = tableHost.left(tableHost.size() - QFileInfo(tableHost).suffix().size() - 1);
    }

    // Its memo file tells the layout: ".DBT" the older, ".FPT" the current one.
    const QString base = IMPORTBASENAME(file);
    bool older = false;
    if (unpacked) {
        older = QFileInfo::exists(memoBase + QStringLiteral(".DBT")) || QFileInfo::exists(memoBase + QStringLiteral(".dbt"));
        const bool current =
            QFileInfo::exists(memoBase + QStringLiteral(".FPT")) || QFileInfo::exists(memoBase + QStringLiteral(".fpt"));
        if (!older && !current)
            return refuse(ImportProblem::NoProjectTable);
    } else {
        if (vfs::isFile(base + QStringLiteral(".DBT")))
            older = true;
        else if (!vfs::isFile(base + QStringLiteral(".FPT")))
            return refuse(ImportProblem::MemoMissing, base + QStringLiteral(".FPT"));
        tableHost = fileHost;
    }

    // 5. The whole source is read before the project table is touched.
    QString error;
    std::optional<Source> source = tableHost.isEmpty()
        ? std::nullopt
        : readSource(tableHost, older ? xbase::Driver::DBFNTX : xbase::Driver::DBFCDX, older, &error, ask);
    if (!source) {
        core::LOGGING(kImportTitle + QStringLiteral(": ") + file + QStringLiteral(": ") + error);
        return refuse(ImportProblem::Damaged);
    }
    ask.writing();

    // 6. Duplicates are found by name. What the table still buffers is saved first; a save
    // refused imports nothing.
    if (projects.CHANGED() && !projects.SAVERECORD()) {
        ImportProblem problem{ImportProblem::NotSaved, file};
        problem.error = projects.STATUS();
        if (!problem.error)
            problem.detail = QStringLiteral("Die Projektliste konnte nicht gespeichert werden.");
        ask.refused(problem);
        return 0;
    }
    projects.SETORDER(core::kProjectOrderName);
    xbase::Table& table = *projects.table();
    ImportReport report;
    report.file = file;
    const QString dated = QStringLiteral(" (") + today.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(")");
    const QChar nameType = source->types.at(source->nameField);
    const bool textName = nameType == QLatin1Char('C') || nameType == QLatin1Char('M');
    const int zSource = source->fields.indexOf(QStringLiteral("Z_PFAD"));
    // The table's names with blanks in front, taken in once for all the look-ups of the import
    // rather than sought behind each run of blanks for each name.
    ProjectNameIndex names;
    const auto stop = [&](ImportProblem problem) {
        problem.file = file;
        problem.added = report.added;
        ask.refused(problem);
        projects.SETORDER(core::kProjectNumberOrderName);
        projects.NOTIFY(maker::MYSERVER::NOTIFYFILECHANGE);
        return report.added;
    };

    // 7. Each source record in its order
    QString name;
    try {
        SourceRecord rec;
        while (source->records.next(rec)) {
            ask.nextRecord();
            // 7.1 The name as the source holds it, without the blanks around it, in the form the
            // table keeps; a name the wizard would not take stays out.
            name = textName ? STOREDPROJECTNAME(rec.at(source->nameField).toString().trimmed()) : QString();
            if (!countedOut(name, report))
                continue;
            // 7.2 The same project already there goes in again only when the planner says so, with
            // the date. The name is settled, and the record written, under the table's lock.
            bool again = false;
            qint64 number = 0;
            bool written = false;
            while (!written) {
                if (!again) {
                    const std::uint32_t found = FINDSAMEPROJECT(table, name, 0, &names);
                    if (found) {
                        table.goTo(found);
                        const QString foundDrawings = table.fieldIndex(u"Z_PFAD") >= 0
                            ? table.fieldGet(u"Z_PFAD").toString().trimmed()
                            : QString();
                        const QString newDrawings = zSource >= 0 ? rec.at(zSource).toString().trimmed() : QString();
                        if (!ask.addAgain(name, foundDrawings, newDrawings))
                            break;
                        again = true;
                    }
                }
                // 7.3 A number first: a project without one is never written.
                if (number <= 0)
                    number = core::NEWID(QStringLiteral("P_NR"));
                if (number <= 0)
                    return stop({ImportProblem::NoNumber});
                if (!lockProjects(table, ask)) {
                    ImportProblem locked{ImportProblem::Locked};
                    locked.error = PROJECTTABLELOCKED(table);
                    return stop(locked);
                }
                std::optional<ImportProblem> problem;
                {
                    const auto unlock = qScopeGuard([&] { quietly([&] { table.unlock(); }); });
                    // Another workstation may have added the name since it was asked for: then
                    // the planner decides first.
                    if (!again && FINDSAMEPROJECT(table, name, 0, &names))
                        continue;
                    const QString finalName = again ? FREEPROJECTNAME(table, name, dated, &names) : name;
                    std::optional<xbase::Error> error;
                    if (finalName.isEmpty())
                        problem = ImportProblem{ImportProblem::NotSaved, QString(), name,
                                                QStringLiteral("Es ist kein freier Name mehr vorhanden.")};
                    else if (!writeRecord(table, *source, rec, finalName, number, &error))
                        problem = notSaved(name, *error);
                    else
                        names.wrote(table, table.recNo());
                }
                // The box comes after the lock is given back.
                if (problem)
                    return stop(*problem);
                written = true;
                ++report.added;
            }
        }
        // The temporary file of the source's records that cannot be read back (a disk that
        // failed under the import): what is written stays, and the rest is said not to be.
        if (source->records.failed()) {
            const QString error = QStringLiteral("Die Zwischendatei des Imports ist nicht lesbar: ")
                + source->records.errorString();
            core::LOGGING(kImportTitle + QStringLiteral(": ") + error);
            return stop({ImportProblem::NotSaved, QString(), QString(), error});
        }
    } catch (const xbase::Error& e) {
        // A look-up the engine could not make: what is written stays.
        quietly([&] { table.unlock(); });
        return stop(notSaved(name, e));
    }

    // 8. and 9. The explorer's order again
    projects.SETORDER(core::kProjectNumberOrderName);
    if (report.added > 0)
        projects.NOTIFY(maker::MYSERVER::NOTIFYFILECHANGE);
    ask.finished(report);
    return report.added;
}

} // namespace orbi::shell
