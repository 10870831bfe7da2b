#pragma once
// The project table (module pm_DB_VO): "PROJEKTE.DBF" in the work directory with its memo file
// "PROJEKTE.FPT" and the compound index "PROJEKTE.CDX" (driver "DBFCDX"), one record per
// planning project. Order 1 "PROJEKTE" on UPPER(P_NAME) controls as soon as the table is open;
// order 2 "PROJ_NR" on STR(P_NR,8,0).
//
// PM_DB_VO is the layout class (file, driver, field descriptions, orders, one accessor per
// field); PM_DB, which the project window uses, always opens the table shared and writable.
// Every look-up of a project by its name goes through FINDPROJECT: the whole trimmed name in
// upper case, never a record whose name merely begins with it.
#include "core/dbStructure.h"

#include "maker/myserver.h"
#include "platform/uicore/fieldsource.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace orbi::xbase {
class Table;
}

namespace orbi::core {

// The 29 fields of the layout, in field order.
STRUCTURE PROJEKTESTRUCTURE();

// The two orders of "PROJEKTE.CDX".
inline const QString kProjectOrderName = QStringLiteral("PROJEKTE");
inline const QString kProjectOrderKey = QStringLiteral("UPPER(P_NAME)");
inline const QString kProjectNumberOrderName = QStringLiteral("PROJ_NR");
inline const QString kProjectNumberOrderKey = QStringLiteral("STR(P_NR,8,0)");

// The description of a field as a bound control takes it: a hyper label (name, caption,
// description, help context), type, width and decimals.
struct HYPERLABEL {
    QString name;
    QString caption;
    QString description;
    QString helpContext;
};

class FIELDSPEC {
public:
    FIELDSPEC(HYPERLABEL label, QChar type, int length, int decimals);
    virtual ~FIELDSPEC();
    const HYPERLABEL& hyperLabel() const { return m_label; }
    QChar type() const { return m_type; }
    int length() const { return m_length; }
    int decimals() const { return m_decimals; }
    // The description as the window layer binds it.
    orbi::ui::FieldInfo fieldInfo() const;

private:
    HYPERLABEL m_label;
    QChar m_type;
    int m_length;
    int m_decimals;
};

// The project table's fields in table order; X(FIELD) is applied to each.
#define ORBI_PM_DB_FIELDS(X) \
    X(P_NR) \
    X(P_NAME) \
    X(INFO) \
    X(VERZEICHN) \
    X(T_PFAD) \
    X(K_PFAD) \
    X(Z_PFAD) \
    X(S_PFAD) \
    X(R_PFAD) \
    X(M_PFAD) \
    X(T_EXT) \
    X(K_EXT) \
    X(Z_EXT) \
    X(S_EXT) \
    X(R_EXT) \
    X(M_EXT) \
    X(FIRSTTIME) \
    X(FIRSTWRITE) \
    X(LASTTIME) \
    X(LASTWRITE) \
    X(ERZEUGER) \
    X(BEARBEITER) \
    X(INFO_1) \
    X(INFO_2) \
    X(INFO_3) \
    X(USER) \
    X(AKT_ZEICH) \
    X(LW) \
    X(ART)

// One field-description class per field: PM_DB_VO_P_NR ... PM_DB_VO_ART.
#define ORBI_PM_DB_FIELD(FIELD)                                                                    \
    class PM_DB_VO_##FIELD : public FIELDSPEC {                                                    \
    public:                                                                                        \
        PM_DB_VO_##FIELD();                                                                        \
    };
ORBI_PM_DB_FIELDS(ORBI_PM_DB_FIELD)
#undef ORBI_PM_DB_FIELD

// One entry of FIELDDESC: the field's symbol, its name and its description.
struct FIELDDESCENTRY {
    QString symbol;
    QString name;
    std::shared_ptr<FIELDSPEC> spec;
};

// One order of an INDEXLIST entry: name, duplicates allowed, ascending, key, condition.
struct ORDERDESC {
    QString name;
    bool duplicates = true;
    bool ascending = true;
    QString key;
    QString condition;
};

// One entry of INDEXLIST: an index file (name and path) with its orders.
struct INDEXDESC {
    QString name;
    QString path;
    QList<ORDERDESC> orders;
};

