// Fuzz target: an .NTX index opened on the fixture project table (DBFNTX).
#include "fuzz_common.h"

#include "platform/xbase/ntx.h"

using namespace orbi::xbase;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QByteArray dbfBytes = fuzz::fixture("projekte_ntx/PROJEKTE.DBF");
    static const QByteArray dbtBytes = fuzz::fixture("projekte_ntx/PROJEKTE.DBT");
    const QString ntx = fuzz::file("T.NTX");
    const QString dbf = fuzz::file("T.DBF");
    // every other input with a cache of two pages: seeks then search the leaves they read in place
    IndexFile::s_budgetOverride = (size & 1) ? 2 * NtxFile::kPage : 0;

    // the header and page decoders on their own
    try {
        const NtxFile::Header h = NtxFile::parseHeader(data, size, ntx);
        for (std::size_t off = NtxFile::kPage; off + NtxFile::kPage <= size && off < 64 * NtxFile::kPage; off += NtxFile::kPage) {
            try {
                Page p;
                NtxFile::decodePage(data + off, p, h.keyLen, h.maxItems, ntx);
            } catch (const Error&) {
            }
        }
    } catch (const Error&) {
    }

    auto restore = [&]() {
        fuzz::writeFile(dbf, dbfBytes);
        fuzz::writeFile(fuzz::file("T.DBT"), dbtBytes);
        fuzz::writeFile(ntx, data, size);
    };
    auto withIndex = [&](bool shared, bool readOnly) {
        auto t = Table::open(dbf, fuzz::options(Driver::DBFNTX, shared, readOnly));
        t->addIndex(ntx);
        return t;
    };
    restore();
    const std::uint64_t limit = fuzz::indexBound(size);
    try {
        auto t = withIndex(false, true);
        fuzz::exercise(*t, limit, fuzz::Fields::None);
    } catch (const Error&) {
    }
    try {
        auto t = withIndex(true, true);
        t->setOrder(1);
        fuzz::walk(*t, limit + t->recCount() + 16, fuzz::Fields::None);
    } catch (const Error&) {
    }
    // keys added and changed in a damaged tree
    for (const bool shared : {false, true}) {
        restore();
        try {
            auto t = withIndex(shared, false);
            t->setOrder(1);
            t->goTop();
            if (!t->eof() && t->lockRecord())
                fuzz::putSample(*t, 5);
            t->append();
            fuzz::putSample(*t, 12);
            t->commit();
            t->close();
        } catch (const Error&) {
        }
    }
    return 0;
}
