#pragma once
// The body of the two memo targets: the input is the memo file of a fixture table.
#include "fuzz_common.h"

#include "platform/xbase/memo.h"

#include <algorithm>

namespace fuzz {

inline void memoTarget(const std::uint8_t* data, std::size_t size, MemoKind kind, const QByteArray& dbf)
{
    const Driver driver = kind == MemoKind::Fpt ? Driver::DBFCDX : Driver::DBFNTX;
    const QString memoPath = file(kind == MemoKind::Fpt ? "T.FPT" : "T.DBT");
    const QString dbfPath = file("T.DBF");

    int blockSize = 0;
    try {
        blockSize = MemoFile::parseHeader(data, size, kind, memoPath);
    } catch (const Error&) {
    }

    writeFile(memoPath, data, size);
    writeFile(dbfPath, dbf);
    // every block the file could hold, read and verified on its own
    if (blockSize > 0) {
        try {
            MemoFile m(memoPath, kind, true, false);
            const std::uint32_t blocks = static_cast<std::uint32_t>(std::min<std::size_t>(size / static_cast<std::size_t>(m.blockSize()) + 2, 512));
            for (std::uint32_t b = 0; b < blocks; ++b) {
                QString why;
                (void)m.verify(b, &why);
                try {
                    (void)m.read(b);
                } catch (const Error&) {
                }
            }
            (void)m.read(0xFFFFFFFFu);
        } catch (const Error&) {
        }
    }
    // through the table, as a program reads it
    try {
        auto t = Table::open(dbfPath, options(driver, false, true));
        exercise(*t, 0, Fields::Memos);
    } catch (const Error&) {
    }
    try {
        auto t = Table::open(dbfPath, options(driver, true, true));
        walk(*t, t->recCount() + 16, Fields::Memos);
    } catch (const Error&) {
    }
    // and written to: texts that fit their blocks, longer ones, new records
    change(dbfPath, options(driver, false, false));
    writeFile(memoPath, data, size);
    writeFile(dbfPath, dbf);
    change(dbfPath, options(driver, true, false));
}

// The fixture table with the production index flag cleared (the target has no index).
inline QByteArray tableWithoutIndex(const char* fixturePath)
{
    QByteArray b = fixture(fixturePath);
    if (b.size() > 28)
        b[28] = static_cast<char>(b[28] & ~0x01);
    return b;
}

} // namespace fuzz
