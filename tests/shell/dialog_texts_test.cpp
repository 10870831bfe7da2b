// Every dialog resource of the program shows its texts whole at its default size, laid out with
// the dialog's own font as the program lays it out: static texts, check boxes, radio buttons,
// push buttons and group box titles.
#include "autocad/wdlgacadclrwahl.h"
#include "balances/flbilpages.h"
#include "balances/flbilschemapage.h"
#include "balances/wdtaflbil.h"
#include "balances/wdtaflbildef.h"
#include "catalogue_pages/tab_bs.h"
#include "catalogue_pages/tab_flaeche.h"
#include "catalogue_pages/tab_info.h"
#include "catalogue_pages/tab_layer.h"
#include "catalogue_pages/tab_linie.h"
#include "catalogue_pages/tab_rs.h"
#include "catalogue_pages/tab_rspoly.h"
#include "catalogue_pages/tab_schraff.h"
#include "catalogue_pages/tab_symbol.h"
#include "catalogue_pages/tab_topologie.h"
#include "catalogue_pages/tab_vp.h"
#include "catalogue_pages/wdlgdwgchoice.h"
#include "catalogue_pages/wdlgobjverwsecurity.h"
#include "catalogue_pages/wdtaobjprof.h"
#include "catalogue_pages/wdtaobjverw.h"
#include "core_ui/wdlganimation.h"
#include "core_ui/wdlgupdateobjektdbs.h"
#include "maker_ui/op_tb.h"
#include "maker_ui/wdlgauswahl.h"
#include "maker_ui/wdlgeingabe.h"
#include "maker_ui/wdlgextras.h"
#include "projects/pm_tab.h"
#include "projects/pm_wdta_vo.h"
#include "projects/projektladen.h"
#include "projects/projektneu.h"
#include "projects/tab_zeichn.h"
#include "projects/wdlgacadstart.h"
#include "shell/myftp.h"
#include "shell/standardshellwindow.h"
#include "shell/subwindows.h"
#include "shell/wdtainfo.h"
#include "shell/wdtawelcome.h"

#include "platform/ui/resourcebuilder.h"
#include "platform/ui/textfit.h"

#include <gtest/gtest.h>

#include <QWidget>

using namespace orbi;
using ui::DialogResource;

namespace {

QList<DialogResource> everyResource()
{
    QList<DialogResource> all = {
        autocad::WDLGACADCLRWAHL_VO::resource(),
        balances::WDTAFLBILTABLE_VO::resource(),
        balances::WDTAFLBILSCHEMA_VO::resource(),
        balances::WDTAFLBILDATA_VO::resource(),
        balances::WDTAFLBILDEF_VO::resource(),
        catalogue_pages::WDTAOBJVERWDARSTELLUNGBS_VO::resource(),
        catalogue_pages::WDTAOBJVERWDARSTELLUNG_VO::resource(),
        catalogue_pages::WDTAOBJVERWINFO_VO::resource(),
        catalogue_pages::WDTAOBJVERWLAYER_VO::resource(),
        catalogue_pages::WDTAOBJVERWDARSTELLUNGLIN_VO::resource(),
        catalogue_pages::WDTAOBJVERWRS_VO::resource(),
        catalogue_pages::WDTAOBJVERWDARSTRSPOLY_VO::resource(),
        catalogue_pages::WDTAOBJVERWSCHRAFF_VO::resource(),
        catalogue_pages::WDTAOBJVERWSYMBOLE_VO::resource(),
        catalogue_pages::WDTAOBJVERWART_VO::resource(),
        catalogue_pages::WDTAOBJVERWVP_VO::resource(),
        catalogue_pages::WDLGDWGCHOICE_VO::resource(),
        catalogue_pages::WDLGOBJVERWSECURITY_VO::resource(),
        catalogue_pages::WDLGNEUESPROFIL_VO::resource(),
        catalogue_pages::WDTAOBJEKTPROFIL_VO::resource(),
        catalogue_pages::WDTAOBJVERW_VO::resource(),
        core::WDLGANIMATION_VO::resource(),
        core::WDLGUPDATEOBJEKTDBS_VO::resource(),
        maker::WDLGTOPOBASE::resource(),
        maker::WDLGAUSWAHL::resource(),
        maker::WDLGEINGABE::resource(),
        maker::WDLGEXTRAS::resource(),
        shell::TAB_PROJEKTE_DATEIEN::resource(),
        shell::WDTAPM_VO::resource(),
        shell::TAB_INFO::resource(),
        shell::WDLGPROJEKTLADEN_VO::resource(),
        shell::WSDTA_NEUESPROJEKTBILD::resource(),
        shell::WDTAPROJEKTNEU_VO::resource(),
        shell::TAB_ZEICHNUNGEN::resource(),
        shell::WDLGACADSTART_VO::resource(),
        shell::WDLGMYFTP_VO::resource(),
        shell::STANDARDSHELLWINDOW::aboutResource(),
        shell::WSDTA_VORSCHAU::resource(),
        shell::WSDTA_1::resource(),
        shell::WDTA_BMPSHELL_VO::resource(),
        shell::SUBLOGO::resource(),
        shell::WDTAINFO_VO::resource(),
        shell::WSDTAWELCOMEBITMAP::resource(),
        shell::WSDTALOGO::resource(),
        shell::WDTAWELCOME_VO::resource(),
    };
    all += maker::WDLGEXTRAS::pageResources();
    return all;
}

TEST(DialogTextsTest, EveryTextShowsWholeAtTheDefaultSize)
{
    const QList<DialogResource> resources = everyResource();
    for (const DialogResource& resource : resources) {
        QWidget window;
        const ui::BuiltControls built = ui::buildControls(&window, resource, nullptr);
        for (QWidget* control : built.controls) {
            const QString cut = ui::textCut(control);
            EXPECT_TRUE(cut.isEmpty()) << resource.name.toStdString() << " " << control->objectName().toStdString()
                                       << " (" << control->metaObject()->className() << "): " << cut.toStdString();
        }
    }
}

} // namespace
