// Fuzz target: a dBASE III / Clipper .DBT memo file under the fixture project table (DBFNTX).
#include "memo_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QByteArray dbf = fuzz::tableWithoutIndex("projekte_ntx/PROJEKTE.DBF");
    fuzz::memoTarget(data, size, orbi::xbase::MemoKind::Dbt, dbf);
    return 0;
}
