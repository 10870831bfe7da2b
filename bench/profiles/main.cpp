// profile-update-bench: how long the profile update at start takes.
//
//   profile-update-bench [--profiles N] [--records R] [--runs K] [--strict]
//
// Builds a private installation in a temporary folder (drive C:): a new standard table of R
// records (default 3,000) in the catalogue's layout and N profiles (default 20) of R records each
// in the layout before the stencil fields, so that every profile is rebuilt: 2 % of their records
// changed by their user, 1 % of their own, and 1 % of the standard's codes new to them. Then times
// the start-up check CHKUPDATEOBJEKTDBS (merge, verification, renames, "REORG.TXT") K times
// (default 3), each on fresh copies of the profiles, and prints the best and the median run with
// the target of 3 s. Every profile's record count is checked after each run; a wrong count ends
// the run with exit code 1. --strict also fails (exit 3) when the median misses the target.
#include "catalogue/catalogueRecord.h"
#include "catalogue/updateobjektdbs.h"
#include "core/funApp.h"
#include "maker/catalogueservers.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace orbi;

namespace {

constexpr double kTargetMs = 3000.0;

QString code(int i) { return QStringLiteral("%1").arg(10000 + i, 5, 10, QLatin1Char('0')); }

void fillRecord(xbase::Table& t, int i, const QString& typus)
{
    using namespace catalogue::field;
    t.fieldPut(TYPUS, typus);
    t.fieldPut(OBJ_ID, code(i));
    t.fieldPut(FLAECHE, 1 + i % 3);
    t.fieldPut(MODE, i % 3 == 0 ? QStringLiteral("HA_FL") : QStringLiteral("MARKI"));
    t.fieldPut(L_G_NAM, QStringLiteral("bg-") + code(i));
    t.fieldPut(L_S_NAM, QStringLiteral("bs-") + code(i));
    t.fieldPut(L_F_NAM, QStringLiteral("bf-") + code(i));
    t.fieldPut(L_N_NAM, QStringLiteral("bn-") + code(i));
    t.fieldPut(L_F_FAR, catalogue::COLOURTEXT(1 + i % 255));
    t.fieldPut(HPNAME, QStringLiteral("ANSI31,_O"));
    t.fieldPut(HPSCALE, QStringLiteral("1.0"));
    t.fieldPut(BESCHR, QStringLiteral("Planzeichen Nummer %1").arg(i));
    if (i % 10 == 0)
        t.fieldPut(LEGSATZUNG, QStringLiteral("Textliche Festsetzung zu Objekt %1.\r\nZweite Zeile.").arg(i));
}

void writeStandard(const QString& dbk, int records)
{
    const QString host = dbk + QStringLiteral("/OPNT.DBF");
    xbase::Table::create(host, catalogue::CATALOGUESTRUCTURE(), xbase::Driver::DBFCDX);
    xbase::OpenOptions o;
    o.shared = false;
    auto t = xbase::Table::open(host, o);
    for (int i = 0; i < records; ++i) {
        t->append();
        t->fieldPut(catalogue::field::CODE_NR, code(i));
        fillRecord(*t, i, QStringLiteral("Standardobjekt %1").arg(i));
        t->fieldPut(catalogue::field::SCHAB_SYMB, QStringLiteral("SCHABLONE"));
    }
    t->commit();
    t->createOrder(maker::kCatalogueOrder, QString(), maker::kCatalogueOrderKey);
    t->close();
}

xbase::Structure olderStructure()
{
    xbase::Structure s;
    for (const xbase::FieldDef& d : catalogue::CATALOGUESTRUCTURE())
        if (d.name != catalogue::field::SCHAB_SYMB && d.name != catalogue::field::SCHAB_FACT)
            s << d;
    return s;
}

// A profile: every standard code but each hundredth, some of them changed by the user, and some
// codes of its own. Returns its record count.
int writeProfile(const QString& host, int records, int seed)
{
    xbase::Table::create(host, olderStructure(), xbase::Driver::DBFCDX);
    xbase::OpenOptions o;
    o.shared = false;
    auto t = xbase::Table::open(host, o);
    int n = 0;
    for (int i = 0; i < records; ++i) {
        if (i % 100 == 99)
            continue; // new in the standard
        t->append();
        ++n;
        const bool own = i % 100 == 50;
        t->fieldPut(catalogue::field::CODE_NR, own ? QStringLiteral("E%1").arg(i + seed * 100000) : code(i));
        t->fieldPut(catalogue::field::ALT_CODE, code(i));
        fillRecord(*t, i, QStringLiteral("Profilobjekt %1").arg(i));
        t->fieldPut(catalogue::field::USERMOD, (i + seed) % 50 == 0);
    }
    t->commit();
    t->createOrder(maker::kCatalogueOrder, QString(), maker::kCatalogueOrderKey);
    t->close();
    return n;
}

void writeProfileList(const QString& dbk, int profiles)
{
    const QString host = dbk + QStringLiteral("/OBJPROF.DBF");
    xbase::Table::create(host, maker::DBOBJPROF::STRUCTURE(), xbase::Driver::DBFCDX);
    xbase::OpenOptions o;
    o.shared = false;
    auto t = xbase::Table::open(host, o);
    for (int p = 1; p <= profiles; ++p) {
        t->append();
        t->fieldPut(QStringLiteral("NR"), p);
        t->fieldPut(QStringLiteral("PNAME"), p == 1 ? maker::kStandardProfile : QStringLiteral("Profil %1").arg(p));
        t->fieldPut(QStringLiteral("DATEI"), maker::PROFILETABLENAME(p));
    }
    t->commit();
    t->close();
}

bool copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

int liveRecords(const QString& host)
{
    xbase::OpenOptions o;
    o.readOnly = true;
    o.openProductionIndex = false;
    auto t = xbase::Table::open(host, o);
    return int(t->recCount());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int profiles = 20;
    int records = 3000;
    int runs = 3;
    bool strict = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--profiles") && i + 1 < argc)
            profiles = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--records") && i + 1 < argc)
            records = std::max(100, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--strict"))
            strict = true;
        else {
            std::fprintf(stderr, "usage: profile-update-bench [--profiles N] [--records R] [--runs K] [--strict]\n");
            return 2;
        }
    }

    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    const QString dbk = root.path() + QStringLiteral("/PLANUNG/DBK");
    const QString templates = root.path() + QStringLiteral("/VORLAGEN");
    QDir().mkpath(dbk);
    QDir().mkpath(templates);
    vfs::setDrive(QLatin1Char('C'), root.path());
    core::SETPROGRAMFILE(QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14"));
    vfs::setCurrentDirectory(QStringLiteral("C:\\PLANUNG\\DBK\\"));
    xbase::Table::setHideDeleted(true);

    writeStandard(dbk, records);
    writeProfileList(dbk, profiles);
    std::vector<int> before;
    for (int p = 1; p <= profiles; ++p)
        before.push_back(writeProfile(templates + QLatin1Char('/') + maker::PROFILETABLENAME(p) + QStringLiteral(".DBF"),
                                      records, p));
    // Each profile gains the standard's codes it lacks: the new ones and those of its own records.
    int added = 0;
    for (int i = 0; i < records; ++i)
        added += i % 100 == 99 || i % 100 == 50 ? 1 : 0;

    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        for (int p = 1; p <= profiles; ++p) {
            const QString name = maker::PROFILETABLENAME(p);
            for (const char* ext : {".DBF", ".FPT", ".CDX"})
                if (!copyFile(templates + QLatin1Char('/') + name + QLatin1String(ext), dbk + QLatin1Char('/') + name + QLatin1String(ext)))
                    return 2;
        }
        QFile marker(dbk + QStringLiteral("/UPDATE.INI"));
        if (!marker.open(QIODevice::WriteOnly))
            return 2;
        marker.close();
        QFile::remove(dbk + QStringLiteral("/REORG.TXT"));

        QElapsedTimer timer;
        timer.start();
        catalogue::CHKUPDATEOBJEKTDBS();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);

        if (QFile::exists(dbk + QStringLiteral("/UPDATE.INI"))) {
            std::fprintf(stderr, "run %d: the update did not finish\n", run + 1);
            return 1;
        }
        for (int p = 1; p <= profiles; ++p) {
            const int n = liveRecords(dbk + QLatin1Char('/') + maker::PROFILETABLENAME(p) + QStringLiteral(".DBF"));
            if (n != before[std::size_t(p - 1)] + added) {
                std::fprintf(stderr, "run %d: profile %d has %d records, expected %d\n", run + 1, p, n,
                             before[std::size_t(p - 1)] + added);
                return 1;
            }
        }
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    std::printf("profile update, %d profiles of %d records: best %.0f ms, median %.0f ms (target %.0f ms)\n", profiles,
                records, sorted.front(), median, kTargetMs);
    return strict && median > kTargetMs ? 3 : 0;
}
