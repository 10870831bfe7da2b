#include "balances/balanceservices.h"

#include "balances/flServer.h"
#include "balances/wdtaflbil.h"
#include "balances/wdtaflbildef.h"
#include "balances/wexplobjtop.h"
#include "maker/catalogueservers.h"
#include "platform/ui/classregistry.h"
#include "projects/pm_bilanz.h"

namespace orbi::balances {

void INSTALLBALANCESERVICES()
{
    shell::projectServices().update([](shell::ProjectServices& s) {
        s.createTable = [](const QString& name, const QString& decimals, const QString& kind, const QString& directory) {
            CREATEOBJEKTDB(name, decimals, kind, directory);
        };
        s.openTable = [](const QString& path) -> std::unique_ptr<maker::MYSERVER> {
            return std::make_unique<FLSERVER>(path);
        };
        s.openDesignations = []() -> std::unique_ptr<maker::MYSERVER> { return std::make_unique<maker::DBFESTSETZ>(); };
    });
    // ShowObjList: the explorer belongs to the application, not to a window; it floats in front
    // of AutoCAD and goes when it closes.
    ui::ClassRegistry::instance().registerClass(
        QStringLiteral("WEXPLOBJTOP"), [](QWidget* owner, const QVariantList& args) -> QObject* {
            auto* explorer = new WEXPLOBJTOP(owner, args.value(0).toString(), args.value(1).toString());
            explorer->setAttribute(Qt::WA_DeleteOnClose);
            explorer->SHOW();
            return explorer;
        });
    // The main window's "&Flächenbilanzen verwalten" opens the editor by its class name; ShowFlBil
    // and the drawings page's "&Bilanz" open the balance window by its own.
    REGISTERFLBILDEF();
    REGISTERBALANCEWINDOW();
}

} // namespace orbi::balances
