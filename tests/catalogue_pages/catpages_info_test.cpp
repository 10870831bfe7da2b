// The legend and balance values page: its two switches, the legend block with its preview, the
// bound fields and when the page can be edited at all.
#include "catwin_fixture.h"

#include "catalogue_pages/tab_info.h"
#include "platform/acadsim/dwgfile.h"
#include "platform/preview/drawingpreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimerEvent>

using namespace catwin_test;
namespace f = orbi::catalogue::field;

namespace {

Row with(Row r, std::initializer_list<std::pair<const char*, QVariant>> fields)
{
    for (const auto& [field, value] : fields)
        r.append({QString::fromLatin1(field), value});
    return r;
}

QList<Row> records()
{
    return {row("01000", "Gruppe ohne Topologie"),
            with(row("02000", "Gruppe mit Topologie", 1, "HA_FL"), {{"LEGPUTBLK", "1"}, {"LEGBLOCK", "BAUM"}}),
            with(row("01101", "Wohngebiet", 1, "HA_FL"),
                 {{"RECHT", QStringLiteral("§ 9 Abs. 1 Nr. 1 BauGB")},
                  {"LEGPUTSATZ", "1"},
                  {"LEGSATZUNG", QStringLiteral("Allgemeines Wohngebiet\r\n(§ 4 BauNVO)")},
                  {"LEGPUTBLK", " "},
                  {"LEGBLOCK", "BAUM"},
                  {"WERT1", 12}}),
            with(row("01102", "Neu ohne Topologie"), {{"LEGPUTBLK", "1"}, {"LEGBLOCK", "FEHLT"}}),
            row("05301", "Einzelbaum", 3, "PUNKT")};
}

class InfoPageTest : public CatalogueWindowTest {
protected:
    void SetUp() override
    {
        CatalogueWindowTest::SetUp();
        for (const char* rel : {"SUP/BAUM.DWG", "SUP/STRAUCH.DWG", "FEHLT.DWG"}) {
            const QString path = dir.path() + QLatin1Char('/') + QLatin1String(rel);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(acadsim::makeDrawing(QLatin1String(rel)));
        }
        m_overrides.set(WDTAOBJVERW::supportPathReader(), [] { return std::optional<QString>(QStringLiteral("C:\\SUP")); });
    }
    void openAt(const char* code)
    {
        open(records());
        ASSERT_TRUE(window->SELECTITEM(QString::fromLatin1(code)));
        window->TABOBJVERW()->SELECTTAB(QStringLiteral("INFO"));
        page = qobject_cast<WDTAOBJVERWINFO*>(window->ATABS().at(10));
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->attached());
    }
    bool on(const char* control) const { return page->control(QString::fromLatin1(control))->isEnabled(); }
    QString field(const QString& name) const { return server->FIELDGET(name).toString(); }
    void tick()
    {
        QTimerEvent t(1);
        QApplication::sendEvent(window, &t);
    }

    WDTAOBJVERWINFO* page = nullptr;
};

} // namespace

TEST_F(InfoPageTest, EditableForEveryRecordButWhenNothingCanBeEdited)
{
    ui::TestResponder ui;
    openAt("01101");
    const struct {
        const char* code;
        bool editable;
        bool statute; // LEGSATZUNG
        bool block;   // SLEBLOCK, PBBLOCK
        bool preview;
    } cases[] = {
        // The preview is switched off only when nothing can be edited, and on again only with the
        // block's box ticked.
        {"01101", true, true, false, false}, // the group the window opened on switched it off
        {"01102", true, false, true, true}, // no topology yet: still editable
        {"05301", true, false, false, true},
        {"02000", true, false, true, true}, // a group that has a topology
        {"01000", false, false, false, false},
        {"OPNTROOT", false, false, false, false},
        {"01101", true, true, false, false}, // the preview stays off after a locked record
    };
    for (const auto& c : cases) {
        window->SELECTITEM(QString::fromLatin1(c.code));
        for (const char* n : {"TXTRECHT", "TXTRECHT2", "RECHT", "RECHT2", "CHKSATZUNG", "CHKBLOCK", "FTWERTE",
                              "FTWERT1", "FTWERT2", "FTWERT3", "WERT1", "WERT2", "WERT3"})
            EXPECT_EQ(on(n), c.editable) << c.code << " " << n;
        EXPECT_EQ(on("LEGSATZUNG"), c.statute) << c.code;
        EXPECT_EQ(on("SLEBLOCK"), c.block) << c.code;
        EXPECT_EQ(on("PBBLOCK"), c.block) << c.code;
        EXPECT_EQ(page->OCXPREVIEW()->isEnabled(), c.preview) << c.code;
        // The description stays hidden for good.
        EXPECT_TRUE(page->control(QStringLiteral("BESCHR"))->isHidden());
        tick();
        EXPECT_EQ(tabImage("INFO"), c.editable ? 2 : 1) << c.code;
    }
}

