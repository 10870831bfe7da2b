#include "balances/flbilschematree.h"

#include "maker/dbflbil.h"
#include "maker/myserver.h"

#include <QHash>
#include <QSet>

namespace orbi::balances {

namespace {

constexpr int kMaxPlacementPasses = 200;
const QString kRoot = QStringLiteral("ROOT");

QString rtrim(QString s)
{
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

QString fieldText(const maker::MYSERVER& t, const char* name) { return t.FIELDGET(QLatin1String(name)).toString(); }

// Names of the schema compare trimmed and without regard to case.
QString nameKey(const QString& name) { return name.trimmed().toUpper(); }

bool sameName(const QString& a, const QString& b) { return nameKey(a) == nameKey(b); }

} // namespace

// ---- the node table -----------------------------------------------------------------------------

SchemaNodeTable::SchemaNodeTable(maker::DBFLBILDEF& nodes, qint64 number)
    : m_nodes(nodes), m_prefix(maker::SCHEMANUMBERKEY(number))
{
    m_usable = m_nodes.USED() && !m_prefix.isEmpty();
}

void SchemaNodeTable::order(const QString& name)
{
    if (m_order != name) {
        m_nodes.SETORDER(name);
        m_order = name;
    }
}

std::optional<SchemaNodes::Node> SchemaNodeTable::byCode(const QString& code)
{
    if (!m_usable)
        return std::nullopt;
    order(QStringLiteral("CODE"));
    // The seek finds the first node whose code begins with the code; only the code itself
    // counts, so that code "011" does not take the place of "01100".
    if (!m_nodes.SEEK(m_prefix + code) || rtrim(fieldText(m_nodes, "CODE_NR")).toUpper() != code)
        return std::nullopt;
    return Node{m_nodes.FIELDGET(QStringLiteral("ART")).toInt(), rtrim(fieldText(m_nodes, "PARENTNAME"))};
}

std::optional<QString> SchemaNodeTable::parentOf(const QString& name)
{
    if (!m_usable)
        return std::nullopt;
    order(QStringLiteral("NAME"));
    // As with codes: "WOHNEN" must not find "WOHNEN NORD".
    if (!m_nodes.SEEK(m_prefix + name) || rtrim(fieldText(m_nodes, "NAME")).toUpper() != name)
        return std::nullopt;
    return rtrim(fieldText(m_nodes, "PARENTNAME"));
}

// ---- the tree -----------------------------------------------------------------------------------

std::vector<SchemaAreaRow> SCHEMAAREAROWS(maker::MYSERVER& area)
{
    std::vector<SchemaAreaRow> rows;
    for (area.GOTOP(); !area.EOF_(); area.SKIP(1))
        rows.push_back({fieldText(area, "BEZEICHN"), rtrim(fieldText(area, "CODE_NR")),
                        area.FIELDGET(QStringLiteral("FLAECHE")).toDouble(), fieldText(area, "OBJ_ID")});
    area.GOTOP();
    return rows;
}

SchemaTree BUILDSCHEMATREE(const std::vector<SchemaAreaRow>& rows, SchemaNodes* nodes)
{
    constexpr std::size_t kNone = SchemaTree::npos;
    SchemaTree tree;
    std::vector<SchemaElement>& elements = tree.elements;

    // Leaves: the balance rows whose code the schema holds.
    for (const SchemaAreaRow& row : rows) {
        ++tree.rows;
        const QString code = row.code.toUpper();
        std::optional<SchemaNodes::Node> node;
        if (nodes && !code.isEmpty())
            node = nodes->byCode(code);
        if (!node) {
            ++tree.missing;
            continue;
        }
        SchemaElement e;
        e.name = row.name;
        e.code = row.code;
        e.kind = node->kind;
        e.parentName = node->parentName;
        e.area = row.area;
        e.objectId = row.objectId;
        elements.push_back(e);
    }

    // Parents: groups are added as the sweep first needs them; the root is known by its
    // children. A parent is the first element of kind 0 with the name, among all elements
    // present at the time (the later groups included).
    QHash<QString, std::size_t> firstGroup;
    const auto noteGroup = [&](std::size_t i) {
        if (elements[i].kind == 0 && !firstGroup.contains(nameKey(elements[i].name)))
            firstGroup.insert(nameKey(elements[i].name), i);
    };
    for (std::size_t i = 0; i < elements.size(); ++i)
        noteGroup(i);
    std::vector<std::size_t>& parent = tree.parent;
    QString rootName;
    bool rootChildren = false;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const QString parentName = elements[i].parentName;
        const std::size_t found = firstGroup.value(nameKey(parentName), kNone);
        parent.push_back(found);
        if (found != kNone)
            continue;
        if (!rootName.isEmpty() && sameName(rootName, parentName)) {
            rootChildren = true;
            continue;
        }
        const QString upper = nameKey(parentName);
        const std::optional<QString> nodeParent = nodes && !upper.isEmpty() ? nodes->parentOf(upper) : std::nullopt;
        if (!nodeParent)
            continue; // a damaged schema: the element stays at the top level
        if (nodeParent->compare(kRoot, Qt::CaseInsensitive) == 0) {
            rootName = parentName;
            rootChildren = true;
            continue;
        }
        SchemaElement group;
        group.name = parentName;
        group.kind = 0;
        group.parentName = *nodeParent;
        elements.push_back(group);
        noteGroup(elements.size() - 1);
        // The new group is its own parent's candidate from now on.
        parent[i] = elements.size() - 1;
    }
    if (rootChildren) {
        SchemaElement r;
        r.name = rootName;
        r.kind = 0;
        r.parentName = kRoot;
        elements.push_back(r);
        tree.root = elements.size() - 1;
        parent.push_back(kNone);
        for (std::size_t i = 0; i + 1 < elements.size(); ++i) {
            if (parent[i] == kNone && sameName(elements[i].parentName, rootName))
                parent[i] = tree.root;
        }
    }

