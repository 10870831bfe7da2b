// Fuzz target: a .CDX compound index as the production index of a table whose fields cover
// the tags of every CDX fixture (the project table and the counter table, records included).
#include "fuzz_common.h"

#include "platform/xbase/cdx.h"

using namespace orbi::xbase;

namespace {

struct Companion {
    QByteArray dbf;
    QByteArray fpt;
};

// T.DBF/T.FPT: the union of the fixture structures with the fixtures' records, flagged as
// having a production index.
Companion makeCompanion()
{
    const QString p = fuzz::file("P.DBF");
    const QString a = fuzz::file("A.DBF");
    QByteArray pdbf = fuzz::fixture("projekte_cdx/PROJEKTE.DBF");
    pdbf[28] = static_cast<char>(pdbf[28] & ~0x01);
    QByteArray adbf = fuzz::fixture("autoinc/AUTOINC.DBF");
    adbf[28] = static_cast<char>(adbf[28] & ~0x01);
    fuzz::writeFile(p, pdbf);
    fuzz::writeFile(fuzz::file("P.FPT"), fuzz::fixture("projekte_cdx/PROJEKTE.FPT"));
    fuzz::writeFile(a, adbf);

    Structure s = Table::readStructure(p);
    for (const FieldDef& f : Table::readStructure(a)) {
        bool have = false;
        for (const FieldDef& g : s)
            have = have || g.name.compare(f.name, Qt::CaseInsensitive) == 0;
        if (!have)
            s.append(f);
    }
    const QString t = fuzz::file("T.DBF");
    Table::create(t, s, Driver::DBFCDX);
    {
        auto table = Table::open(t, fuzz::options(Driver::DBFCDX, false, false));
        table->appendFrom(p, Driver::DBFCDX);
        table->appendFrom(a, Driver::DBFCDX);
        table->createOrder(QStringLiteral("X"), QString(), QStringLiteral("RECNO()"));
        table->close();
    }
    Companion c;
    QFile df(t), mf(fuzz::file("T.FPT"));
    if (!df.open(QIODevice::ReadOnly) || !mf.open(QIODevice::ReadOnly))
        fuzz::finding("the companion table could not be built");
    c.dbf = df.readAll();
    c.fpt = mf.readAll();
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Companion companion = makeCompanion();
    const QString cdx = fuzz::file("T.CDX");
    const QString dbf = fuzz::file("T.DBF");

    // the header and page decoders on their own
    try {
        const CdxFile::Header h = CdxFile::parseHeader(data, size, cdx);
        for (std::size_t off = 1024; off + 512 <= size && off < 1024 + 64 * 512; off += 512) {
            try {
                Page p;
                CdxFile::decodePage(data + off, p, h.keyLen, ' ', cdx);
            } catch (const Error&) {
            }
        }
    } catch (const Error&) {
    }

    auto restore = [&]() {
        fuzz::writeFile(dbf, companion.dbf);
        fuzz::writeFile(fuzz::file("T.FPT"), companion.fpt);
        fuzz::writeFile(cdx, data, size);
    };
    restore();
    const std::uint64_t limit = fuzz::indexBound(size);
    try {
        auto t = Table::open(dbf, fuzz::options(Driver::DBFCDX, false, true));
        fuzz::exercise(*t, limit, fuzz::Fields::None);
    } catch (const Error&) {
    }
    try {
        auto t = Table::open(dbf, fuzz::options(Driver::DBFCDX, true, true));
        for (int i = 1; i <= t->orderCount(); ++i) {
            t->setOrder(i);
            fuzz::walk(*t, limit + t->recCount() + 16, fuzz::Fields::None);
        }
    } catch (const Error&) {
    }
    // keys added and changed in a damaged tree
    fuzz::change(dbf, fuzz::options(Driver::DBFCDX, false, false));
    restore();
    fuzz::change(dbf, fuzz::options(Driver::DBFCDX, true, false));
    return 0;
}
