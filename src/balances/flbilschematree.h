#pragma once
// The content of the balance window's schema tree, without the tree control: which balance rows
// of a drawing are areas of a balance schema, the groups and the root above them, each element's
// total and where each element shows.
//
// The rules, as the schema page has always applied them:
// - A balance row is a leaf when the schema has a node of exactly its code (upper case, trailing
//   blanks ignored); every other row, and every row without a code, is counted as missing.
// - A leaf's parent is the first group element of the parent's name (names compare trimmed and
//   without regard to case). A parent name that is no element yet is looked up in the schema:
//   a node whose own parent is "ROOT" becomes the root (added last, once); any other node
//   becomes a group, added when first needed, which then finds its own parent the same way. A
//   name the schema does not know leaves the element at the top level (a damaged schema).
// - Each leaf's area counts once in every element above it, summed in decimal; a circle in a
//   damaged schema ends the climb.
// - Shown: children in the reverse of the element order; an element that would hang below
//   itself (a circle) and one without a parent stand at the top level in element order, the root
//   first.
#include "balances/balanceamount.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace orbi::maker {
class DBFLBILDEF;
class MYSERVER;
} // namespace orbi::maker

namespace orbi::balances {

class BalanceRecords;

// One element of the tree.
struct SchemaElement {
    QString name;       // leaf: BEZEICHN; group and root: the name as PARENTNAME holds it
    QString code;       // leaf: CODE_NR without trailing blanks
    int kind = 0;       // node ART: 1 area, 0 group or root
    QString parentName; // "ROOT" for the root
    double area = 0;    // leaf: FLAECHE; group and root: the total below; NaN: beyond the sums' range
    QString objectId;   // leaf: OBJ_ID
    std::uint32_t record = 0; // leaf: the record number of its row in the area table
    // The same in decimal, exact, when the rows came with their stored measures (a double holds
    // some 16 digits; a measure may have more).
    std::optional<Amount> exact;
};

// A row of the drawing's area table as the tree takes it.
struct SchemaAreaRow {
    QString name;     // BEZEICHN
    QString code;     // CODE_NR without trailing blanks
    double area = 0;  // FLAECHE; NaN when it lies beyond the range of the sums
    QString objectId; // OBJ_ID
    std::uint32_t record = 0; // its record number in the area table
    std::optional<Amount> measure; // FLAECHE in decimal as stored, when read from the table
};

// The nodes of one schema, as the tree asks for them.
class SchemaNodes {
public:
    struct Node {
        int kind = 0;       // ART
        QString parentName; // PARENTNAME without trailing blanks
    };
    virtual ~SchemaNodes() = default;
    // The node of the code (upper case, without trailing blanks); nullopt when the schema has
    // none of exactly that code.
    virtual std::optional<Node> byCode(const QString& code) = 0;
    // The parent name of the node of that name (trimmed, upper case); nullopt when the schema
    // has no node of exactly that name.
    virtual std::optional<QString> parentOf(const QString& name) = 0;
};

// The nodes of schema `number` in the node table. Schema numbers outside 1..999 have no key:
// nothing of such a schema is found (usable() is false), as with a closed table.
class SchemaNodeTable : public SchemaNodes {
public:
    SchemaNodeTable(maker::DBFLBILDEF& nodes, qint64 number);
    bool usable() const { return m_usable; }
    std::optional<Node> byCode(const QString& code) override;
    std::optional<QString> parentOf(const QString& name) override;

private:
    void order(const QString& name);

    maker::DBFLBILDEF& m_nodes;
    QString m_prefix;
    QString m_order;
    bool m_usable = false;
    // What was sought, found or not: the table does not change while a tree is built.
    QHash<QString, std::optional<Node>> m_byCode;
    QHash<QString, std::optional<QString>> m_parentOf;
};

struct SchemaTree {
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // The leaves in row order, then the groups in the order they were first needed, the root
    // last.
    std::vector<SchemaElement> elements;
    // Per element: the element whose total includes it; npos for none.
    std::vector<std::size_t> parent;
    std::size_t root = npos;
    // How the tree shows: per element its children in shown order, and the top level in shown
    // order.
    std::vector<std::vector<std::size_t>> children;
    std::vector<std::size_t> topLevel;
    int rows = 0;    // balance rows read
    int missing = 0; // of them, rows that are no area of the schema
    // The first leaf whose area, or a total it went into, lies beyond the range of the sums:
    // those totals read NaN (never a wrapped or partial sum); npos for none.
    std::size_t beyondRange = npos;
};

// The tree of the rows over the schema's nodes; without nodes (nullptr) every row is missing.
SchemaTree BUILDSCHEMATREE(const std::vector<SchemaAreaRow>& rows, SchemaNodes* nodes);

// The rows of an area table as read (BalanceRecords::readBalance).
std::vector<SchemaAreaRow> SCHEMAAREAROWS(const BalanceRecords& records);

// One line of the printed or exported tree: each element followed by the elements below it,
// level 1 the first.
struct SchemaPrintRow {
    QString text;
    QString name;
    int level = 1;
};

// The print list: it starts from the last element (the root, when there is one) and places
// below each row the elements that name it as their parent (the first row of a name takes them
// all); what hangs nowhere is left out. textOf gives an element's line.
std::vector<SchemaPrintRow> SCHEMAPRINTROWS(const std::vector<SchemaElement>& elements,
                                            const std::function<QString(const SchemaElement&)>& textOf);

} // namespace orbi::balances
