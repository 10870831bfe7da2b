// The object explorer on a drawing's balance tables: its tree, and the pick that has AutoCAD
// show an object.
#include "platform/ui/classregistry.h"
#include "projects/pm_bilanz.h"
#include "autocad_fixture.h"

#include "balances/balanceservices.h"
#include "balances/flServer.h"
#include "balances/wexplobjtop.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/xbase/table.h"
#include "projects/pm_bilanz.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTreeWidget>

namespace orbi::test {
namespace {

using balances::WEXPLOBJTOP;

// Ends in a backslash, so table() can put a file name straight behind it. SetUp makes the same
// folder under the installation's root.
const QString kDir = QStringLiteral("C:\\PROJEKTE\\NORD\\SACH\\");

// One record of a balance table: CODE_NR, BEZEICHN, FLAECHE and OBJ_ID in that order. The texts
// are read as UTF-8.
struct Row {
    const char* code;
    const char* text;
    double measure;
    const char* id;
};

// table() has to run before a WEXPLOBJTOP is built: the tests read the finished tree right after
// the constructor and never ask for a reload.
class ObjectExplorerTest : public AutocadTest {
protected:
    void SetUp() override
    {
        AutocadTest::SetUp();
        ASSERT_TRUE(QDir(m_installation.root()).mkpath(QStringLiteral("PROJEKTE/NORD/SACH")));
    }

    // A balance table of the drawing "B1", made and written as the drawing side does it.
    void table(const char* kind, int decimals, const QList<Row>& rows)
    {
        ui::TestResponder ui;
        balances::CREATEOBJEKTDB(QStringLiteral("B1"), QString::number(decimals), QString::fromLatin1(kind), kDir);
        // The file name is the kind, "_" and the drawing, so FL gives FL_B1. The same server class
        // fills the area, line and point tables.
        balances::FLSERVER t(kDir + QString::fromLatin1(kind) + QStringLiteral("_B1"));
        ASSERT_TRUE(t.USED());
        for (const Row& r : rows) {
            ASSERT_TRUE(t.APPEND());
            t.FIELDPUT(QStringLiteral("CODE_NR"), QString::fromUtf8(r.code));
            t.FIELDPUT(QStringLiteral("BEZEICHN"), QString::fromUtf8(r.text));
            t.FIELDPUT(QStringLiteral("FLAECHE"), r.measure);
            t.FIELDPUT(QStringLiteral("OBJ_ID"), QString::fromUtf8(r.id));
            ASSERT_TRUE(t.SAVERECORD());
        }
        // Closed before the window opens it, so that the exclusive opens further down meet only
        // what the window itself would still hold.
        t.CLOSE();
    }

    // The tree as "text|value" lines, indented by depth, with "+" for an open branch.
    static QStringList shape(const QTreeWidget* tree)
    {
        QStringList out;
        // A std::function, because the lambda calls itself for the children. It puts a parent
        // before its children and keeps the order of the tree.
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
            // The plus stands between indent and text. An open root without a value gives
            // "+Orbiplan-Objekte|", an object two levels down four blanks, its text and "|4F2A".
            out << QString(depth * 2, QLatin1Char(' ')) + (item->isExpanded() ? QStringLiteral("+") : QString())
                       + item->text(0) + QLatin1Char('|') + item->data(0, WEXPLOBJTOP::kValueRole).toString();
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), depth + 1);
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            walk(tree->topLevelItem(i), 0);
        return out;
    }
};

