/*
 * Checks the layering rules at three levels: on the real source tree, on single pairs of
 * libraries, and on a small tree with known faults. The first and last run checkLayering over a
 * root folder and turn the faults into text; the middle one asks edgeAllowed directly. The small
 * tree shows that the checker does find faults, which an empty report for the real tree could not
 * show.
 */
#include "layering.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace orbi::test {
namespace {

TEST(LayeringTest, TheSourceTreeKeepsItsLayers)
{
    QStringList report;
    for (const LayeringFault& f : checkLayering(QStringLiteral(ORBI_SOURCE_DIR)))
        report << (f.line ? QStringLiteral("%1:%2: %3").arg(f.file).arg(f.line).arg(f.text)
                          : QStringLiteral("%1: %2").arg(f.file, f.text));
    EXPECT_TRUE(report.isEmpty()) << report.join(QLatin1Char('\n')).toStdString();
}

TEST(LayeringTest, TheTableOfEdges)
{
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    // Most refusals follow from the folder order, such as core to core_ui, which comes later. Two
    // pairs point backwards and are still refused by the table of exceptions: core to maker_ui and
    // balances to catalogue_pages.
    for (const Case& c : std::initializer_list<Case>{
             {"platform_xbase", "platform_text", true},
             {"platform_ui", "core", false},
             {"maker", "platform_xbase", true},
             {"maker", "core", false},
             {"maker", "maker_ui", false},
             {"core", "maker", true},
             {"core", "core_ui", false},
             {"core", "maker_ui", false},
             {"core_ui", "core", true},
             {"autocad", "core_ui", true},
             {"autocad", "shell", false},
             {"shell", "autocad", true},
             {"shell", "projects", false},
             {"shell", "catalogue", false},
             {"shell", "catalogue_pages", false},
             {"shell", "balances", false},
             {"projects", "shell", true},
             {"projects", "balances", false},
             {"projects", "catalogue", false},
             {"catalogue_pages", "catalogue", true},
             {"balances", "projects", true},
             {"balances", "catalogue_pages", false},
             {"app", "balances", true},
         })
        EXPECT_EQ(edgeAllowed(QString::fromLatin1(c.from), QString::fromLatin1(c.to)), c.allowed) << c.from << " -> " << c.to;
}

// A wrong include is named with its file and line, and so is a library that lists too much or
// too little.
TEST(LayeringTest, AWrongIncludeAndAWrongListAreNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    // Wrong in two ways: platform_zip is listed though no shell file includes it, and balances is
    // included below but not listed. Qt6::Widgets is ignored because it is no library of this
    // tree.
    ASSERT_TRUE(writeHostFile(root + "/src/shell/CMakeLists.txt", "orbi_library(shell DEPS core platform_zip Qt6::Widgets)\n"));
    ASSERT_TRUE(writeHostFile(root + "/src/shell/menu.cpp", "#include \"shell/menu.h\"\n#include \"core/x.h\"\n\n#include \"balances/wdtaflbil.h\"\n"));
    ASSERT_TRUE(writeHostFile(root + "/src/shell/menu.h", "#pragma once\n"));
    ASSERT_TRUE(writeHostFile(root + "/src/core/CMakeLists.txt", "orbi_library(core DEPS Qt6::Core)\n"));
    // The headers must exist on disk, since an include whose file is not found under src is
    // skipped as foreign.
    ASSERT_TRUE(writeHostFile(root + "/src/core/x.h", "#pragma once\n#include <QString>\n"));
    ASSERT_TRUE(writeHostFile(root + "/src/balances/CMakeLists.txt", "orbi_library(balances DEPS shell)\n"));
    ASSERT_TRUE(writeHostFile(root + "/src/balances/wdtaflbil.h", "#pragma once\n#include \"shell/menu.h\"\n"));
    ASSERT_TRUE(writeHostFile(root + "/src/platform/zip/CMakeLists.txt", "orbi_library(platform_zip)\n"));
    // Without a source file here platform_zip would not count as a project library, and its
    // needless listing would go unreported.
    ASSERT_TRUE(writeHostFile(root + "/src/platform/zip/zip.h", "#pragma once\n"));

    QStringList seen;
    for (const LayeringFault& f : checkLayering(root))
        seen << QStringLiteral("%1:%2: %3").arg(f.file).arg(f.line).arg(f.text);
    // The order is fixed: include faults come first, then those of the library lists, and within
    // one library the missing entries before the extra ones.
    EXPECT_EQ(seen, (QStringList{
                        "src/shell/menu.cpp:4: shell may not include balances (\"balances/wdtaflbil.h\")",
                        "src/shell/CMakeLists.txt:0: shell includes balances but does not list it",
                        "src/shell/CMakeLists.txt:0: shell lists platform_zip but includes none of it",
                    }));
}

} // namespace
} // namespace orbi::test
