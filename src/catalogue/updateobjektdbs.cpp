#include "catalogue/updateobjektdbs.h"

#include "catalogue/catalogueRecord.h"
#include "catalogue/dbcodeupdate.h"
#include "catalogue/profilemend.h"
#include "core/Reorganisation.h"
#include "core/dbStructure.h"
#include "core/errorsystem.h"
#include "core/funApp.h"
#include "core/lockbox.h"
#include "core/services.h"
#include "maker/catalogueservers.h"
#include "maker/globals_store.h"
#include "platform/text/cp1252.h"
#include "platform/uicore/uiservice.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orbi::catalogue {

namespace {

const QString kJournal = QStringLiteral("JOURNAL.TXT");
const QString kTitle = QStringLiteral("Objektprofile aktualisieren");
const QString kCrLf = QStringLiteral("\r\n");

// A failure of the update itself, told in its own German words (the engine's errors are put in
// the planner's words when they are shown).
class UpdateError : public xbase::Error {
public:
    using xbase::Error::Error;
};

// A backup that could not be written: the system's refusal (its reason and the file it refused),
// said as the backup's.
class BackupError : public xbase::Error {
public:
    explicit BackupError(const xbase::Error& cause)
        : xbase::Error(cause.genCode(), QStringLiteral("Sicherungskopie nicht möglich: ") + cause.description(),
                       cause.fileName(), cause.osCode()),
          m_cause(cause)
    {
    }
    const xbase::Error& cause() const { return m_cause; }

private:
    xbase::Error m_cause;
};

void hook(const char* step, const QString& file = QString())
{
    if (const PROFILEUPDATEHOOK& h = profileUpdateHook().get())
        h(QString::fromLatin1(step), file);
}

void log(const QString& text) { core::LOGGING(QStringLiteral("Profilaktualisierung: ") + text); }

// ---- files ----------------------------------------------------------------------------------------

struct Paths {
    QString work;    // host folder of the work directory
    QString staging; // host folder of the new tables and the journal
    QString journal;
    QString marker;
};

std::optional<Paths> workPaths()
{
    const QString dir = vfs::directoryOf(vfs::absolute(maker::WorkDirectoryFile(kUpdateMarker)));
    const std::optional<QString> host = vfs::toHost(dir);
    if (!host)
        return std::nullopt;
    Paths p;
    p.work = *host;
    p.staging = p.work + QLatin1Char('/') + kUpdateStaging;
    p.journal = p.staging + QLatin1Char('/') + kJournal;
    p.marker = vfs::toHost(dir + kUpdateMarker).value_or(p.work + QLatin1Char('/') + kUpdateMarker);
    return p;
}

// A file of a host folder in the spelling it has there, else the name as given.
QString fileIn(const QString& dir, const QString& name)
{
    const QString exact = dir + QLatin1Char('/') + name;
    if (QFileInfo::exists(exact))
        return exact;
    const QDir d(dir);
    for (const QString& n : d.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return d.filePath(n);
    return exact;
}

QString withExtension(const QString& hostDbf, const char* extension)
{
    const QFileInfo fi(hostDbf);
    return fileIn(fi.absolutePath(), fi.completeBaseName() + QLatin1String(extension));
}

void syncFile(const QString& host)
{
    xbase::File f;
    f.open(host, xbase::File::Mode::ReadOnly);
    f.sync();
}

// Writes bytes under a temporary name beside the target, syncs them and renames them into place.
void writeDurably(const QString& target, const QByteArray& bytes)
{
    xbase::replaceDurably(target, bytes);
}

// A staged file the system refuses to put in place stays staged: the next start puts it in
// place, as the journal says it is ready (a rename that takes it away would leave the next start
// only the index built for it, beside the old table).
void renameInto(const QString& from, const QString& to) { xbase::moveIntoPlace(to, from); }

// ---- the journal ----------------------------------------------------------------------------------

// What the staging folder's journal holds: the update it belongs to (the marker's size and time)
// and the profiles whose new tables are ready to go into place or are in place.
class Journal {
public:
    explicit Journal(QString path) : m_path(std::move(path)) {}

    bool exists() const { return QFileInfo::exists(m_path); }
    void load()
    {
        m_stamp.clear();
        m_ready.clear();
        m_done.clear();
        QFile f(m_path);
        if (!f.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (line.startsWith(QLatin1Char(';')) || eq < 0)
                continue;
            const QString key = line.left(eq).trimmed().toUpper();
            const QString value = line.mid(eq + 1).trimmed();
            if (key == QLatin1String("MARKER"))
                m_stamp = value;
            else if (key == QLatin1String("BEREIT"))
                m_ready << value.toUpper();
            else if (key == QLatin1String("FERTIG"))
                m_done << value.toUpper();
        }
    }
    void save() const
    {
        QString text = QStringLiteral("; Aktualisierung der Objektprofile") + kCrLf;
        text += QStringLiteral("MARKER=") + m_stamp + kCrLf;
        for (const QString& f : m_ready)
            text += QStringLiteral("BEREIT=") + f + kCrLf;
        for (const QString& f : m_done)
            text += QStringLiteral("FERTIG=") + f + kCrLf;
        writeDurably(m_path, text.toUtf8());
    }

    const QString& stamp() const { return m_stamp; }
    void setStamp(const QString& stamp) { m_stamp = stamp; }
    bool isReady(const QString& file) const { return m_ready.contains(file.toUpper()); }
    bool isDone(const QString& file) const { return m_done.contains(file.toUpper()); }
    QStringList readyNotDone() const
    {
        QStringList out;
        for (const QString& f : m_ready)
            if (!m_done.contains(f))
                out << f;
        return out;
    }
    const QStringList& done() const { return m_done; }
    void markReady(const QString& file)
    {
        if (!isReady(file))
            m_ready << file.toUpper();
    }
    void markDone(const QString& file)
    {
        if (!isDone(file))
            m_done << file.toUpper();
    }
    // A new update: what an earlier one finished counts no more.
    void restart(const QString& stamp)
    {
        m_stamp = stamp;
        m_ready.clear();
        m_done.clear();
    }

private:
    QString m_path;
    QString m_stamp;
    QStringList m_ready;
    QStringList m_done;
};

QString markerStamp(const QString& marker)
{
    const QFileInfo fi(marker);
    if (!fi.exists())
        return {};
    return QStringLiteral("%1:%2").arg(fi.size()).arg(fi.lastModified().toMSecsSinceEpoch());
}

// ---- putting a new table in place ----------------------------------------------------------------

struct ProfileFiles {
    QString live;       // host path of the profile's table
    QString stagedDbf;  // its new table in the staging folder
    QString stagedMemo;
    QString stagedIndex;
};

ProfileFiles profileFiles(const Paths& p, const QString& file)
{
    ProfileFiles f;
    f.live = fileIn(p.work, file + QStringLiteral(".DBF"));
    const QString name = QFileInfo(f.live).completeBaseName();
    f.stagedDbf = p.staging + QLatin1Char('/') + name + QStringLiteral(".DBF");
    f.stagedMemo = p.staging + QLatin1Char('/') + name + QStringLiteral(".FPT");
    f.stagedIndex = p.staging + QLatin1Char('/') + name + QStringLiteral(".CDX");
    return f;
}

void removeStaged(const ProfileFiles& f)
{
    for (const QString& s : {f.stagedDbf, f.stagedMemo, f.stagedIndex})
        QFile::remove(s);
}

// The backup of a profile while its old table is still in place.
void backUp(const ProfileFiles& f)
{
    try {
        core::DURABLECOPY(f.live, withExtension(f.live, ".BAK"));
        const QString memo = withExtension(f.live, ".FPT");
        if (QFileInfo::exists(memo))
            core::DURABLECOPY(memo, withExtension(f.live, ".BA1"));
    } catch (const xbase::Error& e) {
        throw BackupError(e);
    }
}

// Puts a ready new table in place; each step may have happened already (a run that was ended
// in the middle). The memo file goes first: it holds every block of the old one, so the old table
// still reads its memos from it.
void putInPlace(const ProfileFiles& f, const QString& file)
{
    if (QFileInfo::exists(f.stagedDbf)) {
        // The old orders would describe the new file: they go aside into the staging folder
        // (which goes when the update is done), and back where the system refuses the new table
        // its place, so that a profile that is not updated keeps its orders as well.
        const QString cdx = withExtension(f.live, ".CDX");
        const QString aside = f.stagedIndex + QStringLiteral(".OLD");
        if (QFileInfo::exists(cdx)) {
            try {
                renameInto(cdx, aside);
            } catch (const xbase::Error& e) {
                throw xbase::Error(e.genCode(), e.description(), cdx, e.osCode()); // the planner's file
            }
        }
        hook("index", file);
        try {
            if (QFileInfo::exists(f.stagedMemo))
                renameInto(f.stagedMemo, withExtension(f.live, ".FPT"));
            hook("memo", file);
            renameInto(f.stagedDbf, f.live);
        } catch (const xbase::Error&) {
            if (QFileInfo::exists(aside) && !QFileInfo::exists(cdx)) {
                try {
                    renameInto(aside, cdx);
                } catch (const xbase::Error& e) {
                    log(QStringLiteral("%1: die Indexdatei bleibt bis zum nächsten Start in %2 (%3)").arg(cdx, aside, e.message()));
                }
            }
            throw;
        }
        hook("table", file);
    }
    if (QFileInfo::exists(f.stagedIndex))
        renameInto(f.stagedIndex, withExtension(f.live, ".CDX"));
    hook("order", file);
}

// ---- the standard table ----------------------------------------------------------------------------

struct StandardRecord {
    std::uint32_t recno = 0;
    QString key; // CODE_NR trimmed, upper case
    QString typus;
};

struct Standard {
    std::unique_ptr<xbase::Table> table;
    xbase::Structure structure;
    QList<StandardRecord> records; // in the order of the table's code order, deleted ones left out
};

QString upperName(const QString& name) { return name.trimmed().toUpper(); }

int indexOfField(const xbase::Structure& s, const QString& name)
{
    const QString wanted = upperName(name);
    for (qsizetype i = 0; i < s.size(); ++i)
        if (upperName(s.at(i).name) == wanted)
            return int(i);
    return -1;
}

QString trimRight(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

// What the user is told of a file another workstation holds locked.
QString lockedText(const xbase::Error& e)
{
    return QStringLiteral("Die Datei %1 ist an einem anderen Arbeitsplatz gesperrt.").arg(core::SHOWNFILENAME(e.fileName()));
}

std::optional<Standard> openStandard(QString* error)
{
    const std::optional<QString> host = vfs::toHost(maker::WORKTABLEPATH(maker::kStandardTableName));
    if (!host || !QFileInfo::exists(*host)) {
        *error = QStringLiteral("Die Standardtabelle %1 fehlt.").arg(maker::kStandardTableName);
        return std::nullopt;
    }
    try {
        Standard s;
        xbase::OpenOptions o;
        o.shared = true;
        o.readOnly = true;
        s.table = maker::OPENTABLEWITHORDERS(*host, o, {{maker::kCatalogueOrder, maker::kCatalogueOrderKey}});
        s.structure = s.table->structure();
        const int code = s.table->fieldIndex(field::CODE_NR);
        const int typus = s.table->fieldIndex(field::TYPUS);
        if (code < 0) {
            *error = QStringLiteral("Die Standardtabelle %1 hat kein Feld CODE_NR.").arg(maker::kStandardTableName);
            return std::nullopt;
        }
        s.table->setOrder(s.table->orderNumber(maker::kCatalogueOrder));
        for (s.table->goTop(); !s.table->eof(); s.table->skip(1)) {
            if (s.table->deleted())
                continue;
            StandardRecord r;
            r.recno = s.table->recNo();
            r.key = maker::CATALOGUECODEKEY(s.table->fieldString(code));
            if (typus >= 0)
                r.typus = trimRight(s.table->fieldString(typus));
            s.records << r;
        }
        return s;
    } catch (const xbase::Error& e) {
        // Another workstation's lock leaves the standard table as it is (its index is not built
        // anew for it): the update waits for the next start.
        *error = core::ISLOCKERROR(e)
                     ? lockedText(e)
                     : core::REFUSEDTEXT(QStringLiteral("Die Standardtabelle %1 ist nicht lesbar.").arg(maker::kStandardTableName), e);
        return std::nullopt;
    }
}

// ---- one profile ----------------------------------------------------------------------------------

class NoProgress final : public core::UpdateProgress {
public:
    void setANZAHLDATEIEN(std::uint32_t) override {}
    void setANZAHLSAETZE(std::uint32_t) override {}
    void setDATEI(const QString&) override {}
    void setSATZ(const QString&) override {}
    void UPDATEBARDATEI(std::uint32_t) override {}
    void UPDATEBARSATZ(std::uint32_t) override {}
};

// The older codes of the standard codes, read from the code table once, when a profile of the
// older numbering first needs them.
class OldCodes {
public:
    bool available()
    {
        load();
        return m_open;
    }
    QString of(const QString& key) const { return m_codes.value(key); }

private:
    void load()
    {
        if (m_loaded)
            return;
        m_loaded = true;
        DBCODEUPDATE codes;
        m_open = codes.USED();
        m_codes = codes.OLDCODES();
        codes.CLOSE();
    }
    bool m_loaded = false;
    bool m_open = false;
    QHash<QString, QString> m_codes;
};

struct Profile {
    QString name; // PNAME trimmed
    QString file; // DATEI trimmed
};

// What the user is told of a failure (the log keeps the whole message).
QString reasonOf(const xbase::Error& e)
{
    if (core::ISINUSEELSEWHERE(e))
        return QStringLiteral("Die Tabelle wird gerade von einem anderen Programm benutzt.");
    if (core::ISLOCKERROR(e))
        return lockedText(e);
    if (dynamic_cast<const UpdateError*>(&e))
        return e.description();
    if (const auto* backup = dynamic_cast<const BackupError*>(&e))
        return QStringLiteral("Sicherungskopie nicht möglich: ") + reasonOf(backup->cause());
    // The engine's, in the planner's words with the system's reason (a full disk, a file that may
    // not grow, no permission) and the file it met, which may be the profile's memo or index file.
    QString why = core::TABLEERRORTEXT(e);
    if (!e.fileName().isEmpty())
        why += QStringLiteral(" Datei: ") + core::SHOWNFILENAME(e.fileName());
    return why;
}

bool seekWhole(xbase::Table& t, const QString& key) { return t.seek(QVariant(key), false, false, true); }

// Builds the new table of a profile in the staging folder, merged, verified and synced, while
// the old one is held exclusively (the caller keeps `old` open until the new table is in place).
void buildMerged(const Profile& profile, const ProfileFiles& f, xbase::Table& old, Standard& standard,
                 OldCodes& oldCodes, core::UpdateProgress& progress)
{
    const xbase::Structure own = old.structure();
    const bool older = indexOfField(own, field::ALT_CODE) < 0;
    if (older && !oldCodes.available())
        throw UpdateError(xbase::EG_OPEN,
                           QStringLiteral("Das Profil hat die ältere Nummerierung, die Codetabelle %1 fehlt").arg(kCodeTable),
                           f.live);

    // The structure: the standard's fields first when the profile lacks any of them, then the
    // profile's own further fields; else the profile's as it is.
    xbase::Structure missing;
    for (const xbase::FieldDef& d : standard.structure)
        if (indexOfField(own, d.name) < 0)
            missing << d;
    xbase::Structure structure = own;
    if (!missing.isEmpty()) {
        structure = standard.structure;
        for (const xbase::FieldDef& d : own)
            if (indexOfField(standard.structure, d.name) < 0)
                structure << d;
    }

    removeStaged(f);
    xbase::Table::create(f.stagedDbf, structure, xbase::Driver::DBFCDX);
    // The new memo file begins as the old one, so that the old table can read its memos from it
    // once it is in place.
    const QString oldMemo = withExtension(f.live, ".FPT");
    if (QFileInfo::exists(f.stagedMemo) && QFileInfo::exists(oldMemo))
        core::DURABLECOPY(oldMemo, f.stagedMemo);

    xbase::OpenOptions o;
    o.shared = false;
    o.openProductionIndex = false;
    std::unique_ptr<xbase::Table> t = xbase::Table::open(f.stagedDbf, o);
    const std::uint32_t before = old.recCount();
    const std::uint32_t copied = t->appendFrom(old, xbase::DeletedRecords::Include);
    if (copied != before || t->recCount() != before)
        throw UpdateError(xbase::EG_CORRUPTION, QStringLiteral("%1 von %2 Sätzen kopiert").arg(copied).arg(before),
                           f.stagedDbf);

    const int altCode = t->fieldIndex(field::ALT_CODE);
    const int code = t->fieldIndex(field::CODE_NR);
    const int userMod = t->fieldIndex(field::USERMOD);
    if (code < 0)
        throw UpdateError(xbase::EG_NOVAR, QStringLiteral("Das Profil hat kein Feld CODE_NR"), f.live);
    if (older && altCode >= 0) {
        for (std::uint32_t r = 1; r <= before; ++r) {
            t->goTo(r);
            t->fieldPut(altCode, t->fieldString(code));
        }
    }
    t->createOrder(maker::kCatalogueOrder, QString(), maker::kCatalogueOrderKey);
    const bool hasAlt = altCode >= 0;
    if (hasAlt)
        t->createOrder(QStringLiteral("alt_code"), QString(), QStringLiteral("upper(ALT_CODE)"));
    const int codeOrder = t->orderNumber(maker::kCatalogueOrder);
    const int altOrder = hasAlt ? t->orderNumber(QStringLiteral("alt_code")) : 0;
    t->setOrder(codeOrder);

    // Field pairs (new table, standard table): every standard field but ALT_CODE, and the fields
    // added in this run.
    std::vector<std::pair<int, int>> overwrite;
    std::vector<std::pair<int, int>> added;
    for (int i = 0; i < standard.structure.size(); ++i) {
        const QString name = standard.structure.at(i).name;
        if (upperName(name) == field::ALT_CODE)
            continue;
        const int to = t->fieldIndex(name);
        if (to < 0)
            continue;
        overwrite.emplace_back(to, i);
        if (indexOfField(missing, name) >= 0)
            added.emplace_back(to, i);
    }

    const std::uint32_t total = std::uint32_t(standard.records.size());
    int lastBar = -1;
    std::uint32_t appended = 0;
    for (std::uint32_t j = 1; j <= total; ++j) {
        const StandardRecord& s = standard.records.at(qsizetype(j - 1));
        // The bar and the object's name whenever the bar moves: pending window events run there.
        const int bar = int(std::uint64_t(j) * 100 / total);
        if (bar != lastBar) {
            lastBar = bar;
            progress.setSATZ(s.typus);
            progress.UPDATEBARSATZ(j);
        }
        standard.table->goTo(s.recno);
        bool found = false;
        if (older) {
            const QString oldCode = maker::CATALOGUECODEKEY(oldCodes.of(s.key));
            if (!oldCode.isEmpty() && hasAlt) {
                t->setOrder(altOrder);
                found = seekWhole(*t, oldCode);
                t->setOrder(codeOrder);
            }
        } else {
            found = seekWhole(*t, s.key);
        }
        bool replaceAll = true;
        if (found) {
            replaceAll = userMod < 0 || !t->fieldGet(userMod).toBool();
        } else {
            t->append();
            ++appended;
        }
        if (replaceAll)
            t->replaceFrom(*standard.table, overwrite);
        else if (!added.empty())
            t->replaceFrom(*standard.table, added);
        if (j == 1)
            hook("merge", profile.file);
    }
    t->commit();
    if (t->recCount() != before + appended)
        throw UpdateError(xbase::EG_CORRUPTION,
                           QStringLiteral("%1 Sätze statt %2").arg(t->recCount()).arg(before + appended), f.stagedDbf);
    t->close();
    for (const QString& s : {f.stagedDbf, f.stagedMemo, f.stagedIndex})
        if (QFileInfo::exists(s))
            syncFile(s);
    xbase::fsyncDirectoryOf(f.stagedDbf);
    log(QStringLiteral("%1 (%2): %3 Sätze, %4 neu, %5 Felder ergänzt")
            .arg(profile.name, profile.file)
            .arg(before)
            .arg(appended)
            .arg(missing.size()));
}

QList<Profile> readProfiles(QString* error)
{
    QList<Profile> profiles;
    // Opening the list also gives every listed profile whose table is missing a copy of the
    // standard table.
    maker::DBOBJPROF list;
    if (!list.USED()) {
        *error = QStringLiteral("Die Profilliste %1 ist nicht lesbar.").arg(maker::kProfileListTable);
        return profiles;
    }
    QSet<QString> seen;
    for (list.GOTOP(); !list.EOF_(); list.SKIP(1)) {
        if (list.DELETED())
            continue;
        Profile p;
        p.name = trimRight(list.FIELDGET(QStringLiteral("PNAME")).toString());
        p.file = list.FIELDGETTRIM(QStringLiteral("DATEI")).toString().trimmed();
        // Only tables of the profile form: never the standard table itself, nothing outside the
        // work directory.
        if (!maker::ISPROFILETABLENAME(p.file)) {
            log(QStringLiteral("%1: Tabelle \"%2\" ist keine Profiltabelle, übergangen").arg(p.name, p.file));
            continue;
        }
        if (seen.contains(p.file.toUpper()))
            continue;
        seen.insert(p.file.toUpper());
        profiles << p;
    }
    list.CLOSE();
    return profiles;
}

// Finishes the profiles a run that was ended left ready; removes new tables that never became
// ready.
void recover(const Paths& p, Journal& journal)
{
    if (!QFileInfo(p.staging).isDir())
        return;
    journal.load();
    for (const QString& file : journal.readyNotDone()) {
        const ProfileFiles f = profileFiles(p, file);
        try {
            if (QFileInfo::exists(f.stagedDbf))
                backUp(f);
            putInPlace(f, file);
            journal.markDone(file);
            journal.save();
            log(file + QStringLiteral(": nach Abbruch fertiggestellt"));
        } catch (const xbase::Error& e) {
            log(file + QStringLiteral(": kann nach Abbruch nicht fertiggestellt werden: ") + e.message());
        }
    }
    const QDir staging(p.staging);
    for (const QString& name : staging.entryList(QDir::Files | QDir::Hidden)) {
        if (name == kJournal)
            continue;
        const QString base = QFileInfo(name).completeBaseName();
        if (!journal.isReady(base) || journal.isDone(base))
            QFile::remove(staging.filePath(name));
    }
}

// The backups and the staging folder once every profile of the update is done.
void cleanUp(const Paths& p, Journal& journal)
{
    journal.load();
    for (const QString& file : journal.done()) {
        const QString live = fileIn(p.work, file + QStringLiteral(".DBF"));
        QFile::remove(withExtension(live, ".BAK"));
        QFile::remove(withExtension(live, ".BA1"));
    }
    QDir(p.staging).removeRecursively();
}

} // namespace

Service<PROFILEUPDATEHOOK>& profileUpdateHook()
{
    static Service<PROFILEUPDATEHOOK> slot;
    return slot;
}

PROFILEUPDATE UPDATEOBJEKTDBS()
{
    PROFILEUPDATE result;
    const std::optional<Paths> paths = workPaths();
    if (!paths) {
        result.abortReason = QStringLiteral("Das Arbeitsverzeichnis liegt auf keinem Laufwerk.");
        return result;
    }
    Journal journal(paths->journal);
    recover(*paths, journal);

    // The program hides deleted records; a deleted profile record is no counterpart.
    const bool hidden = xbase::Table::hideDeleted();
    xbase::Table::setHideDeleted(true);
    struct RestoreHidden {
        bool hidden;
        ~RestoreHidden() { xbase::Table::setHideDeleted(hidden); }
    } restoreHidden{hidden};

    std::optional<Standard> standard = openStandard(&result.abortReason);
    if (!standard)
        return result;
    const QList<Profile> profiles = readProfiles(&result.abortReason);
    if (!result.abortReason.isEmpty())
        return result;
    result.profiles = int(profiles.size());

    const QString stamp = markerStamp(paths->marker);
    if (journal.stamp() != stamp) {
        // An update that another one replaced: its backups have had their day.
        for (const QString& file : journal.done()) {
            const QString live = fileIn(paths->work, file + QStringLiteral(".DBF"));
            QFile::remove(withExtension(live, ".BAK"));
            QFile::remove(withExtension(live, ".BA1"));
        }
        journal.restart(stamp);
    }

    NoProgress none;
    std::unique_ptr<core::UpdateProgress> window;
    if (!profiles.isEmpty()) {
        if (const auto& open = core::services()->updateProgress)
            window = open();
    }
    core::UpdateProgress& progress = window ? *window : none;
    progress.setANZAHLDATEIEN(std::uint32_t(profiles.size()));
    progress.setANZAHLSAETZE(std::uint32_t(standard->records.size()));

    OldCodes oldCodes;
    for (int i = 1; i <= profiles.size(); ++i) {
        const Profile& profile = profiles.at(i - 1);
        progress.setDATEI(profile.name);
        progress.UPDATEBARDATEI(std::uint32_t(i));
        if (journal.isDone(profile.file)) {
            ++result.skipped;
            continue;
        }
        const ProfileFiles f = profileFiles(*paths, profile.file);
        try {
            if (!QFileInfo::exists(f.live))
                throw UpdateError(xbase::EG_OPEN, QStringLiteral("Die Tabelle fehlt"), f.live, ENOENT);
            if (!QDir().mkpath(paths->staging))
                throw UpdateError(xbase::EG_CREATE, QStringLiteral("Arbeitsordner kann nicht angelegt werden"),
                                   paths->staging, EACCES);
            xbase::OpenOptions o;
            o.shared = false; // nobody else writes into the table while it is rebuilt
            o.readOnly = true;
            o.openProductionIndex = false;
            std::unique_ptr<xbase::Table> old = xbase::Table::open(f.live, o);
            try {
                buildMerged(profile, f, *old, *standard, oldCodes, progress);
            } catch (...) {
                removeStaged(f);
                throw;
            }
            hook("staged", profile.file);
            journal.markReady(profile.file);
            journal.save();
            hook("journal", profile.file);
            backUp(f);
            hook("backup", profile.file);
            putInPlace(f, profile.file);
            journal.markDone(profile.file);
            journal.save();
            hook("done", profile.file);
            old->close();
            ++result.updated;
        } catch (const xbase::Error& e) {
            result.failed << QStringLiteral("%1 (%2): %3").arg(profile.name, profile.file, reasonOf(e));
            log(QStringLiteral("%1 (%2) nicht aktualisiert: %3").arg(profile.name, profile.file, e.message()));
        }
    }
    window.reset();
    standard->table->close();
    if (const std::optional<QString> ntx = vfs::toHost(vfs::absolute(maker::WorkDirectoryFile(QStringLiteral("TMP.NTX")))))
        QFile::remove(*ntx);
    return result;
}

void CHKUPDATEOBJEKTDBS()
{
    const std::optional<Paths> paths = workPaths();
    if (!paths)
        return;
    // What a profile copy, import or delete, or an update's backup, left when it was ended.
    MENDPROFILES();
    if (!QFileInfo::exists(paths->marker)) {
        // What a run ended after its last profile left behind.
        if (QFileInfo(paths->staging).isDir()) {
            Journal journal(paths->journal);
            recover(*paths, journal);
            cleanUp(*paths, journal);
        }
        return;
    }
    const PROFILEUPDATE result = UPDATEOBJEKTDBS();
    if (!result.complete()) {
        QString text = QStringLiteral("Ich konnte die Objektprofile nicht vollständig aktualisieren!") + kCrLf;
        if (!result.abortReason.isEmpty()) {
            log(result.abortReason);
            text += result.abortReason + kCrLf;
        } else {
            for (const QString& line : result.failed)
                text += line + kCrLf;
            text += QStringLiteral("Diese Profile bleiben unverändert in Gebrauch.") + kCrLf;
        }
        text += QStringLiteral("Die Aktualisierung wird beim nächsten Programmstart wiederholt.");
        ui::messageBox(nullptr, kTitle, text, ui::mb::OK | ui::mb::ICONWARNING);
        return;
    }
    // The index files of the work directory go at the next start; then the marker, so that a run
    // ended in between repeats only what is left.
    if (!core::WRITEREORGTXT())
        log(QStringLiteral("REORG.TXT kann nicht geschrieben werden"));
    hook("reorg");
    if (!QFile::remove(paths->marker)) {
        log(QStringLiteral("UPDATE.INI kann nicht gelöscht werden"));
        return;
    }
    xbase::fsyncDirectoryOf(paths->marker);
    hook("marker");
    Journal journal(paths->journal);
    cleanUp(*paths, journal);
    hook("cleanup");
    log(QStringLiteral("%1 Profile aktualisiert").arg(result.profiles));
}

} // namespace orbi::catalogue
