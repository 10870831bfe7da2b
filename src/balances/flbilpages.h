#pragma once
// The table pages of the balance window (modules wdtaFlBilTable, wdtaLineBilTable,
// wdtaMengBilTable): one list line per row of a balance table, picking an object for AutoCAD,
// and the balance as text on the clipboard and as a worksheet in Excel.
#include "balances/balanceamount.h"
#include "core_ui/mydatawindow.h"
#include "platform/ui/dialogresource.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace orbi::maker {
class MYSERVER;
}
namespace orbi::ui {
class ListView;
}

namespace orbi::balances {

class BalanceRecords;
class WDTAFLBIL;

enum class BalanceKind { FLAECHEN, LINIEN, MENGEN };

// Has AutoCAD show a drawing object: "(C:OBJZEIG \"<id>\") " through ACADCMD, then ACADSHOW.
void SENDOBJECTPICK(const QString& id);

// One run of rows of equal code (trimmed, letter case counting), in table order.
struct BalanceRun {
    QString code;        // trimmed
    QString designation; // of the run's first row, trimmed
    Amount sum;          // of the values as the table holds them (shown at the field's decimals)
    int firstRow = 0;    // the run's first row
    // The row from which the sum lies beyond the range of the sums (a value it cannot hold, or
    // one that took it past them); -1 while it is within.
    int beyondRangeFrom = -1;
};

class WDTAFLBILTABLE_VO : public core::MYDATAWINDOW {
    Q_OBJECT
public:
    explicit WDTAFLBILTABLE_VO(QWidget* owner);
    static const ui::DialogResource& resource();
};

class WDTAFLBILTABLE : public WDTAFLBILTABLE_VO {
    Q_OBJECT
public:
    // INIT: the page of `owner` on `table` (read from its current row on) for `kind`.
    WDTAFLBILTABLE(WDTAFLBIL* owner, int controlId, maker::MYSERVER* table, BalanceKind kind = BalanceKind::FLAECHEN);
    ~WDTAFLBILTABLE() override;

    // "&Zeigen...": has AutoCAD show the picked object.
    Q_INVOKABLE void PBZEIGEN();
    // "&Kopieren...": the balance as text on the clipboard; confirms unless told not to.
    Q_INVOKABLE void PBKOPIEREN(bool confirm = true);
    // The page's worksheet in the window's Excel workbook.
    Q_INVOKABLE void PBEXCEL();
    // "&Drucken...": the report writer's print preview of the balance.
    Q_INVOKABLE void PBDRUCKEN();
    // A mouse press in the list on line `row` (-1: on no line).
    void LISTVIEWMOUSEBUTTONDOWN(int row);
    // Every column as wide as its caption and widest entry.
    Q_INVOKABLE void AUTOSIZE();
    Q_INVOKABLE void CHKPBZEIGEN();
    // Closes the page's table when the page owns it (length and quantity pages).
    virtual void DESTROY();

    BalanceKind kind() const { return m_kind; }
    QString pickedObjectId() const { return m_picked; }
    ui::ListView* LVBILANZ() const;
    maker::MYSERVER* table() const { return m_table; }

    // The text PBKOPIEREN puts on the clipboard (cursor left on the first row); `faults`, when
    // given, receives the message that names the rows whose values the sums cannot hold (empty
    // when there are none).
    QString clipboardText(QString* faults = nullptr);
    // The runs of equal codes from the first row (cursor left at the end).
    std::vector<BalanceRun> runs();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BUILDLISTVIEWCOLUMNS();
    void BUILDLISTVIEWITEMS();
    bool seekCode(const QString& upperCode);
    // The page's table from its top in one sweep (the cursor is left at the end).
    std::shared_ptr<const BalanceRecords> readRows();
    static std::vector<BalanceRun> runsOf(const BalanceRecords& rows, int decimals);
    int measureDecimals() const;
    int divisor() const;

    WDTAFLBIL* m_owner = nullptr;
    maker::MYSERVER* m_table = nullptr;
    BalanceKind m_kind = BalanceKind::FLAECHEN;
    QString m_picked;
};

// The length page ("Tabelle Linien"): metres and kilometres; closes its table when destroyed.
class WDTALINEBILTABLE : public WDTAFLBILTABLE {
    Q_OBJECT
public:
    WDTALINEBILTABLE(WDTAFLBIL* owner, int controlId, maker::MYSERVER* table);
    ~WDTALINEBILTABLE() override;
    void DESTROY() override;
};

// The quantity page ("Tabelle Mengen"): numbers of pieces; closes its table when destroyed.
class WDTAMENGBILTABLE : public WDTAFLBILTABLE {
    Q_OBJECT
public:
    WDTAMENGBILTABLE(WDTAFLBIL* owner, int controlId, maker::MYSERVER* table);
    ~WDTAMENGBILTABLE() override;
    void DESTROY() override;
};

} // namespace orbi::balances
