// Fuzz target: a .DBF table (header, field descriptors, records), read in both sharing modes,
// then changed and packed. The memo files beside it come from the fixtures.
#include "fuzz_common.h"

#include "platform/xbase/dbf.h"

using namespace orbi::xbase;

// Parses the header in memory, then writes the input to disk as T.DBF for readers, writers and
// finally a pack. The stages catch Error separately, so a table refused by one still reaches the
// next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QByteArray fpt = fuzz::fixture("projekte_cdx/PROJEKTE.FPT");
    static const QByteArray dbt = fuzz::fixture("projekte_ntx/PROJEKTE.DBT");
    const QString path = fuzz::file("T.DBF");

    if (size >= kDbfPrefix) {
        try {
            (void)parseDbfHeader(data, size, path);
        } catch (const Error&) {
        }
    }

    fuzz::writeFile(path, data, size);
    fuzz::writeFile(fuzz::file("T.FPT"), fpt);
    fuzz::writeFile(fuzz::file("T.DBT"), dbt);
    try {
        (void)Table::readStructure(path);
    } catch (const Error&) {
    }
    try {
        auto t = Table::open(path, fuzz::options(Driver::DBFCDX, false, true));
        // With no index pages to allow for, the limit is 0 and a walk may take the record count
        // plus 16 steps: 10 records allow 26.
        fuzz::exercise(*t, 0);
    } catch (const Error&) {
    }
    try {
        auto t = Table::open(path, fuzz::options(Driver::DBFNTX, true, true));
        fuzz::walk(*t, t->recCount() + 16, fuzz::Fields::All);
    } catch (const Error&) {
    }

    fuzz::change(path, fuzz::options(Driver::DBFCDX, false, false));
    // The first writer may have altered T.DBF, so the second starts from the input again; the pack
    // then works on what that one left.
    fuzz::writeFile(path, data, size);
    fuzz::change(path, fuzz::options(Driver::DBFNTX, true, false));
    try {
        auto t = Table::open(path, fuzz::options(Driver::DBFCDX, false, false));
        t->pack();
        t->close();
    } catch (const Error&) {
    }
    return 0;
}
