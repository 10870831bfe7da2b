#pragma once
// The drawing-notes table layout (module dbzeichnung_vo): "ACADDWG.DBF" with the memo file
// "ACADDWG.DBT" and the index "ACADDWG.NTX" (driver "DBFNTX"), one record per drawing of a
// project with the dates and times of its creation and last edit and a memo of notes. The one
// order "ACADDWG" has the key UPPER(PROJEKT)+UPPER(NAME).
#include "core/pm_DB_VO.h"

namespace orbi::core {

// The seven fields in field order.
STRUCTURE ACADDWGSTRUCTURE();

#define ORBI_DBZEICHNUNG_FIELD(FIELD)                                                              \
    class DBZEICHNUNG_VO_##FIELD : public FIELDSPEC {                                              \
    public:                                                                                        \
        DBZEICHNUNG_VO_##FIELD();                                                                  \
    };
ORBI_DBZEICHNUNG_FIELD(PROJEKT)
ORBI_DBZEICHNUNG_FIELD(NAME)
ORBI_DBZEICHNUNG_FIELD(D_ERSTELL)
ORBI_DBZEICHNUNG_FIELD(T_ERSTELL)
ORBI_DBZEICHNUNG_FIELD(D_BEARB)
ORBI_DBZEICHNUNG_FIELD(T_BEARB)
ORBI_DBZEICHNUNG_FIELD(ZINFO)
#undef ORBI_DBZEICHNUNG_FIELD

class DBZEICHNUNG_VO : public maker::MYSERVER {
    Q_OBJECT
    Q_PROPERTY(QVariant PROJEKT READ PROJEKT WRITE setPROJEKT)
    Q_PROPERTY(QVariant NAME READ NAME WRITE setNAME)
    Q_PROPERTY(QVariant D_ERSTELL READ D_ERSTELL WRITE setD_ERSTELL)
    Q_PROPERTY(QVariant T_ERSTELL READ T_ERSTELL WRITE setT_ERSTELL)
    Q_PROPERTY(QVariant D_BEARB READ D_BEARB WRITE setD_BEARB)
    Q_PROPERTY(QVariant T_BEARB READ T_BEARB WRITE setT_BEARB)
    Q_PROPERTY(QVariant ZINFO READ ZINFO WRITE setZINFO)
public:
#define ORBI_DBZEICHNUNG_ACCESS(FIELD)                                                             \
    QVariant FIELD() const { return FIELDGET(QStringLiteral(#FIELD)); }                           \
    bool set##FIELD(const QVariant& value) { return FIELDPUT(QStringLiteral(#FIELD), value); }
    ORBI_DBZEICHNUNG_ACCESS(PROJEKT)
    ORBI_DBZEICHNUNG_ACCESS(NAME)
    ORBI_DBZEICHNUNG_ACCESS(D_ERSTELL)
    ORBI_DBZEICHNUNG_ACCESS(T_ERSTELL)
    ORBI_DBZEICHNUNG_ACCESS(D_BEARB)
    ORBI_DBZEICHNUNG_ACCESS(T_BEARB)
    ORBI_DBZEICHNUNG_ACCESS(ZINFO)
#undef ORBI_DBZEICHNUNG_ACCESS

    // Opens the table; every argument is optional and replaces the class default only when it is
    // given: by default "ACADDWG.DBF" of the current folder, exclusively, read-write, "DBFNTX", in
    // natural record order on the first record. The index file "ACADDWG.NTX" of the class's folder
    // is attached to the table of that name.
    explicit DBZEICHNUNG_VO(const QString& file = QString(), std::optional<bool> shared = std::nullopt,
                            std::optional<bool> readOnly = std::nullopt, const QString& driver = QString());

    // Takes the given arguments into the defaults.
    void PREINIT(const QString& file, std::optional<bool> shared, std::optional<bool> readOnly, const QString& driver);
    static QList<FIELDDESCENTRY> FIELDDESC();
    static QList<INDEXDESC> INDEXLIST();

    QString CDBFPATH() const { return m_dbfPath; }
    QString CNAME() const { return m_name; }
    QString CDRIVER() const { return m_driver; }
    bool LSHAREDMODE() const { return m_sharedMode; }
    bool LREADONLYMODE() const { return m_readOnlyMode; }
    QString HYPERLABELNAME() const { return m_hyperLabel.name; }
    QString HYPERLABELCAPTION() const { return m_hyperLabel.caption; }
    static constexpr int NORDER = 0;

protected:
    virtual void POSTINIT() {}

private:
    QString m_dbfPath;
    QString m_name = QStringLiteral("ACADDWG.DBF");
    QString m_driver = QStringLiteral("DBFNTX");
    bool m_readOnlyMode = false;
    bool m_sharedMode = false;
    HYPERLABEL m_hyperLabel;
};

} // namespace orbi::core
