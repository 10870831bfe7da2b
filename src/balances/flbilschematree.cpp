#include "balances/flbilschematree.h"

#include "balances/balanceamount.h"
#include "balances/balancerecords.h"
#include "maker/dbflbil.h"
#include "maker/myserver.h"

#include <QHash>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace orbi::balances {

namespace {

const QString kRoot = QStringLiteral("ROOT");
// More places than a balance table's measure can have.
constexpr int kMaxAreaScale = 10;

// The decimal places of a value's shortest form (0.5 has 1, 12345.67 has 2), at most
// kMaxAreaScale.
int decimalPlaces(double value)
{
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (res.ec != std::errc())
        return kMaxAreaScale;
    const std::string_view text(buf, std::size_t(res.ptr - buf));
    const std::size_t point = text.find('.');
    return point == std::string_view::npos ? 0 : std::min<int>(kMaxAreaScale, int(text.size() - point - 1));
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
    // A drawing holds many objects of few codes: each code is sought once per build.
    if (const auto it = m_byCode.constFind(code); it != m_byCode.constEnd())
        return *it;
    order(QStringLiteral("CODE"));
    std::optional<Node> node;
    // The seek finds the first node whose code begins with the code; only the code itself
    // counts, so that code "011" does not take the place of "01100".
    if (m_nodes.SEEK(m_prefix + code) && RTRIM(fieldText(m_nodes, "CODE_NR")).toUpper() == code)
        node = Node{m_nodes.FIELDGET(QStringLiteral("ART")).toInt(), RTRIM(fieldText(m_nodes, "PARENTNAME"))};
    m_byCode.insert(code, node);
    return node;
}

std::optional<QString> SchemaNodeTable::parentOf(const QString& name)
{
    if (!m_usable)
        return std::nullopt;
    if (const auto it = m_parentOf.constFind(name); it != m_parentOf.constEnd())
        return *it;
    order(QStringLiteral("NAME"));
    std::optional<QString> parent;
    // As with codes: "WOHNEN" must not find "WOHNEN NORD".
    if (m_nodes.SEEK(m_prefix + name) && RTRIM(fieldText(m_nodes, "NAME")).toUpper() == name)
        parent = RTRIM(fieldText(m_nodes, "PARENTNAME"));
    m_parentOf.insert(name, parent);
    return parent;
}

// ---- the tree -----------------------------------------------------------------------------------

std::vector<SchemaAreaRow> SCHEMAAREAROWS(const BalanceRecords& records)
{
    using Field = BalanceRecords::BalanceField;
    std::vector<SchemaAreaRow> rows;
    rows.reserve(std::size_t(records.size()));
    // The rows come in code order: runs of one code and designation share their texts.
    for (int i = 0; i < records.size(); ++i) {
        const bool sameName = i > 0 && records.sameStored(i, i - 1, Field::Name);
        const bool sameCode = i > 0 && records.sameStored(i, i - 1, Field::Code);
        // The value as the table holds it: a total sums what the rows hold, and only its text
        // rounds to the field's decimals.
        const Amount measure = records.storedAmount(i, Field::Measure);
        rows.push_back({sameName ? rows.back().name : records.trimmedText(i, Field::Name),
                        sameCode ? rows.back().code : records.trimmedText(i, Field::Code), measure.toDouble(),
                        records.text(i, Field::Id), records.record(i), measure});
    }
    return rows;
}

SchemaTree BUILDSCHEMATREE(const std::vector<SchemaAreaRow>& rows, SchemaNodes* nodes)
{
    constexpr std::size_t kNone = SchemaTree::npos;
    SchemaTree tree;
    std::vector<SchemaElement>& elements = tree.elements;

    // Leaves: the balance rows whose code the schema holds.
    elements.reserve(rows.size() + 64);
    // Rows of one code follow each other: the code is looked up once per run.
    QString lastCode;
    std::optional<SchemaNodes::Node> lastNode;
    bool looked = false;
    for (const SchemaAreaRow& row : rows) {
        ++tree.rows;
        if (!looked || row.code != lastCode) {
            const QString code = row.code.toUpper();
            lastNode.reset();
            if (nodes && !code.isEmpty())
                lastNode = nodes->byCode(code);
            lastCode = row.code;
            looked = true;
        }
        const std::optional<SchemaNodes::Node>& node = lastNode;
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
        e.record = row.record;
        e.exact = row.measure;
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
    QString lastParent;
    QString lastParentKey;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const QString parentName = elements[i].parentName;
        if (i == 0 || parentName != lastParent) {
            lastParent = parentName;
            lastParentKey = nameKey(parentName);
        }
        const std::size_t found = firstGroup.value(lastParentKey, kNone);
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
    // ends the climb. They are summed in decimal at the places the areas have, so no total
    // drifts from the sum of what it shows.
    // Rows read from the table bring their stored measures, which are summed as they are.
    const bool exact = std::all_of(elements.begin(), elements.end(), [](const SchemaElement& e) { return e.kind == 0 || e.exact; });
    int scale = 0;
    for (const SchemaElement& e : elements) {
        if (e.kind != 0)
            scale = std::max(scale, exact ? e.exact->scale : std::isfinite(e.area) ? decimalPlaces(e.area) : 0);
    }
    std::vector<Amount> totals(elements.size(), Amount{0, scale});
    std::vector<std::size_t> seenBy(elements.size(), kNone);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].kind == 0)
            continue;
        const Amount leaf = exact ? *elements[i].exact : AMOUNTOF(elements[i].area, scale);
        if (leaf.outOfRange && tree.beyondRange == kNone)
            tree.beyondRange = i;
        for (std::size_t p = parent[i]; p != kNone && seenBy[p] != i; p = parent[p]) {
            seenBy[p] = i;
            const bool was = totals[p].outOfRange;
            totals[p] += leaf;
            if (!was && totals[p].outOfRange && tree.beyondRange == kNone)
                tree.beyondRange = i;
        }
    }
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].kind == 0) {
            elements[i].area = totals[i].toDouble();
            if (exact)
                elements[i].exact = totals[i];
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
        tree.children[parent[i]].push_back(i);
    }
    // Each element went to the front of its parent's children.
    for (std::vector<std::size_t>& c : tree.children)
        std::reverse(c.begin(), c.end());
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
    // The placement of the print list: the last element is row 1; every row is followed by the
    // elements that name it as their parent, each directly after it (so in the reverse of the
    // element order), each with its own rows below it. The first row of a name takes every
    // element of that parent name; what names no placed row is left out. Done as a walk of the
    // elements grouped by parent name, not by searching the list again for every row.
    std::vector<SchemaPrintRow> rows;
    if (elements.empty())
        return rows;
    const std::size_t last = elements.size() - 1;
    QHash<QString, std::vector<std::size_t>> byParent;
    for (std::size_t i = 0; i < last; ++i)
        byParent[nameKey(elements[i].parentName)].push_back(i);
    struct Step {
        std::size_t element;
        int level;
    };
    std::vector<Step> stack{{last, 1}};
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        const SchemaElement& e = elements[step.element];
        rows.push_back({textOf(e), e.name, step.level});
        const auto it = byParent.find(nameKey(e.name));
        if (it == byParent.end())
            continue;
        const std::vector<std::size_t> children = std::move(it.value());
        byParent.erase(it);
        // Pushed in element order, taken in reverse: the last child comes first.
        for (std::size_t child : children)
            stack.push_back({child, step.level + 1});
    }
    return rows;
}

} // namespace orbi::balances