class PM_DB_VO : public maker::MYSERVER {
    Q_OBJECT
    Q_PROPERTY(QVariant P_NR READ P_NR WRITE setP_NR)
    Q_PROPERTY(QVariant P_NAME READ P_NAME WRITE setP_NAME)
    Q_PROPERTY(QVariant INFO READ INFO WRITE setINFO)
    Q_PROPERTY(QVariant VERZEICHN READ VERZEICHN WRITE setVERZEICHN)
    Q_PROPERTY(QVariant T_PFAD READ T_PFAD WRITE setT_PFAD)
    Q_PROPERTY(QVariant K_PFAD READ K_PFAD WRITE setK_PFAD)
    Q_PROPERTY(QVariant Z_PFAD READ Z_PFAD WRITE setZ_PFAD)
    Q_PROPERTY(QVariant S_PFAD READ S_PFAD WRITE setS_PFAD)
    Q_PROPERTY(QVariant R_PFAD READ R_PFAD WRITE setR_PFAD)
    Q_PROPERTY(QVariant M_PFAD READ M_PFAD WRITE setM_PFAD)
    Q_PROPERTY(QVariant T_EXT READ T_EXT WRITE setT_EXT)
    Q_PROPERTY(QVariant K_EXT READ K_EXT WRITE setK_EXT)
    Q_PROPERTY(QVariant Z_EXT READ Z_EXT WRITE setZ_EXT)
    Q_PROPERTY(QVariant S_EXT READ S_EXT WRITE setS_EXT)
    Q_PROPERTY(QVariant R_EXT READ R_EXT WRITE setR_EXT)
    Q_PROPERTY(QVariant M_EXT READ M_EXT WRITE setM_EXT)
    Q_PROPERTY(QVariant FIRSTTIME READ FIRSTTIME WRITE setFIRSTTIME)
    Q_PROPERTY(QVariant FIRSTWRITE READ FIRSTWRITE WRITE setFIRSTWRITE)
    Q_PROPERTY(QVariant LASTTIME READ LASTTIME WRITE setLASTTIME)
    Q_PROPERTY(QVariant LASTWRITE READ LASTWRITE WRITE setLASTWRITE)
    Q_PROPERTY(QVariant ERZEUGER READ ERZEUGER WRITE setERZEUGER)
    Q_PROPERTY(QVariant BEARBEITER READ BEARBEITER WRITE setBEARBEITER)
    Q_PROPERTY(QVariant INFO_1 READ INFO_1 WRITE setINFO_1)
    Q_PROPERTY(QVariant INFO_2 READ INFO_2 WRITE setINFO_2)
    Q_PROPERTY(QVariant INFO_3 READ INFO_3 WRITE setINFO_3)
    Q_PROPERTY(QVariant USER READ USER WRITE setUSER)
    Q_PROPERTY(QVariant AKT_ZEICH READ AKT_ZEICH WRITE setAKT_ZEICH)
    Q_PROPERTY(QVariant LW READ LW WRITE setLW)
    Q_PROPERTY(QVariant ART READ ART WRITE setART)
public:
    // Opens the table. Every argument is optional: a file (drive, folder and name completed from
    // the current drive and folder and "PROJEKTE.DBF"), the shared flag (unset: shared, as the
    // program's table default is), the read-only flag (unset: FALSE), the driver (empty:
    // "DBFCDX"). Order 1 "PROJEKTE" controls once the index file is attached; the table stands on
    // its first record.
    explicit PM_DB_VO(const QString& file = QString(), std::optional<bool> shared = std::nullopt,
                      std::optional<bool> readOnly = std::nullopt, const QString& driver = QString());

    // The 29 fields in field order, each with a new instance of its description class.
    static QList<FIELDDESCENTRY> FIELDDESC();
    // The one index file "PROJEKTE" with its two orders.
    static QList<INDEXDESC> INDEXLIST();
    // The description of a field for a bound control (name, caption, type, width).
    static orbi::ui::FieldInfo fieldInfo(const QString& fieldName);

    // The defaults of the class.
    QString CDBFPATH() const { return m_dbfPath; }
    QString CNAME() const { return m_name; }
    QString HYPERLABELNAME() const { return m_hyperLabel.name; }
    QString HYPERLABELCAPTION() const { return m_hyperLabel.caption; }
    static constexpr int NORDER = 1;

