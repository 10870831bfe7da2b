#pragma once
// The schema tree page of the balance window (module wdtaFlBilSchema): the drawing's area
// balance laid over a balance schema chosen in a combo box. Every balance row whose code is an
// area of the schema becomes a leaf under the schema's groups; groups and the root show the
// summed area below them. The page shows what BUILDSCHEMATREE (flbilschematree.h) makes of the
// tables.
#include "balances/flbilschematree.h"
#include "core_ui/mydatawindow.h"
#include "platform/ui/dialogresource.h"

#include <QIcon>
#include <QString>

#include <memory>
#include <vector>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace orbi::maker {
class DBFLBIL;
class DBFLBILDEF;
class MYSERVER;
} // namespace orbi::maker

namespace orbi::balances {

class WDTAFLBIL;

class WDTAFLBILSCHEMA_VO : public core::MYDATAWINDOW {
    Q_OBJECT
public:
    explicit WDTAFLBILSCHEMA_VO(QWidget* owner);
    static const ui::DialogResource& resource();
};

class WDTAFLBILSCHEMA : public WDTAFLBILSCHEMA_VO {
    Q_OBJECT
public:
    // One tree item's data (the content of the tree is built in flbilschematree.h).
    using Element = SchemaElement;
    using PrintRow = SchemaPrintRow;

    // INIT: builds the page on the window's area table and the schema tables.
    WDTAFLBILSCHEMA(WDTAFLBIL* owner, int controlId);
    ~WDTAFLBILSCHEMA() override;

    Q_INVOKABLE void PBEXCEL();
    Q_INVOKABLE void PBDRUCKEN();
    void TREEVIEWSELECTIONCHANGED(QTreeWidgetItem* item);
    Q_INVOKABLE void DESTROY();
    Q_INVOKABLE void BUILDTREEVIEWITEMS();
    // A choice in the schema combo box: that schema's tree.
    void LISTBOXSELECT();
    Q_INVOKABLE void FILLSCHEMATA();
    std::vector<PrintRow> GETPRINTARRAY() const;

    const std::vector<Element>& elements() const { return m_elements; }
    QComboBox* CMBSCHEMA() const;
    QTreeWidget* TRVSCHEMA() const;
    QString info() const;

private:
    class SchemaItem;
    QString areaText(double area) const;
    // "<name>    (<area> m²)": the text of an element in the tree and the print list.
    QString elementText(const Element& e) const;

    WDTAFLBIL* m_owner = nullptr;
    maker::MYSERVER* m_area = nullptr;
    std::unique_ptr<maker::DBFLBIL> m_schemas;
    std::unique_ptr<maker::DBFLBILDEF> m_nodes;
    std::vector<Element> m_elements;
    QIcon m_groupIcon;
    QIcon m_areaIcon;
    int m_decimals = 0;
};

} // namespace orbi::balances
