// The content of the balance window's schema tree without the tree control: leaves, groups and
// root found from the schema, the totals, where each element shows, the print list, damaged
// schemas, and the look-ups in the node table that must match whole codes and names only.
#include "balances/flbilschematree.h"

#include "installation.h"

#include "maker/dbflbil.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <initializer_list>
#include <utility>

namespace orbi::balances {
namespace {

// A schema held in memory: codes and names match whole and without regard to case, the first
// node of a code or name counts.
class MemoryNodes : public SchemaNodes {
public:
    struct Node {
        int kind;
        const char* name;
        const char* code;
        const char* parent;
    };
    explicit MemoryNodes(std::initializer_list<Node> nodes) : m_nodes(nodes) {}

    std::optional<SchemaNodes::Node> byCode(const QString& code) override
    {
        asked << code;
        for (const Node& n : m_nodes)
            if (QString::fromUtf8(n.code).toUpper() == code)
                return SchemaNodes::Node{n.kind, QString::fromUtf8(n.parent)};
        return std::nullopt;
    }
    std::optional<QString> parentOf(const QString& name) override
    {
        for (const Node& n : m_nodes)
            if (QString::fromUtf8(n.name).toUpper() == name)
                return QString::fromUtf8(n.parent);
        return std::nullopt;
    }

