/*
 * Describes the layout of the drawing-notes table once, in a constant array, and opens such a
 * table as a server object. The array feeds both the structure for a new table and the field
 * specification classes, so type and width agree between them. The constructor first merges its
 * arguments into the members, then opens the table, attaches the matching index and goes to the
 * first record.
 */
#include "core/dbzeichnung_vo.h"

#include "core/funApp.h"

#include "platform/vfs/vfs.h"

#include <QFileInfo>

#include <cstring>

namespace orbi::core {

namespace {

struct DrawingField {
    const char* name;
    char type;
    int width;
    const char* caption;
};

// The row order is the field order of the structure, and each name must equal the token given to
// the field macro, since fieldOf compares them exactly, including case.
constexpr DrawingField kFields[] = {
    {"PROJEKT", 'C', 8, "Projekt"},     {"NAME", 'C', 150, "Name"},       {"D_ERSTELL", 'D', 8, "D Erstell"},
    {"T_ERSTELL", 'C', 8, "T Erstell"}, {"D_BEARB", 'D', 8, "D Bearb"},   {"T_BEARB", 'C', 8, "T Bearb"},
    {"ZINFO", 'M', 10, "Zinfo"},
};

// A name without a row yields the first row: a field class added without its row would silently
// become 'C' with width 8, like PROJEKT.
const DrawingField& fieldOf(const char* name)
{
    for (const DrawingField& f : kFields)
        if (std::strcmp(f.name, name) == 0)
            return f;
    return kFields[0];
}

HYPERLABEL labelOf(const DrawingField& f)
{
    const QString name = QString::fromLatin1(f.name);
    return {name, QString::fromLatin1(f.caption), QString(), QStringLiteral("DBZEICHNUNG_VO_") + name};
}

} // namespace

STRUCTURE ACADDWGSTRUCTURE()
{
    STRUCTURE s;
    for (const DrawingField& f : kFields)
        s.append(xbase::FieldDef{QString::fromLatin1(f.name), f.type, f.width, 0});
    return s;
}

// The token is turned into the lookup string, so NAME finds its row and gets type 'C', width 150
// and the label key "DBZEICHNUNG_VO_NAME".
#define ORBI_DBZEICHNUNG_FIELD(FIELD)                                                              \
    DBZEICHNUNG_VO_##FIELD::DBZEICHNUNG_VO_##FIELD()                                               \
        : FIELDSPEC(labelOf(fieldOf(#FIELD)), QLatin1Char(fieldOf(#FIELD).type), fieldOf(#FIELD).width, 0) \
    {                                                                                              \
    }
ORBI_DBZEICHNUNG_FIELD(PROJEKT)
ORBI_DBZEICHNUNG_FIELD(NAME)
ORBI_DBZEICHNUNG_FIELD(D_ERSTELL)
ORBI_DBZEICHNUNG_FIELD(T_ERSTELL)
ORBI_DBZEICHNUNG_FIELD(D_BEARB)
ORBI_DBZEICHNUNG_FIELD(T_BEARB)
ORBI_DBZEICHNUNG_FIELD(ZINFO)
#undef ORBI_DBZEICHNUNG_FIELD

DBZEICHNUNG_VO::DBZEICHNUNG_VO(const QString& file, std::optional<bool> shared, std::optional<bool> readOnly,
                               const QString& driver)
{
    // Must come before the path is built, because it may replace m_name and the modes that INIT
    // receives.
    PREINIT(file, shared, readOnly, driver);
    const QString full = vfs::absolute(m_dbfPath + m_name);
    INIT(full, m_sharedMode, m_readOnlyMode, m_driver);
    m_hyperLabel = {QStringLiteral("DBZEICHNUNG_VO"), QStringLiteral("DBZEICHNUNG_VO"), QString(), QString()};
    if (USED()) {
        const QString tableBase = QFileInfo(vfs::fileNameOf(full)).completeBaseName();
        for (const INDEXDESC& entry : INDEXLIST()) {
            // An entry without a path is looked for beside the table, not in the current folder.
            const QString indexFile = (entry.path.isEmpty() ? vfs::directoryOf(full) : entry.path) + entry.name;
            // The drawing notes' order belongs to their own table; written into another table's
            // file it would corrupt both.
            if (QFileInfo(entry.name).completeBaseName().compare(tableBase, Qt::CaseInsensitive) != 0) {
                LOGGING(QStringLiteral("Indexdatei ") + indexFile + QStringLiteral(" gehört nicht zu ") + full);
                continue;
            }
            SETINDEX(indexFile);
        }
        // Order 0 is the natural record order.
        SETORDER(NORDER);
        GOTOP();
    }
    // Also reached when the table did not open, so code placed there has to check USED() first.
    POSTINIT();
}

void DBZEICHNUNG_VO::PREINIT(const QString& file, std::optional<bool> shared, std::optional<bool> readOnly,
                             const QString& driver)
{
    if (!file.trimmed().isEmpty())
        m_name = file.trimmed();
    // An explicit false counts as given; only an empty optional keeps the member's default.
    if (shared)
        m_sharedMode = *shared;
    if (readOnly)
        m_readOnlyMode = *readOnly;
    if (!driver.trimmed().isEmpty())
        m_driver = driver.trimmed();
}

QList<FIELDDESCENTRY> DBZEICHNUNG_VO::FIELDDESC()
{
    return {
        {QStringLiteral("PROJEKT"), QStringLiteral("PROJEKT"), std::make_shared<DBZEICHNUNG_VO_PROJEKT>()},
        {QStringLiteral("NAME"), QStringLiteral("NAME"), std::make_shared<DBZEICHNUNG_VO_NAME>()},
        {QStringLiteral("D_ERSTELL"), QStringLiteral("D_ERSTELL"), std::make_shared<DBZEICHNUNG_VO_D_ERSTELL>()},
        {QStringLiteral("T_ERSTELL"), QStringLiteral("T_ERSTELL"), std::make_shared<DBZEICHNUNG_VO_T_ERSTELL>()},
        {QStringLiteral("D_BEARB"), QStringLiteral("D_BEARB"), std::make_shared<DBZEICHNUNG_VO_D_BEARB>()},
        {QStringLiteral("T_BEARB"), QStringLiteral("T_BEARB"), std::make_shared<DBZEICHNUNG_VO_T_BEARB>()},
        {QStringLiteral("ZINFO"), QStringLiteral("ZINFO"), std::make_shared<DBZEICHNUNG_VO_ZINFO>()},
    };
}

QList<INDEXDESC> DBZEICHNUNG_VO::INDEXLIST()
{
    // With fields of 8 and 150 characters the key is 158 long, and drawings sort by project first,
    // then by name, regardless of case.
    return {{QStringLiteral("ACADDWG.NTX"),
             QString(),
             {{QStringLiteral("ACADDWG"), true, true, QStringLiteral("UPPER(PROJEKT)+UPPER(NAME)"), QString()}}}};
}

} // namespace orbi::core