    // Positions the table on the project of that name (see FINDPROJECT); record number or 0.
    int FINDPROJECT(const QString& name);

#define ORBI_PM_DB_ACCESS(FIELD)                                                                   \
    QVariant FIELD() const { return FIELDGET(QStringLiteral(#FIELD)); }                           \
    bool set##FIELD(const QVariant& value) { return FIELDPUT(QStringLiteral(#FIELD), value); }
    ORBI_PM_DB_ACCESS(P_NR)
    ORBI_PM_DB_ACCESS(P_NAME)
    ORBI_PM_DB_ACCESS(INFO)
    ORBI_PM_DB_ACCESS(VERZEICHN)
    ORBI_PM_DB_ACCESS(T_PFAD)
    ORBI_PM_DB_ACCESS(K_PFAD)
    ORBI_PM_DB_ACCESS(Z_PFAD)
    ORBI_PM_DB_ACCESS(S_PFAD)
    ORBI_PM_DB_ACCESS(R_PFAD)
    ORBI_PM_DB_ACCESS(M_PFAD)
    ORBI_PM_DB_ACCESS(T_EXT)
    ORBI_PM_DB_ACCESS(K_EXT)
    ORBI_PM_DB_ACCESS(Z_EXT)
    ORBI_PM_DB_ACCESS(S_EXT)
    ORBI_PM_DB_ACCESS(R_EXT)
    ORBI_PM_DB_ACCESS(M_EXT)
    ORBI_PM_DB_ACCESS(FIRSTTIME)
    ORBI_PM_DB_ACCESS(FIRSTWRITE)
    ORBI_PM_DB_ACCESS(LASTTIME)
    ORBI_PM_DB_ACCESS(LASTWRITE)
    ORBI_PM_DB_ACCESS(ERZEUGER)
    ORBI_PM_DB_ACCESS(BEARBEITER)
    ORBI_PM_DB_ACCESS(INFO_1)
    ORBI_PM_DB_ACCESS(INFO_2)
    ORBI_PM_DB_ACCESS(INFO_3)
    ORBI_PM_DB_ACCESS(USER)
    ORBI_PM_DB_ACCESS(AKT_ZEICH)
    ORBI_PM_DB_ACCESS(LW)
    ORBI_PM_DB_ACCESS(ART)
#undef ORBI_PM_DB_ACCESS

protected:
    // The server's hooks around the opening; nothing of their own here.
    virtual void PREINIT() {}
    virtual void POSTINIT() {}

private:
    void open(const QString& file, std::optional<bool> shared, std::optional<bool> readOnly, const QString& driver);

    QString m_dbfPath;
    QString m_name = QStringLiteral("PROJEKTE.DBF");
    QString m_driver = QStringLiteral("DBFCDX");
    bool m_readOnlyMode = false;
    std::optional<bool> m_sharedMode;
    HYPERLABEL m_hyperLabel;
};

// The project window's table: always shared and writable, whatever the caller asks.
class PM_DB : public PM_DB_VO {
    Q_OBJECT
public:
    explicit PM_DB(const QString& file = QString(), std::optional<bool> shared = std::nullopt,
                   std::optional<bool> readOnly = std::nullopt, const QString& driver = QString());
};

// The key of order "PROJEKTE" for a name: Windows-1252 bytes in upper case (ß stays).
QByteArray PROJECTNAMEKEY(const QString& name);

// Positions an open project table on the project of that name: the whole name, trimmed and
// compared in upper case. Deleted records are not found. Returns the record number, 0 when there
// is no such project (the table is then at its end). The controlling order stays as it was.
std::uint32_t FINDPROJECT(xbase::Table& projects, const QString& name);
// The same on a table server (PM_DB, or "PROJEKTE" opened as a MYSERVER); its record buffer is
// saved first, as any move saves it.
int FINDPROJECT(maker::MYSERVER& projects, const QString& name);

enum class ProjectLock {
    Locked,  // the table stands on the project, its record locked by this handle
    Gone,    // no such project any more (deleted or renamed elsewhere): nothing is locked
    Refused, // the record's lock was refused (STATUS says why): nothing is locked
};
// Finds the project of that name (FINDPROJECT) and takes its record's lock within the engine's
// one bound. Under the lock the record, read anew, must still be that project, neither deleted
// nor renamed meanwhile at another workstation, so that a change made under the lock acts only on
// the project the planner named. The caller lets the lock go (UNLOCK) when it is Locked.
ProjectLock LOCKPROJECTRECORD(maker::MYSERVER& projects, const QString& name);
// The box of a command on a project that is not in the project list any more (Gone: renamed or
// deleted since the planner chose it, mostly at another workstation): what was not done, then
// "Das Projekt X ist nicht mehr in der Projektliste.", and the log's refusal line saying the same
// with the table.
void PROJECTGONEBOX(QWidget* owner, const QString& title, const QString& outcome, const QString& name,
                    const maker::MYSERVER& projects);

enum class ProjectSaved {
    Saved,
    Locked,  // the record could not be locked (or written): the buffer keeps the changes
    Deleted, // the project was deleted meanwhile: nothing was written, the buffer keeps the changes
};
// Saves the changes of the current project record under its lock, unless the record is marked
// deleted in the table as it lies on disk now: another workstation (or another program on this
// one) may have deleted the project while a window held it. A deleted project is never written
// into and never brought back. `underLock` runs once the record is locked and read anew, before
// it is written: what the record holds now (another workstation's change) can be weighed there.
// Locked: the refusal or the failure is in the server's STATUS.
ProjectSaved SAVEPROJECTRECORD(maker::MYSERVER& projects, const std::function<void()>& underLock = {});
// Whether the current project record is marked deleted in the table as it lies on disk now (no
// lock; a question that a save asks again under its lock).
bool PROJECTDELETED(maker::MYSERVER& projects);

} // namespace orbi::core