TEST_F(ObjectExplorerTest, ListsTheObjectsOfTheTablesThatHoldRecordsByKind)
{
    // The second row has no code and must not appear. The third has blanks around code and
    // identifier, which are gone in the line, in the value and so in the item's key.
    table("FL", 2,
          {{"01101", "Allgemeines Wohngebiet   ", 1250.5, "4F2A"},
           {"", "ohne Code", 3, "9"},
           {" 02100 ", "Verkehr", 7, " 5B "}});
    // A point shows no measure, although its record holds 1 in FLAECHE.
    table("ME", 0, {{"07100", "Baum", 1, "77"}});
    WEXPLOBJTOP w(nullptr, kDir, QStringLiteral("B1"));
    EXPECT_EQ(shape(w.treeView()), (QStringList{QStringLiteral("+Orbiplan-Objekte|"), QStringLiteral("  Flächen|"),
                                                QStringLiteral("    01101 Allgemeines Wohngebiet (1250.50m²)|4F2A"),
                                                QStringLiteral("    02100 Verkehr (7.00m²)|5B"),
                                                QStringLiteral("  Punkte|"), QStringLiteral("    07100 Baum|77")}));
    // An object's key is its trimmed code followed by its trimmed identifier: "01101" and "4F2A"
    // give "011014F2A". The root and the groups have fixed words as keys.
    ASSERT_TRUE(w.item(QStringLiteral("011014F2A")));
    EXPECT_EQ(w.item(QStringLiteral("OPNTROOT")), w.treeView()->topLevelItem(0));
    EXPECT_TRUE(w.item(QStringLiteral("OPNTROOT"))->font(0).bold());
    EXPECT_TRUE(w.item(QStringLiteral("PUNKTE"))->font(0).bold());
    EXPECT_FALSE(w.item(QStringLiteral("0710077"))->font(0).bold());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Orbiplan-Objekte"));
    EXPECT_EQ(w.size(), QSize(300, 500));
    EXPECT_EQ(w.treeView()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(ObjectExplorerTest, LinesShowMetresAnEmptyTableNoGroupAndNoTableStaysOpen)
{
    // The field has one decimal, so 12.25 is expected as 12.2. How a stored text with more
    // decimals is rounded is tested separately, with bytes written into the file.
    table("LI", 1, {{"05100", "Baugrenze", 12.25, "L1"}});
    // This table exists but has no record, so the tree must not get a "Punkte" group for it.
    table("ME", 0, {});
    {
        WEXPLOBJTOP w(nullptr, kDir, QStringLiteral("B1"));
        EXPECT_EQ(shape(w.treeView()), (QStringList{QStringLiteral("+Orbiplan-Objekte|"), QStringLiteral("  Linien|"),
                                                    QStringLiteral("    05100 Baugrenze (12.2m)|L1")}))
            << shape(w.treeView()).join(QLatin1Char('\n')).toStdString();
        // every table is closed again: each can be opened exclusively while the window is open
        for (const char* f : {"PROJEKTE/NORD/SACH/LI_B1.DBF", "PROJEKTE/NORD/SACH/ME_B1.DBF"}) {
            xbase::OpenOptions o;
            // An exclusive open fails while anyone else has the file open. That is how a table the
            // window forgot to close would show.
            o.shared = false;
            EXPECT_NO_THROW(xbase::Table::open(host(f), o)) << f;
        }
    }
    // no table at all: the root alone
    WEXPLOBJTOP none(nullptr, kDir, QStringLiteral("B9"));
    // Drawing B9 has no table of any kind. The window still comes up, with its root open and
    // nothing below it.
    EXPECT_EQ(shape(none.treeView()), QStringList{QStringLiteral("+Orbiplan-Objekte|")});
}

// An area table another program wrote, its FLAECHE texts of more decimals than the field
// declares or no number at all: each object shows its value at the field's decimals, rounded half
// away from zero, and a text that is no number "***", never 0.
TEST_F(ObjectExplorerTest, AnAreaShowsItsStoredValueAtTheFieldsDecimalsAndNoNumberAsStars)
{
    // The measures are placeholders, overwritten below. One code for all four rows leaves only
    // text and identifier to tell them apart.
    table("FL", 0, {{"100", "A", 0, "1"}, {"100", "B", 0, "2"}, {"100", "C", 0, "3"}, {"100", "D", 0, "4"}});
    const QString path = host("PROJEKTE/NORD/SACH/FL_B1.DBF");
    QByteArray b = readHostFile(path);
    // A DBF header keeps its own length in bytes 8 and 9 and the record length in 10 and 11, low
    // byte first. The casts keep a byte above 127 from turning negative.
    const int header = quint8(b[8]) | quint8(b[9]) << 8, record = quint8(b[10]) | quint8(b[11]) << 8;
    const int flaeche = 1 + 20 + 220; // behind the deletion flag, CODE_NR and BEZEICHN
    // Each text is exactly ten bytes, the width replaced below. A shorter or longer one would
    // shift every record behind it.
    const QList<QByteArray> stored{"       0.4", "      12.5", "     -12.5", "       nan"};
    for (int r = 0; r < stored.size(); ++r)
        b.replace(header + r * record + flaeche, 10, stored[r]);
    ASSERT_TRUE(writeHostFile(path, b));
    WEXPLOBJTOP w(nullptr, kDir, QStringLiteral("B1"));
    // 12.5 must give 13, where rounding to the even neighbour would give 12. -12.5 goes to -13 in
    // the same way, and 0.4 to 0.
    EXPECT_EQ(shape(w.treeView()), (QStringList{QStringLiteral("+Orbiplan-Objekte|"), QStringLiteral("  Flächen|"),
                                                QStringLiteral("    100 A (0m²)|1"), QStringLiteral("    100 B (13m²)|2"),
                                                QStringLiteral("    100 C (-13m²)|3"), QStringLiteral("    100 D (***m²)|4")}))
        << shape(w.treeView()).join(QLatin1Char('\n')).toStdString();
}

TEST_F(ObjectExplorerTest, APickSendsTheEscapedIdentifierAndShowsAutoCAD)
{
    // Two identifiers hold the characters an AutoLISP string must escape. The last would end the
    // string and begin a second call if its quote went through as it is.
    table("FL", 2,
          {{"01101", "Wohnen", 1, "4F2A"}, {"01102", "Quote", 2, "a\"b"}, {"01103", "Strich", 3, "c\\d"},
           {"01104", "Klammer", 4, "x\") (C:X"}});
    auto sim = attach();
    WEXPLOBJTOP w(nullptr, kDir, QStringLiteral("B1"));
    QTreeWidget* tree = w.treeView();

    // the root and a group send nothing
    tree->setCurrentItem(w.item(QStringLiteral("OPNTROOT")));
    tree->setCurrentItem(w.item(QStringLiteral("FLAECHEN")));
    EXPECT_TRUE(sim->sentTexts().isEmpty());
    EXPECT_EQ(sim->bringToFrontCount(), 0);

    // the keyboard passes every object and each one is sent, its text as an AutoLISP string
    w.item(QStringLiteral("FLAECHEN"))->setExpanded(true);
    // The group is current from the step above and now open, so four presses of Down reach its
    // four objects one after the other.
    tree->setFocus();
    for (int i = 0; i < 4; ++i) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(tree, &down);
    }
    // A quote becomes \" and a backslash \\. The blank behind the bracket acts as Enter on
    // AutoCAD's command line.
    EXPECT_EQ(sim->sentTexts(),
              (QStringList{QStringLiteral("(C:OBJZEIG \"4F2A\") "), QStringLiteral("(C:OBJZEIG \"a\\\"b\") "),
                           QStringLiteral("(C:OBJZEIG \"c\\\\d\") "), QStringLiteral("(C:OBJZEIG \"x\\\") (C:X\") ")}));
    // The key holds the identifier as stored; only the text sent to AutoCAD is escaped.
    EXPECT_EQ(w.selectedItem(), w.item(QStringLiteral("01104x\") (C:X")));
    EXPECT_GE(sim->bringToFrontCount(), 4);
    EXPECT_EQ(sim->windowState(), 3);
}

TEST_F(ObjectExplorerTest, WithoutAutoCADAPickSendsNothingAndSaysNothing)
{
    table("FL", 2, {{"01101", "Wohnen", 1, "4F2A"}});
    ui::TestResponder ui; // no box expected
    WEXPLOBJTOP w(nullptr, kDir, QStringLiteral("B1"));
    // attach() was not called, so there is no AutoCAD to send to. The pick must still select the
    // object.
    w.treeView()->setCurrentItem(w.item(QStringLiteral("011014F2A")));
    EXPECT_EQ(w.selectedItem(), w.item(QStringLiteral("011014F2A")));
}

TEST_F(ObjectExplorerTest, TheProjectWindowServiceOpensItFloatingAndItKeepsItsPlaceWhenHidden)
{
    table("FL", 2, {{"01101", "Wohnen", 1, "4F2A"}});
    // Both registries are shared by the whole process. They are preserved before
    // INSTALLBALANCESERVICES puts its entries in.
    auto classes = ui::ClassRegistry::instance().preserved();
    auto services = shell::projectServices().preserved();
    balances::INSTALLBALANCESERVICES();
    // A QPointer turns null when its widget is destroyed, which the last check relies on. The
    // arguments are the folder and the drawing, as for the constructor.
    QPointer<QWidget> opened = qobject_cast<QWidget*>(ui::createWindowClass(QStringLiteral("WEXPLOBJTOP"), nullptr, {kDir, QStringLiteral("B1")}));
    auto* w = qobject_cast<WEXPLOBJTOP*>(opened.data());
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->VISIBLE());
    EXPECT_TRUE(w->isWindow());
    EXPECT_FALSE(w->parentWidget());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w->treeView()->geometry(), w->rect());

    // The place at the moment of hiding counts. The move to 0,0 happens while the window is
    // hidden, and SHOW must still bring it back to 40,50.
    w->move(40, 50);
    w->AUSBLENDEN();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->VISIBLE());
    w->move(0, 0);
    w->SHOW();
    EXPECT_EQ(w->pos(), QPoint(40, 50));
    EXPECT_TRUE(w->VISIBLE());

    w->close(); // the close box ends it
    // No event loop runs here, so a deletion put off until later has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(opened);
}

} // namespace
} // namespace orbi::test