    // Totals: each leaf counts once in every element above it; a circle in a damaged schema
    // ends the climb.
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].kind == 0)
            continue;
        QSet<std::size_t> seen;
        for (std::size_t p = parent[i]; p != kNone && !seen.contains(p); p = parent[p]) {
            seen.insert(p);
            elements[p].area += elements[i].area;
        }
    }

    // The shown tree: each element goes below its parent in element order, at the front of the
    // children, unless it would hang below itself.
    tree.children.assign(elements.size(), {});
    std::vector<std::size_t> shownParent(elements.size(), kNone);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i == tree.root || parent[i] == kNone)
            continue;
        bool circle = false;
        for (std::size_t p = parent[i]; p != kNone && !circle; p = shownParent[p])
            circle = p == i;
        if (circle)
            continue;
        shownParent[i] = parent[i];
        tree.children[parent[i]].insert(tree.children[parent[i]].begin(), i);
    }
    if (tree.root != kNone)
        tree.topLevel.push_back(tree.root);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (shownParent[i] == kNone && i != tree.root)
            tree.topLevel.push_back(i);
    }
    return tree;
}

// ---- the print list -----------------------------------------------------------------------------

std::vector<SchemaPrintRow> SCHEMAPRINTROWS(const std::vector<SchemaElement>& elements,
                                            const std::function<QString(const SchemaElement&)>& textOf)
{
    std::vector<SchemaPrintRow> rows;
    if (elements.empty())
        return rows;
    std::vector<SchemaElement> copy = elements;
    rows.push_back({textOf(copy.back()), copy.back().name, 1});
    copy.pop_back();
    for (int pass = 0; !copy.empty() && pass <= kMaxPlacementPasses; ++pass) {
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t i = 0; i < copy.size();) {
                if (sameName(copy[i].parentName, rows[r].name)) {
                    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(r) + 1,
                                SchemaPrintRow{textOf(copy[i]), copy[i].name, rows[r].level + 1});
                    copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(i));
                    i = 0;
                } else {
                    ++i;
                }
            }
        }
    }
    return rows;
}

} // namespace orbi::balances
