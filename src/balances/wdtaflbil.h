#pragma once
// The balance window of one drawing (module wdtaFlBil): a frame whose tab pages show the
// drawing's balance tables, areas ("FL_"), lengths ("LI_") and quantities ("ME_"). The frame
// decides which pages exist, owns the tables, keeps what the pages share (on top, Auto&Zoom, the
// Excel object of one Excel run, the area table's path) and keeps the application object's
// LFLBILOPEN set for as long as it lives.
#include "core_ui/mydatawindow.h"
#include "platform/automation/dispatch.h"
#include "platform/ui/dialogresource.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class QCheckBox;
class QPushButton;

namespace orbi::maker {
class MYSERVER;
}
namespace orbi::core {
class MYTABCONTROL;
}

namespace orbi::balances {

class BalanceRecords;
class WDTAFLBILTABLE;

// HKEY_CURRENT_USER key and value of the last state of "Auto&Zoom".
inline const QString kQuickZoomKey = QStringLiteral("SOFTWARE\\Maltrix\\Orbiplan\\TessaronZelvi\\Projekt");
inline const QString kQuickZoomValue = QStringLiteral("QuickZoom");

// Whether Excel of release 9 or 8 is registered with a program file that exists.
bool ISEXCELINSTALLED();
// "Excel2000" for release 9, else "Excel97" for release 8, else empty.
QString GETEXCELVERSION();

// The path of a companion table ("LI" or "ME") of an area table "…\FL_<drawing>.DBF": the same
// directory and drawing, the other prefix. Empty when the file name does not begin with "FL_"
// (there is no companion to find then).
QString COMPANIONTABLE(const QString& areaTable, const QString& kind);

class WDTAFLBILDATA_VO : public core::MYDATAWINDOW {
    Q_OBJECT
public:
    explicit WDTAFLBILDATA_VO(QWidget* owner);
    static const ui::DialogResource& resource();
};

class WDTAFLBIL : public WDTAFLBILDATA_VO {
    Q_OBJECT
public:
    // INIT: builds the window on the area table (directory + "FL_" + drawing + ".DBF") and finds
    // its companions; not shown yet. A window without any page has ended itself: ENDED() is true
    // and the creator deletes it (OPENBALANCEWINDOW does so).
    WDTAFLBIL(QWidget* owner, const QString& areaTable, bool onTop = false);
    ~WDTAFLBIL() override;

    // The shared Excel object of one Excel run.
    automation::DispatchPtr EXCEL() const { return m_excel; }
    void setEXCEL(automation::DispatchPtr excel) { m_excel = std::move(excel); }
    // The worksheets of the run's workbook: Excel is started by the first page that needs it,
    // made visible and given a workbook. Null when Excel cannot be started (nothing is said: the
    // next page tries again); later faults throw automation::Error.
    automation::DispatchPtr EXCELSHEETS();
    // A fault of an Excel output goes to the program's error handler.
    static void EXCELERROR(const automation::Error& error);

    // The Excel output of all pages, in tab order, into one workbook.
    Q_INVOKABLE void PBEXCEL();
    // Shows the window; a window on top goes into the topmost band.
    Q_INVOKABLE int SHOW(int showState = 0);
    bool ONTOP() const { return m_onTop; }
    // Whether "Auto&Zoom" is checked, also while it is hidden.
    bool QUICKZOOM() const;
    // Stores the state of "Auto&Zoom" after a click on it.
    Q_INVOKABLE void CHKZOOM();
    // Closes the tables, drops Excel, clears LFLBILOPEN. Runs once, however the window ends.
    Q_INVOKABLE void DESTROY();
    // "&Abbrechen": ends the window.
    Q_INVOKABLE void PBABBRUCH();
    QString DATEINAME() const { return m_fileName; }

    bool ENDED() const { return m_ended; }
    core::MYTABCONTROL* TABFLBIL() const;
    // The pages in tab order.
    QList<QWidget*> pages() const { return m_pages; }
    // The window's tables (none when absent or closed).
    maker::MYSERVER* areaTable() const { return m_area.get(); }
    // The rows of the area table, read in one sweep from its top when first asked for and shared
    // by the schema tree and the area list (nullptr without an area table or when it cannot be
    // read); the table stands on its first record afterwards.
    std::shared_ptr<const BalanceRecords> areaRecords();
    maker::MYSERVER* lengthTable() const { return m_length.get(); }
    maker::MYSERVER* quantityTable() const { return m_quantity.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<maker::MYSERVER> openCompanion(const QString& kind);
    QCheckBox* checkBox() const;

    bool m_centred = false; // placed over its owner at its first showing
    bool m_onTop = false;
    bool m_ended = false;
    bool m_destroyed = false;
    QString m_fileName;
    std::unique_ptr<maker::MYSERVER> m_area;
    std::shared_ptr<const BalanceRecords> m_areaRecords;
    std::unique_ptr<maker::MYSERVER> m_length;
    std::unique_ptr<maker::MYSERVER> m_quantity;
    automation::DispatchPtr m_excel;
    QList<QWidget*> m_pages;
};

// Builds a balance window and shows it; nullptr when it ended itself (no balance data). The
// window deletes itself when it is closed.
WDTAFLBIL* OPENBALANCEWINDOW(QWidget* owner, const QString& areaTable, bool onTop);

// Registers the window class "WDTAFLBIL" (arguments: area table, on-top flag) and the drawings
// page's balance opener.
void REGISTERBALANCEWINDOW();

} // namespace orbi::balances
