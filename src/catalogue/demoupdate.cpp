/*
 * Sets up a demo folder so that a profile update has something to do. It builds a profile table in
 * the older layout, enters it in the profile list, then writes the code table that links both
 * numberings, and last the marker file. The profile and the code table are made from the same
 * filtered symbols, so their older codes agree. An existing code table ends the run at once, and
 * each later step keeps what it already finds. While it works, the global CDBKPATH points at the
 * target folder, and a guard restores it on every way out.
 */
#include "catalogue/demoupdate.h"

#include "catalogue/catalogueRecord.h"
#include "catalogue/dbcodeupdate.h"
#include "catalogue/standardTable.h"
#include "catalogue/updateobjektdbs.h"
#include "maker/catalogueservers.h"
#include "maker/globals_store.h"
#include "maker/tablebeside.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

namespace orbi::catalogue {

namespace {

// Lets a failing step set the message and return false in one statement; a caller that passed no
// error string is served too.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The catalogue's layout as it was before ALT_CODE and the stencil fields.
xbase::Structure olderStructure()
{
    // Derived from the current layout by leaving out LATERFIELDS, so a field added to the
    // catalogue also appears here unless it is listed there.
    xbase::Structure s;
    for (const xbase::FieldDef& d : CATALOGUESTRUCTURE())
        if (!LATERFIELDS().contains(d.name))
            s << d;
    return s;
}

// An empty result counts as failure for the caller, whether nothing was delivered or nothing
// belongs to sections 1 and 2.
QList<PLANSYMBOL> olderSymbols(QString* error)
{
    QList<PLANSYMBOL> out;
    for (const PLANSYMBOL& s : DELIVEREDPLANSYMBOLS(error))
        if (s.section == 1 || s.section == 2)
            out << s;
    return out;
}

} // namespace

bool WRITEDEMOPROFILEUPDATE(const QString& dbkHostDir, const std::function<qint64()>& newNumber, QStringList* written,
                            QString* error)
{
    const QString codeTable = dbkHostDir + QLatin1Char('/') + kCodeTable + QStringLiteral(".DBF");
    // Success without touching anything. The code table is written after the profile, so a run
    // that failed before reaching it is taken up again by the next call.
    if (QFileInfo::exists(codeTable))
        return true;
    QString why;
    const QList<PLANSYMBOL> symbols = olderSymbols(&why);
    if (symbols.isEmpty())
        return fail(error, why);

    // The profile of the older numbering first: a code table without it would leave nothing to walk.
    const std::optional<QString> dbk = vfs::toVirtual(QFileInfo(dbkHostDir).absoluteFilePath());
    if (!dbk)
        return fail(error, QStringLiteral("%1 liegt auf keinem Laufwerk").arg(dbkHostDir));
    // An invalid value means the global was not set; the guard below then removes it again instead
    // of storing an empty one.
    const QVariant oldDbk = maker::GetGlobal(QStringLiteral("CDBKPATH"));
    maker::SetGlobal(QStringLiteral("CDBKPATH"), *dbk);
    struct RestoreDbk {
        QVariant old;
        ~RestoreDbk()
        {
            if (old.isValid())
                maker::SetGlobal(QStringLiteral("CDBKPATH"), old);
            else
                maker::RemoveGlobal(QStringLiteral("CDBKPATH"));
        }
    } restore{oldDbk};

    QString profileFile;
    {
        maker::DBOBJPROF list;
        if (!list.USED())
            return fail(error, QStringLiteral("Die Profilliste ist nicht lesbar"));
        // A profile entered by an earlier run that stopped before the code table is reused, not
        // entered a second time.
        if (!list.LOCATEPROFILE(kDemoOlderProfile)) {
            // Without a counter the number stays 0 and is refused like one the counter could not
            // give; 1 to 9999 are accepted.
            const qint64 number = newNumber ? newNumber() : 0;
            if (number <= 0 || number >= 10000)
                return fail(error, QStringLiteral("keine Profilnummer"));
            profileFile = maker::PROFILETABLENAME(number);
            const QString host = dbkHostDir + QLatin1Char('/') + profileFile + QStringLiteral(".DBF");
            // The table is complete before the list gets its record, so the list does not name a
            // profile whose table failed to build.
            const bool made = maker::BUILDTABLEBESIDE(
                host,
                [&](const QString& temp) {
                    xbase::Table::create(temp, olderStructure(), xbase::Driver::DBFCDX);
                    xbase::OpenOptions o;
                    o.shared = false;
                    std::unique_ptr<xbase::Table> t = xbase::Table::open(temp, o);
                    for (const PLANSYMBOL& s : symbols) {
                        t->append();
                        // STANDARDRECORD supplies values for the current layout; those whose field
                        // the older layout lacks, such as ALT_CODE, are skipped.
                        for (const auto& [name, value] : STANDARDRECORD(s))
                            if (t->fieldIndex(name) >= 0)
                                t->fieldPut(name, value);
                        // the older numbering: the symbol's number in the annex
                        t->fieldPut(field::CODE_NR, s.number);
                        // One delivered symbol is made to look edited by its user: another
                        // designation, colour 5 and USERMOD set.
                        if (s.code == QLatin1String("01100")) {
                            t->fieldPut(field::TYPUS, s.designation + QStringLiteral(" (eigene Farbe)"));
                            t->fieldPut(field::L_F_FAR, COLOURTEXT(5));
                            t->fieldPut(field::USERMOD, true);
                        }
                    }
                    // A record of the user's own. It stems from none of the symbols, so no pair
                    // for the code table is made from it.
                    t->append();
                    t->fieldPut(field::CODE_NR, QStringLiteral("2.9"));
                    t->fieldPut(field::TYPUS, QStringLiteral("Eigene Fläche für Freizeitanlagen"));
                    t->fieldPut(field::FLAECHE, 1);
                    t->fieldPut(field::MODE, kModeArea);
                    t->fieldPut(field::USERMOD, true);
                    t->commit();
                    t->createOrder(maker::kCatalogueOrder, QString(), maker::kCatalogueOrderKey);
                    t->close();
                },
                &why);
            if (!made)
                return fail(error, why);
            if (!list.APPEND())
                return fail(error, QStringLiteral("Die Profilliste ist nicht beschreibbar"));
            list.FIELDPUT(QStringLiteral("NR"), double(number));
            list.FIELDPUT(QStringLiteral("PNAME"), kDemoOlderProfile);
            list.FIELDPUT(QStringLiteral("INFO"),
                          QStringLiteral("Ein Profil der älteren Nummerierung: beim nächsten Start bringt die "
                                         "Aktualisierung es auf den neuen Standard."));
            list.FIELDPUT(QStringLiteral("DATEI"), profileFile);
            if (!list.SAVERECORD())
                return fail(error, QStringLiteral("Die Profilliste ist nicht beschreibbar"));
            if (written)
                written->append(profileFile + QStringLiteral(".DBF"));
        }
        list.CLOSE();
    }

    QList<QPair<QString, QString>> pairs;
    // Standard code first, older code second, the order WRITECODETABLE expects. A symbol with code
    // "01100" gives the pair of "01100" and its number.
    for (const PLANSYMBOL& s : symbols)
        pairs.append({s.code, s.number});
    if (!WRITECODETABLE(codeTable, pairs, &why))
        return fail(error, why);
    if (written)
        written->append(kCodeTable + QStringLiteral(".DBF"));

    const QString marker = dbkHostDir + QLatin1Char('/') + kUpdateMarker;
    // A marker that is already there keeps its content and is not reported in *written.
    if (!QFileInfo::exists(marker)) {
        // QSaveFile puts the file under its name only on commit, so a failed write leaves no
        // half-written marker behind.
        QSaveFile f(marker);
        if (!f.open(QIODevice::WriteOnly)
            || f.write("; Demo: die Objektprofile werden beim naechsten Start aktualisiert.\r\n[Update]\r\nVersion=15.1\r\n")
                < 0
            || !f.commit())
            return fail(error, QStringLiteral("%1 kann nicht geschrieben werden").arg(marker));
        if (written)
            written->append(kUpdateMarker);
    }
    return true;
}

} // namespace orbi::catalogue
