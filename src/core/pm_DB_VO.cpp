#include "core/pm_DB_VO.h"

#include "core/funApp.h"
#include "core/lockbox.h"

#include "platform/text/cp1252.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"

#include <QFileInfo>
#include <QScopeGuard>

namespace orbi::core {

namespace {

struct ProjectField {
    const char* name;
    char type;
    int width;
    const char* caption;
};

// The layout of "PROJEKTE.DBF" in field order; every field has 0 decimals.
constexpr ProjectField kFields[] = {
    {"P_NR", 'N', 8, "P Nr"},
    {"P_NAME", 'C', 200, "P Name"},
    {"INFO", 'M', 10, "Info"},
    {"VERZEICHN", 'C', 200, "Verzeichn"},
    {"T_PFAD", 'C', 200, "T Pfad"},
    {"K_PFAD", 'C', 200, "K Pfad"},
    {"Z_PFAD", 'C', 200, "Z Pfad"},
    {"S_PFAD", 'C', 200, "S Pfad"},
    {"R_PFAD", 'C', 200, "R Pfad"},
    {"M_PFAD", 'C', 200, "M Pfad"},
    {"T_EXT", 'C', 3, "T Ext"},
    {"K_EXT", 'C', 3, "K Ext"},
    {"Z_EXT", 'C', 3, "Z Ext"},
    {"S_EXT", 'C', 3, "S Ext"},
    {"R_EXT", 'C', 3, "R Ext"},
    {"M_EXT", 'C', 3, "M Ext"},
    {"FIRSTTIME", 'C', 8, "Firsttime"},
    {"FIRSTWRITE", 'D', 8, "Firstwrite"},
    {"LASTTIME", 'C', 8, "Lasttime"},
    {"LASTWRITE", 'D', 8, "Lastwrite"},
    {"ERZEUGER", 'C', 20, "Erzeuger"},
    {"BEARBEITER", 'C', 20, "Bearbeiter"},
    {"INFO_1", 'C', 30, "Info 1"},
    {"INFO_2", 'C', 30, "Info 2"},
    {"INFO_3", 'C', 30, "Info 3"},
    {"USER", 'C', 20, "User"},
    {"AKT_ZEICH", 'C', 8, "Akt Zeich"},
    {"LW", 'C', 2, "Lw"},
    {"ART", 'C', 10, "Art"},
};

const ProjectField& fieldOf(const char* name)
{
    for (const ProjectField& f : kFields)
        if (std::strcmp(f.name, name) == 0)
            return f;
    return kFields[0];
}

HYPERLABEL labelOf(const ProjectField& f)
{
    const QString name = QString::fromLatin1(f.name);
    return {name, QString::fromLatin1(f.caption), QString(), QStringLiteral("pm_db_vo_") + name};
}

} // namespace

STRUCTURE PROJEKTESTRUCTURE()
{
    STRUCTURE s;
    for (const ProjectField& f : kFields)
        s.append(xbase::FieldDef{QString::fromLatin1(f.name), f.type, f.width, 0});
    return s;
}

// ---- field descriptions -------------------------------------------------------------------------

FIELDSPEC::FIELDSPEC(HYPERLABEL label, QChar type, int length, int decimals)
    : m_label(std::move(label)), m_type(type), m_length(length), m_decimals(decimals)
{
}

FIELDSPEC::~FIELDSPEC() = default;

orbi::ui::FieldInfo FIELDSPEC::fieldInfo() const
{
    orbi::ui::FieldInfo i;
    i.name = m_label.name;
    i.caption = m_label.caption;
    i.type = m_type;
    i.width = m_length;
    i.decimals = m_decimals;
    return i;
}

#define ORBI_PM_DB_FIELD(FIELD)                                                                    \
    PM_DB_VO_##FIELD::PM_DB_VO_##FIELD()                                                           \
        : FIELDSPEC(labelOf(fieldOf(#FIELD)), QLatin1Char(fieldOf(#FIELD).type), fieldOf(#FIELD).width, 0) \
    {                                                                                              \
    }
ORBI_PM_DB_FIELDS(ORBI_PM_DB_FIELD)
#undef ORBI_PM_DB_FIELD

// ---- PM_DB_VO -----------------------------------------------------------------------------------

PM_DB_VO::PM_DB_VO(const QString& file, std::optional<bool> shared, std::optional<bool> readOnly, const QString& driver)
{
    open(file, shared, readOnly, driver);
}

QList<FIELDDESCENTRY> PM_DB_VO::FIELDDESC()
{
    QList<FIELDDESCENTRY> d;
#define ORBI_PM_DB_FIELD(FIELD)                                                                    \
    d.append({QStringLiteral(#FIELD), QStringLiteral(#FIELD), std::make_shared<PM_DB_VO_##FIELD>()});
    ORBI_PM_DB_FIELDS(ORBI_PM_DB_FIELD)
#undef ORBI_PM_DB_FIELD
    return d;
}

QList<INDEXDESC> PM_DB_VO::INDEXLIST()
{
    return {{QStringLiteral("PROJEKTE"),
             QString(),
             {{kProjectOrderName, true, true, kProjectOrderKey, QString()},
              {kProjectNumberOrderName, true, true, kProjectNumberOrderKey, QString()}}}};
}

orbi::ui::FieldInfo PM_DB_VO::fieldInfo(const QString& fieldName)
{
    for (const FIELDDESCENTRY& e : FIELDDESC())
        if (e.name.compare(fieldName.trimmed(), Qt::CaseInsensitive) == 0)
            return e.spec->fieldInfo();
    return {};
}

void PM_DB_VO::open(const QString& file, std::optional<bool> shared, std::optional<bool> readOnly, const QString& driver)
{
    // 1. and 2. The program opens its tables shared unless told otherwise.
    const bool openShared = shared ? *shared : (m_sharedMode ? *m_sharedMode : true);
    if (readOnly)
        m_readOnlyMode = *readOnly;
    if (!driver.trimmed().isEmpty())
        m_driver = driver.trimmed();
    PREINIT();

    // 4. The file: drive, folder and name completed; the default file or another one.
    auto withDbf = [](const QString& path) {
        return vfs::fileNameOf(path).contains(QLatin1Char('.')) ? path : path + QStringLiteral(".DBF");
    };
    const QString defaultFull = withDbf(vfs::absolute(m_dbfPath + m_name));
    QString full = defaultFull;
    bool defaultFile = false;
    if (!file.trimmed().isEmpty()) {
        QString spec = file.trimmed();
        if (spec.endsWith(QLatin1Char('\\')) || spec.endsWith(QLatin1Char(':')))
            spec += m_name;
        full = withDbf(vfs::absolute(spec));
        if (full.compare(defaultFull, Qt::CaseInsensitive) == 0) {
            defaultFile = true;
        } else {
            m_dbfPath = vfs::directoryOf(full);
            m_name = vfs::fileNameOf(full);
        }
    }

    // 5. and 6. The table opened as asked; the server carries its own label
    INIT(full, openShared, m_readOnlyMode, m_driver);
    m_hyperLabel = {QStringLiteral("PM_DB_VO"), QStringLiteral("pm_db_vo"), QString(), QString()};

    // 7. The orders: the index file of the list in the table's folder. Only the table's own
    // index file is attached: the project table's orders written into another table's file
    // would corrupt both.
    if (USED()) {
        bool setOrder = defaultFile;
        const QString folder = m_dbfPath.isEmpty() ? vfs::directoryOf(vfs::absolute(m_name)) : m_dbfPath;
        const QString tableBase = QFileInfo(vfs::fileNameOf(full)).completeBaseName();
        for (const INDEXDESC& entry : INDEXLIST()) {
            const QString ext = m_driver.contains(QLatin1String("NTX"), Qt::CaseInsensitive) ? QStringLiteral(".NTX")
                                                                                            : QStringLiteral(".CDX");
            const QString indexFile = folder + entry.name + ext;
            if (!vfs::isFile(indexFile))
                continue;
            if (entry.name.compare(tableBase, Qt::CaseInsensitive) != 0) {
                LOGGING(QStringLiteral("Indexdatei ") + indexFile + QStringLiteral(" gehört nicht zu ") + full);
                continue;
            }
            if (ORDERCOUNT() == 0)
                SETINDEX(indexFile);
            setOrder = ORDERCOUNT() > 0;
        }
        if (setOrder && NORDER > 0 && ORDERCOUNT() >= NORDER)
            SETORDER(NORDER);
        GOTOP();
    }
    POSTINIT();
}

int PM_DB_VO::FINDPROJECT(const QString& name) { return core::FINDPROJECT(*this, name); }

PM_DB::PM_DB(const QString& file, std::optional<bool> shared, std::optional<bool> readOnly, const QString& driver)
    : PM_DB_VO(file, true, false, driver)
{
    Q_UNUSED(shared);
    Q_UNUSED(readOnly);
}

// ---- look-up by name ----------------------------------------------------------------------------

QByteArray PROJECTNAMEKEY(const QString& name)
{
    QByteArray b = text::toCp1252(name);
    text::upperCp1252InPlace(b.data(), static_cast<std::size_t>(b.size()));
    return b;
}

std::uint32_t FINDPROJECT(xbase::Table& t, const QString& name)
{
    const QByteArray wanted = PROJECTNAMEKEY(name.trimmed());
    const int nameField = t.fieldIndex(u"P_NAME");
    if (nameField < 0)
        throw xbase::Error(xbase::EG_NOVAR, QStringLiteral("Unknown field P_NAME"), t.path());
    auto nameHere = [&] {
        QByteArray have = t.fieldRaw(nameField).toByteArray();
        text::upperCp1252InPlace(have.data(), static_cast<std::size_t>(have.size()));
        return have.trimmed();
    };
    const int saved = t.order();
    const int byName = t.orderNumber(kProjectOrderName);
    std::uint32_t found = 0;
    if (!wanted.isEmpty() && byName > 0) {
        // The whole key: the name padded with blanks, so that a longer name never counts.
        t.setOrder(byName);
        if (t.seek(wanted, false, false, true)) {
            for (; !t.eof() && nameHere() == wanted; t.skip(1)) {
                if (!t.deleted()) {
                    found = t.recNo();
                    break;
                }
            }
        }
    }
    if (!found && !wanted.isEmpty()) {
        // A name stored with leading blanks sorts elsewhere: a walk in record order finds it.
        t.setOrder(0);
        for (t.goTop(); !t.eof(); t.skip(1)) {
            if (!t.deleted() && nameHere() == wanted) {
                found = t.recNo();
                break;
            }
        }
    }
    t.setOrder(saved);
    if (!found) {
        t.goBottom();
        if (!t.eof())
            t.skip(1);
    }
    return found;
}

int FINDPROJECT(maker::MYSERVER& t, const QString& name)
{
    const QByteArray wanted = PROJECTNAMEKEY(name.trimmed());
    if (!t.USED() || wanted.isEmpty() || t.FIELDPOS(QStringLiteral("P_NAME")) == 0) {
        if (t.USED()) {
            t.GOBOTTOM();
            t.SKIP(1);
        }
        return 0;
    }
    auto nameHere = [&] { return PROJECTNAMEKEY(t.FIELDGET(QStringLiteral("P_NAME")).toString()).trimmed(); };
    const int saved = t.INDEXORD();
    int found = 0;
    if (t.SETORDER(kProjectOrderName)) {
        // The seek matches a beginning: only records whose whole name is the wanted one count,
        // and these come first among the matches.
        if (t.SEEK(wanted)) {
            for (; !t.EOF_() && nameHere() == wanted; t.SKIP(1)) {
                if (!t.DELETED()) {
                    found = t.RECNO();
                    break;
                }
            }
        }
    }
    if (!found) {
        // A name stored with leading blanks sorts elsewhere: a walk in record order finds it.
        t.SETORDER(0);
        for (t.GOTOP(); !t.EOF_(); t.SKIP(1)) {
            if (!t.DELETED() && nameHere() == wanted) {
                found = t.RECNO();
                break;
            }
        }
    }
    t.SETORDER(saved);
    if (!found) {
        t.GOBOTTOM();
        if (!t.EOF_())
            t.SKIP(1);
    }
    return found;
}

ProjectLock LOCKPROJECTRECORD(maker::MYSERVER& projects, const QString& name)
{
    const int recno = FINDPROJECT(projects, name);
    if (recno <= 0)
        return ProjectLock::Gone;
    if (!projects.RLOCK(recno))
        return ProjectLock::Refused;
    // The lock reads the record again: what another workstation did before it counts.
    if (projects.DELETED()
        || PROJECTNAMEKEY(projects.FIELDGET(QStringLiteral("P_NAME")).toString().trimmed()) != PROJECTNAMEKEY(name.trimmed())) {
        projects.UNLOCK();
        return ProjectLock::Gone;
    }
    return ProjectLock::Locked;
}

// ---- saving a project record -------------------------------------------------------------------

bool PROJECTDELETED(maker::MYSERVER& projects)
{
    xbase::Table* t = projects.table();
    if (!t || projects.EOF_())
        return false;
    try {
        // The record as it lies on disk; the server's buffer of changes stays as it is.
        t->refresh();
        return t->deleted();
    } catch (const xbase::Error&) {
        return false;
    }
}

ProjectSaved SAVEPROJECTRECORD(maker::MYSERVER& projects, const std::function<void()>& underLock)
{
    if (!projects.USED() || projects.EOF_() || !projects.RLOCK())
        return ProjectSaved::Locked;
    // The lock taken here goes whatever becomes of the save, also when the error handler ends
    // the operation on the way; the record is written whole or left as it lies by then. (A
    // failure of the unlock itself is a write error the handler hears.)
    const auto unlock = qScopeGuard([&] { projects.UNLOCK(); });
    // The lock reads the record again: a deletion made before it counts, and none can come
    // between the test and the write.
    if (projects.DELETED())
        return ProjectSaved::Deleted;
    if (underLock)
        underLock();
    // The save keeps the lock taken here until the guard lets it go.
    return projects.SAVERECORD() ? ProjectSaved::Saved : ProjectSaved::Locked;
}

void PROJECTGONEBOX(QWidget* owner, const QString& title, const QString& outcome, const QString& name,
                    const maker::MYSERVER& projects)
{
    const QString project = name.trimmed();
    REFUSEDBOX(owner, title,
               outcome + QStringLiteral("\r\nDas Projekt ") + project + QStringLiteral(" ist nicht mehr in der Projektliste."),
               QStringLiteral("Projekt ") + project + QStringLiteral(" nicht mehr in der Projektliste"),
               projects.FULLPATH());
}

} // namespace orbi::core