    QStringList asked; // the codes looked up

private:
    std::vector<Node> m_nodes;
};

std::vector<SchemaAreaRow> rowsOf(std::initializer_list<std::pair<const char*, const char*>> codeAndName,
                                  std::initializer_list<double> areas)
{
    std::vector<SchemaAreaRow> rows;
    auto area = areas.begin();
    for (const auto& [code, name] : codeAndName) {
        rows.push_back({QString::fromUtf8(name), QString::fromUtf8(code), *area,
                        QStringLiteral("ID_") + QString::fromUtf8(name)});
        ++area;
    }
    return rows;
}

// The tree as shown: one line per element, indented by its depth, with its total.
QStringList shown(const SchemaTree& tree)
{
    QStringList out;
    std::function<void(std::size_t, int)> walk = [&](std::size_t i, int depth) {
        out << QString(depth * 2, QLatin1Char(' ')) + tree.elements[i].name.trimmed() + QLatin1Char(' ')
                   + QString::number(tree.elements[i].area);
        for (std::size_t child : tree.children[i])
            walk(child, depth + 1);
    };
    for (std::size_t i : tree.topLevel)
        walk(i, 0);
    return out;
}

QString plainText(const SchemaElement& e) { return e.name.trimmed() + QLatin1Char(' ') + QString::number(e.area); }

QStringList printed(const SchemaTree& tree)
{
    QStringList out;
    for (const SchemaPrintRow& row : SCHEMAPRINTROWS(tree.elements, plainText))
        out << QString::number(row.level) + QLatin1Char(' ') + row.text;
    return out;
}

// A root, a group with areas and a subgroup, an area directly below the root.
MemoryNodes landUse()
{
    return MemoryNodes{{0, "Gesamt", "", "ROOT"},           {0, "Wohnen", "", "GESAMT"},
                       {0, "Kern", "", "WOHNEN"},            {1, "100 Wohnbaufläche", "100", "WOHNEN"},
                       {1, "110 Kerngebiet", "110", "KERN"}, {1, "200 Verkehr", "200", "GESAMT"}};
}

TEST(SchemaTreeTest, LeavesGroupsAndRootWithTheirTotals)
{
    MemoryNodes nodes = landUse();
    // A code in lower case is found in upper case; a row without a code is never looked up.
    const std::vector<SchemaAreaRow> rows = rowsOf(
        {{"100", "Wohnen A"}, {"999", "Fremd"}, {"110", "Kern C"}, {"100", "Wohnen B"}, {"", "Ohne"}, {"200", "Straße"}},
        {10, 7, 2, 5, 3, 1});
    const SchemaTree tree = BUILDSCHEMATREE(rows, &nodes);
    EXPECT_EQ(tree.rows, 6);
    EXPECT_EQ(tree.missing, 2);
    EXPECT_EQ(nodes.asked, QStringList({"100", "999", "110", "100", "200"}));

    // Leaves in row order, groups as first needed, the root last.
    QStringList names;
    for (const SchemaElement& e : tree.elements)
        names << e.name;
    EXPECT_EQ(names, QStringList({"Wohnen A", "Kern C", "Wohnen B", "Straße", "WOHNEN", "KERN", "GESAMT"}));
    ASSERT_EQ(tree.root, 6u);
    EXPECT_EQ(tree.elements[tree.root].parentName, QStringLiteral("ROOT"));
    EXPECT_EQ(tree.elements[0].kind, 1);
    EXPECT_EQ(tree.elements[0].code, QStringLiteral("100"));
    EXPECT_EQ(tree.elements[0].objectId, QStringLiteral("ID_Wohnen A"));
    EXPECT_EQ(tree.elements[4].kind, 0);

    // Children in the reverse of the element order.
    EXPECT_EQ(shown(tree), QStringList({"GESAMT 18", "  WOHNEN 17", "    KERN 2", "      Kern C 2", "    Wohnen B 5",
                                        "    Wohnen A 10", "  Straße 1"}));
    EXPECT_EQ(printed(tree), QStringList({"1 GESAMT 18", "2 WOHNEN 17", "3 KERN 2", "4 Kern C 2", "3 Wohnen B 5",
                                          "3 Wohnen A 10", "2 Straße 1"}));
}

TEST(SchemaTreeTest, WithoutASchemaEveryRowIsMissing)
{
    const std::vector<SchemaAreaRow> rows = rowsOf({{"100", "A"}, {"200", "B"}}, {1, 2});
    const SchemaTree tree = BUILDSCHEMATREE(rows, nullptr);
    EXPECT_EQ(tree.rows, 2);
    EXPECT_EQ(tree.missing, 2);
    EXPECT_TRUE(tree.elements.empty());
    EXPECT_TRUE(tree.topLevel.empty());
    EXPECT_EQ(tree.root, SchemaTree::npos);
    EXPECT_TRUE(printed(tree).isEmpty());

    MemoryNodes nodes = landUse();
    const SchemaTree none = BUILDSCHEMATREE({}, &nodes);
    EXPECT_EQ(none.rows, 0);
    EXPECT_TRUE(none.elements.empty());
}

TEST(SchemaTreeTest, DamagedSchemasShowEveryLeafOnceAndCountItOncePerGroup)
{
    const struct {
        const char* what;
        MemoryNodes nodes;
        std::vector<SchemaAreaRow> rows;
        QStringList shown;
        QStringList printed;
    } cases[] = {
        {"two groups that name each other; an area whose group is missing",
         MemoryNodes{{0, "X", "", "Y"}, {0, "Y", "", "X"}, {1, "100 A", "100", "X"}, {1, "200 B", "200", "FEHLT"}},
         rowsOf({{"100", "A"}, {"200", "B"}, {"100", "C"}}, {10, 7, 5}),
         // X hangs below Y; Y would then hang below its own child and stays at the top.
         {"B 7", "Y 15", "  X 15", "    C 5", "    A 10"},
         // Without a root the list starts from the last element and leaves out what hangs nowhere.
         {"1 Y 15", "2 X 15", "3 C 5", "3 A 10"}},
        {"a group that is its own parent",
         MemoryNodes{{0, "G", "", "G"}, {1, "100 A", "100", "G"}},
         rowsOf({{"100", "A"}}, {4}),
         {"G 4", "  A 4"},
         {"1 G 4", "2 A 4"}},
        {"a second node below ROOT: only the root named last collects its children",
         MemoryNodes{{0, "R1", "", "ROOT"}, {0, "R2", "", "ROOT"}, {1, "100 A", "100", "R1"}, {1, "200 B", "200", "R2"}},
         rowsOf({{"100", "A"}, {"200", "B"}, {"100", "C"}}, {1, 2, 4}),
         {"R1 5", "  C 4", "  A 1", "B 2"},
         {"1 R1 5", "2 C 4", "2 A 1"}},
        {"names of groups compare trimmed and without regard to case",
         MemoryNodes{{0, "Summe", "", "ROOT"}, {0, "Grün", "", "SUMME"}, {1, "300 P", "300", " grün "},
                     {1, "310 Q", "310", "GRÜN"}},
         rowsOf({{"300", "P"}, {"310", "Q"}}, {1.5, 2.25}),
         {"SUMME 3.75", "  grün 3.75", "    Q 2.25", "    P 1.5"},
         {"1 SUMME 3.75", "2 grün 3.75", "3 Q 2.25", "3 P 1.5"}},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        const SchemaTree tree = BUILDSCHEMATREE(c.rows, &c.nodes);
        EXPECT_EQ(shown(tree), c.shown);
        EXPECT_EQ(printed(tree), c.printed);
    }
}

// The node table of the installation's work directory, with the schemas' nodes.
class SchemaNodeTableTest : public test::InstallationTest {
protected:
    void add(maker::DBFLBILDEF& t, int schema, int kind, const QString& name, const QString& code, const QString& parent)
    {
        ASSERT_TRUE(t.APPEND());
        t.FIELDPUT(QStringLiteral("BIL_NR"), schema);
        t.FIELDPUT(QStringLiteral("ART"), kind);
        t.FIELDPUT(QStringLiteral("NAME"), name);
        t.FIELDPUT(QStringLiteral("EBENE"), parent == QLatin1String("ROOT") ? 1 : 2);
        t.FIELDPUT(QStringLiteral("CODE_NR"), code);
        t.FIELDPUT(QStringLiteral("PARENTNAME"), parent);
        ASSERT_TRUE(t.SAVERECORD());
    }
};

TEST_F(SchemaNodeTableTest, OnlyWholeCodesAndNamesOfTheOneSchemaAreFound)
{
    maker::DBFLBILDEF t;
    ASSERT_TRUE(t.USED());
    add(t, 1, 0, QStringLiteral("Gesamt"), QString(), QStringLiteral("ROOT"));
    add(t, 1, 0, QStringLiteral("Wohnen Nord"), QString(), QStringLiteral("GESAMT"));
    add(t, 1, 1, QStringLiteral("01100 Wohnen"), QStringLiteral("01100"), QStringLiteral("WOHNEN NORD"));
    add(t, 1, 1, QStringLiteral("020 Kern"), QStringLiteral("020"), QStringLiteral("GESAMT"));
    add(t, 1, 1, QStringLiteral("02000 Kern"), QStringLiteral("02000"), QStringLiteral("WOHNEN NORD"));
    add(t, 2, 0, QStringLiteral("Wohnen"), QString(), QStringLiteral("ROOT"));
    add(t, 2, 1, QStringLiteral("011 Andere"), QStringLiteral("011"), QStringLiteral("WOHNEN"));

    SchemaNodeTable one(t, 1);
    ASSERT_TRUE(one.usable());
    const struct {
        const char* code;
        bool found;
        const char* parent;
    } codes[] = {{"01100", true, "WOHNEN NORD"}, {"011", false, ""}, {"020", true, "GESAMT"},
                 {"02000", true, "WOHNEN NORD"}, {"0110", false, ""}, {"011000", false, ""}};
    for (const auto& c : codes) {
        SCOPED_TRACE(c.code);
        const std::optional<SchemaNodes::Node> n = one.byCode(QString::fromLatin1(c.code));
        ASSERT_EQ(n.has_value(), c.found);
        if (n) {
            EXPECT_EQ(n->kind, 1);
            EXPECT_EQ(n->parentName, QLatin1String(c.parent));
        }
    }
    // Names: the whole name only ("WOHNEN" is a node of schema 2 and the start of one of 1).
    EXPECT_EQ(one.parentOf(QStringLiteral("WOHNEN NORD")), std::optional<QString>(QStringLiteral("GESAMT")));
    EXPECT_EQ(one.parentOf(QStringLiteral("GESAMT")), std::optional<QString>(QStringLiteral("ROOT")));
    EXPECT_EQ(one.parentOf(QStringLiteral("WOHNEN")), std::nullopt);
    // Code and name look-ups alternate, as the tree asks for them.
    EXPECT_TRUE(one.byCode(QStringLiteral("020")).has_value());
    EXPECT_TRUE(SchemaNodeTable(t, 2).byCode(QStringLiteral("011")).has_value());

    // Numbers without a key find nothing; neither does a closed table.
    for (qint64 number : {qint64(0), qint64(-1), qint64(1000)}) {
        SchemaNodeTable none(t, number);
        EXPECT_FALSE(none.usable()) << number;
        EXPECT_FALSE(none.byCode(QStringLiteral("020")).has_value()) << number;
    }
    t.CLOSE();
    EXPECT_FALSE(SchemaNodeTable(t, 1).usable());
}

} // namespace
} // namespace orbi::balances