TEST_F(InfoPageTest, ShowsAndWritesTheLegendFields)
{
    ui::TestResponder ui;
    openAt("01101");
    EXPECT_EQ(page->control<QLineEdit>(QStringLiteral("RECHT"))->text(), QStringLiteral("§ 9 Abs. 1 Nr. 1 BauGB"));
    EXPECT_EQ(page->control<QPlainTextEdit>(QStringLiteral("LEGSATZUNG"))->toPlainText(),
              QStringLiteral("Allgemeines Wohngebiet\n(§ 4 BauNVO)"));
    EXPECT_EQ(page->control<QLineEdit>(QStringLiteral("WERT1"))->text().trimmed(), QStringLiteral("12"));
    EXPECT_TRUE(page->CHKSATZUNG()->isChecked());
    // A blank switch is off; the block name is shown all the same, with its preview.
    EXPECT_FALSE(page->CHKBLOCK()->isChecked());
    EXPECT_EQ(page->SLEBLOCK()->text(), QStringLiteral("BAUM"));
    EXPECT_EQ(page->OCXPREVIEW()->DwgFileName(), QStringLiteral("C:\\SUP\\BAUM.DWG"));
    // The block name cannot be typed: only the chooser sets it.
    EXPECT_TRUE(page->SLEBLOCK()->isReadOnly());

    const struct {
        const char* box;
        const char* field;
        const char* afterFirst;
        const char* afterSecond;
        const char* follower;
    } boxes[] = {
        {"CHKBLOCK", "LEGPUTBLK", "1", "0", "PBBLOCK"},
        {"CHKSATZUNG", "LEGPUTSATZ", "0", "1", "LEGSATZUNG"},
    };
    for (const auto& b : boxes) {
        auto* box = page->control<QCheckBox>(QString::fromLatin1(b.box));
        box->click();
        EXPECT_EQ(field(QString::fromLatin1(b.field)), QString::fromLatin1(b.afterFirst)) << b.box;
        EXPECT_EQ(on(b.follower), box->isChecked()) << b.box;
        box->click();
        EXPECT_EQ(field(QString::fromLatin1(b.field)), QString::fromLatin1(b.afterSecond)) << b.box;
        EXPECT_EQ(on(b.follower), box->isChecked()) << b.box;
    }
    // Unticking the block keeps its name, and the preview is not touched.
    EXPECT_EQ(field(f::LEGBLOCK).trimmed(), QStringLiteral("BAUM"));

    // The bound edits write their fields.
    page->control<QLineEdit>(QStringLiteral("RECHT2"))->setText(QStringLiteral("§ 1 Abs. 5 BauNVO"));
    page->control<QLineEdit>(QStringLiteral("WERT3"))->setText(QStringLiteral("7"));
    EXPECT_EQ(field(f::RECHT2).trimmed(), QStringLiteral("§ 1 Abs. 5 BauNVO"));
    EXPECT_EQ(server->FIELDGET(f::WERT3).toInt(), 7);
}

TEST_F(InfoPageTest, TheLegendBlockComesFromTheChooser)
{
    ui::TestResponder ui;
    openAt("02000");
    ui.expectDialog(QStringLiteral("WDLGDWGCHOICE"), {}, QStringLiteral("PBABBRUCH"));
    page->PBBLOCK();
    EXPECT_EQ(field(f::LEGBLOCK).trimmed(), QStringLiteral("BAUM"));
    ui.expectDialog(QStringLiteral("WDLGDWGCHOICE"), [&ui](QDialog* d) {
        QMetaObject::invokeMethod(d, "OCXDWG2CLICK");
        ui.clickButton(d, QStringLiteral("PBOK"));
    });
    page->control<QAbstractButton>(QStringLiteral("PBBLOCK"))->click();
    EXPECT_EQ(field(f::LEGBLOCK).trimmed(), QStringLiteral("STRAUCH"));
    EXPECT_EQ(page->SLEBLOCK()->text(), QStringLiteral("STRAUCH"));
    EXPECT_EQ(page->OCXPREVIEW()->DwgFileName(), QStringLiteral("C:\\SUP\\STRAUCH.DWG"));

    // A block the support path does not hold shows nothing (not the file of that name at the
    // root of the drive).
    ui.expectMessage(QStringLiteral("Objektverwaltung"), QString(), ui::id::NO);
    window->SELECTITEM(QStringLiteral("01102"));
    EXPECT_EQ(page->SLEBLOCK()->text(), QStringLiteral("FEHLT"));
    EXPECT_EQ(page->OCXPREVIEW()->DwgFileName(), QString());
}
