// The catalogue window as the demo installation offers it: the generated standard catalogue, our
// support folder (pattern and line-type files, block drawings) on the simulated AutoCAD's support
// path, and a planner setting how a point object is drawn, then drawing it.
#include "catwin_fixture.h"

#include "catalogue/standardTable.h"
#include "catalogue_pages/tab_info.h"
#include "catalogue_pages/tab_layer.h"
#include "catalogue_pages/tab_symbol.h"
#include "platform/acadsim/dwgfile.h"
#include "platform/preview/drawingpreview.h"

#include <QCheckBox>
#include <QLineEdit>

using namespace catwin_test;
namespace f = orbi::catalogue::field;

TEST_F(CatalogueWindowTest, APlannerSetsUpAPointObjectOfTheDemoAndDrawsIt)
{
    // The demo's support folder.
    const QString support = dir.path() + QStringLiteral("/SUPPORT/");
    QDir().mkpath(support);
    for (const char* name : {"ORBIPLAN.PAT", "ORBIPLAN.LIN", "ORBIACADISO.LIN", "ORBIACAD.LIN"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORBI_SOURCE_DIR "/resources/acad/support/") + QLatin1String(name),
                                support + QLatin1String(name)))
            << name;
    for (const char* block : {"BAUM.DWG", "NORDPFEIL.DWG", "STRAUCH.DWG"}) {
        QFile f(support + QLatin1String(block));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(acadsim::makeDrawing(QLatin1String(block), acadsim::PreviewSketch{{{10, 10, 80, 50, 3}}, {}}));
    }
    catalogue::INSTALLSTANDARDTABLEWRITER();
    QString error;
    ASSERT_TRUE(catalogue::WRITEDEMOCATALOGUE(dir.path() + QStringLiteral("/DBK"), nullptr, &error))
        << error.toStdString();
    auto sim = attachAcad(QStringLiteral("C:\\SUPPORT;C:\\Programme\\AutoCAD Map 2000\\SUPPORT"));
    REGISTERCATALOGUEWINDOW();
    ui::TestResponder ui;
    window = qobject_cast<WDTAOBJVERW*>(ui::createWindowClass(QStringLiteral("WDTAOBJVERW"), owner.get()));
    ASSERT_TRUE(window);
    maker::DBOBJVERW* table = qobject_cast<maker::DBOBJVERW*>(window->server());
    ASSERT_TRUE(table);

    // A metric drawing: our metric line types and our plan line types.
    const QStringList types = window->LINETYPES();
    EXPECT_EQ(types.value(0), QStringLiteral("continuous"));
    EXPECT_TRUE(types.contains(QStringLiteral("STRICH_MM")));
    EXPECT_TRUE(types.contains(QStringLiteral("BAUGRENZE")));
    EXPECT_FALSE(types.contains(QStringLiteral("STRICH_ZOLL")));

    // "Schule", a point object: the symbol from the block chooser.
    ASSERT_TRUE(window->SELECTITEM(QStringLiteral("04152")));
    window->TABOBJVERW()->SELECTTAB(QStringLiteral("SBL"));
    auto* symbol = qobject_cast<WDTAOBJVERWSYMBOLE*>(window->ATABS().at(3));
    ASSERT_TRUE(symbol);
    EXPECT_TRUE(symbol->SLESYMB()->isEnabled());
    ui.expectDialog(QStringLiteral("Datei für Block wählen..."), {}, QStringLiteral("PBOK")); // the first: BAUM
    symbol->PBSUCHEDWG();
    EXPECT_EQ(table->FIELDGETTRIM(f::SYMB).toString(), QStringLiteral("BAUM"));
    EXPECT_EQ(symbol->OCXPREVIEW()->result().status, preview::PreviewResult::Status::Image);
    symbol->CHKGUMMI()->click();

    // The legend shows a block too.
    window->TABOBJVERW()->SELECTTAB(QStringLiteral("INFO"));
    auto* info = qobject_cast<WDTAOBJVERWINFO*>(window->ATABS().at(10));
    ASSERT_TRUE(info);
    info->CHKBLOCK()->click();
    ui.expectDialog(QStringLiteral("WDLGDWGCHOICE"), [&ui](QDialog* d) {
        QMetaObject::invokeMethod(d, "OCXDWG2CLICK");
        ui.clickButton(d, QStringLiteral("PBOK"));
    });
    info->PBBLOCK();
    EXPECT_EQ(table->FIELDGETTRIM(f::LEGBLOCK).toString(), QStringLiteral("NORDPFEIL"));

    // A point's elements lie on the neutral layer: its line type from our file.
    window->TABOBJVERW()->SELECTTAB(QStringLiteral("LAYER"));
    auto* layer = qobject_cast<WDTAOBJVERWLAYER*>(window->ATABS().at(9));
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->groupEnabled('N'));
    EXPECT_FALSE(layer->groupEnabled('G'));
    ui.expectDialog(QStringLiteral("Linientyp wählen..."), {{QStringLiteral("LVAUSWAHL"), QStringLiteral("BAUGRENZE")}},
                    QStringLiteral("PB_OK"));
    layer->PBSUCHELTPNEUTRAL();
    EXPECT_EQ(table->FIELDGETTRIM(f::L_N_LTP).toString(), QStringLiteral("BAUGRENZE"));

    // Saved: the catalogue server hears of a changed record; then AutoCAD draws it.
    window->PBSAVE();
    EXPECT_FALSE(table->CHANGED());
    EXPECT_EQ(table->FIELDGETTRIM(f::S_WIN).toString(), QStringLiteral("pause"));
    EXPECT_EQ(sim->catalogueServerCalls(), QStringList{QStringLiteral("NOTIFY(10)")});
    sim->clearJournal();
    window->control<QAbstractButton>(QStringLiteral("PBDRAW"))->click();
    EXPECT_EQ(sim->sentTexts(), QStringList{QStringLiteral("op-punkt 04152 ")});
}
