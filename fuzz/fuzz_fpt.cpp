// Fuzz target: a FoxPro .FPT memo file under the fixture project table (DBFCDX).
#include "memo_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QByteArray dbf = fuzz::tableWithoutIndex("projekte_cdx/PROJEKTE.DBF");
    fuzz::memoTarget(data, size, orbi::xbase::MemoKind::Fpt, dbf);
    return 0;
}
