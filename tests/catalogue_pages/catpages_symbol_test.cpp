// The symbol page: which controls a record offers, what each control writes, the angle list and
// the block's preview.
#include "catwin_fixture.h"

#include "catalogue_pages/tab_symbol.h"
#include "catalogue_pages/wdlgdwgchoice.h"
#include "platform/acadsim/dwgfile.h"
#include "platform/preview/drawingpreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimerEvent>

using namespace catwin_test;
namespace f = orbi::catalogue::field;

namespace {

Row with(Row r, std::initializer_list<std::pair<const char*, const char*>> fields)
{
    for (const auto& [field, value] : fields)
        r.append({QString::fromLatin1(field), QString::fromUtf8(value)});
    return r;
}

QList<Row> records()
{
    return {with(row("01000", "Gruppe"), {{"SYMB", "GRUPPE"}}),
            with(row("01100", "Untergruppe"), {{"MITSYMB", "1"}}),
            with(row("01101", "Wohngebiet mit Symbol", 1, "HA_FL"),
                 {{"MITSYMB", "1"}, {"SYMB", "BAUM"}, {"S_WIN", "45"}, {"MITDLG", "0"}, {"MITTBOX", "1"},
                  {"M_SCAL", "0"}, {"S_X_FACT", "2"}, {"S_Y_FACT", "3"}}),
            with(row("01102", "Wohngebiet ohne Symbol", 1, "HA_FL"), {{"MITSYMB", "0"}, {"SYMB", "BAUM"}}),
            with(row("03104", "Baugrenze", 2, "MARKI"), {{"SYMB", "BAUM"}}),
            with(row("05301", "Einzelbaum", 3, "PUNKT"),
                 {{"SYMB", "FEHLT"}, {"S_WIN", " PAUSE "}, {"MITDLG", "1"}, {"M_SCAL", "1"}})};
}

// Typing as a person does: each character a key press.
void type(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

class SymbolPageTest : public CatalogueWindowTest {
protected:
    void SetUp() override
    {
        CatalogueWindowTest::SetUp();
        QDir().mkpath(dir.path() + QStringLiteral("/SUP"));
        QFile f(dir.path() + QStringLiteral("/SUP/BAUM.DWG"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(acadsim::makeDrawing(QStringLiteral("BAUM")));
        f.close();
        QFile g(dir.path() + QStringLiteral("/SUP/NORDPFEIL.DWG"));
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(acadsim::makeDrawing(QStringLiteral("NORDPFEIL")));
        g.close();
        // A drawing of the name at the root of the drive, which is no block of the support path.
        QFile r(dir.path() + QStringLiteral("/FEHLT.DWG"));
        ASSERT_TRUE(r.open(QIODevice::WriteOnly));
        r.write(acadsim::makeDrawing(QStringLiteral("FEHLT")));
        m_overrides.set(WDTAOBJVERW::supportPathReader(),
                        [] { return std::optional<QString>(QStringLiteral("C:\\LEER;C:\\SUP")); });
    }
    void openAt(const char* code)
    {
        open(records());
        ASSERT_TRUE(window->SELECTITEM(QString::fromLatin1(code)));
        window->TABOBJVERW()->SELECTTAB(QStringLiteral("SBL"));
        page = qobject_cast<WDTAOBJVERWSYMBOLE*>(window->ATABS().at(3));
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->attached());
    }
    void leaveFor(ui::TestResponder& ui, const char* code, bool changed = true)
    {
        if (changed)
            ui.expectMessage(QStringLiteral("Objektverwaltung"), QStringLiteral("Soll ich die geänderten Daten speichern?"),
                             ui::id::NO);
        window->SELECTITEM(QString::fromLatin1(code));
    }
    bool on(const char* control) const
    {
        const QWidget* w = page->findChild<QWidget*>(QString::fromLatin1(control));
        return w && w->isEnabled();
    }
    QString field(const QString& name) const { return server->FIELDGET(name).toString(); }
    void tick()
    {
        QTimerEvent t(1);
        QApplication::sendEvent(window, &t);
    }

    WDTAOBJVERWSYMBOLE* page = nullptr;
};

} // namespace

TEST_F(SymbolPageTest, OffersItsControlsForPointsAndAreasWithASymbol)
{
    ui::TestResponder ui;
    openAt("01101");
    // enabled: name row, options, angle, scale
    const struct {
        const char* code;
        bool name, options, angle, factors;
    } cases[] = {
        {"01101", true, true, true, true},     // area with symbol
        {"05301", true, false, false, false},  // point: no options; angle on screen; scaled
        {"01102", false, false, false, false}, // area without symbol
        {"03104", false, false, false, false}, // linear
        {"01100", false, false, false, false}, // no topology, even with the marker
        {"01000", false, false, false, false}, // group
        {"OPNTROOT", false, false, false, false},
    };
    for (const auto& c : cases) {
        window->SELECTITEM(QString::fromLatin1(c.code));
        for (const char* n : {"TXTSYMBOL", "SLESYMB", "PBSUCHEDWG", "OCXPREVIEW", "GBWINKEL", "CHKGUMMI",
                              "GRBSKALIERUNG", "CHKMASSSTAB"})
            EXPECT_EQ(on(n), c.name) << c.code << " " << n;
        for (const char* n : {"GBOPTION", "CHKEINFUEGEN", "CHKTEXT"})
            EXPECT_EQ(on(n), c.options) << c.code << " " << n;
        for (const char* n : {"TXTWINKEL", "CMBWINKEL"})
            EXPECT_EQ(on(n), c.angle) << c.code << " " << n;
        for (const char* n : {"TXT1", "TXTY", "S_X_FACT", "S_Y_FACT"})
            EXPECT_EQ(on(n), c.factors) << c.code << " " << n;
        EXPECT_FALSE(on("CHKSYMBOL"));
        EXPECT_FALSE(on("FTBILD"));
        tick();
        EXPECT_EQ(tabImage("SBL"), c.name ? 2 : 1) << c.code;
    }

    // The topology page's "Symbol zusätzlich einfügen" switches the page at once.
    window->SELECTITEM(QStringLiteral("01102"));
    window->TABOBJVERW()->SELECTTAB(QStringLiteral("ART"));
    window->ATABS().at(0)->control<QCheckBox>(QStringLiteral("CHKSYMB"))->click();
    EXPECT_TRUE(on("SLESYMB"));
    window->ATABS().at(0)->control<QCheckBox>(QStringLiteral("CHKSYMB"))->click();
    EXPECT_FALSE(on("SLESYMB"));
}

TEST_F(SymbolPageTest, ShowsTheRecord)
{
    ui::TestResponder ui;
    openAt("01101");
    EXPECT_EQ(page->SLESYMB()->text(), QStringLiteral("BAUM"));
    EXPECT_TRUE(page->CHKSYMBOL()->isChecked());
    EXPECT_TRUE(page->CHKEINFUEGEN()->isChecked()); // MITDLG "0"
    EXPECT_TRUE(page->CHKTEXT()->isChecked());
    EXPECT_FALSE(page->CHKMASSSTAB()->isChecked());
    EXPECT_FALSE(page->CHKGUMMI()->isChecked());
    EXPECT_EQ(page->CMBWINKEL()->currentText(), QStringLiteral("45"));
    EXPECT_EQ(page->control<QLineEdit>(QStringLiteral("S_X_FACT"))->text(), QStringLiteral("2"));
    // The block is found in the second support directory and shown.
    EXPECT_EQ(page->lookedUpFile(), QStringLiteral("C:\\SUP\\BAUM.DWG"));
    EXPECT_EQ(page->OCXPREVIEW()->DwgFileName(), QStringLiteral("C:\\SUP\\BAUM.DWG"));
    EXPECT_EQ(page->OCXPREVIEW()->result().status, preview::PreviewResult::Status::Image);
    // The angle list in steps of 15 degrees, right-aligned.
    ASSERT_EQ(page->CMBWINKEL()->count(), 24);
    EXPECT_EQ(page->CMBWINKEL()->itemText(0), QStringLiteral("  0"));
    EXPECT_EQ(page->CMBWINKEL()->itemText(1), QStringLiteral(" 15"));
    EXPECT_EQ(page->CMBWINKEL()->itemText(23), QStringLiteral("345"));
    EXPECT_EQ(ANGLELIST(30).size(), 12);

    // "pause" in any case with blanks around it is an angle given on screen; a block that only
    // lies at the root of the drive shows nothing.
    window->SELECTITEM(QStringLiteral("05301"));
    EXPECT_TRUE(page->CHKGUMMI()->isChecked());
    EXPECT_EQ(page->CMBWINKEL()->currentText(), QString());
    EXPECT_FALSE(page->CHKEINFUEGEN()->isChecked());
    EXPECT_TRUE(page->CHKMASSSTAB()->isChecked());
    EXPECT_EQ(page->lookedUpFile(), QString());
    EXPECT_EQ(page->OCXPREVIEW()->DwgFileName(), QString());
}

TEST_F(SymbolPageTest, EachControlWritesItsField)
{
    ui::TestResponder ui;
    openAt("01101");
    const struct {
        const char* box;
        const char* field;
        const char* afterFirst;
        const char* afterSecond;
    } boxes[] = {
        {"CHKEINFUEGEN", "MITDLG", "1", "0"}, // checked = inserted without asking = "0"
        {"CHKTEXT", "MITTBOX", "0", "1"},
        {"CHKMASSSTAB", "M_SCAL", "1", "0"},
        {"CHKGUMMI", "S_WIN", "pause", "0"},
    };
    for (const auto& b : boxes) {
        auto* box = page->control<QCheckBox>(QString::fromLatin1(b.box));
        box->click();
        EXPECT_EQ(field(QString::fromLatin1(b.field)).trimmed(), QString::fromLatin1(b.afterFirst)) << b.box;
        box->click();
        EXPECT_EQ(field(QString::fromLatin1(b.field)).trimmed(), QString::fromLatin1(b.afterSecond)) << b.box;
    }
    // Unchecking "am Bildschirm bestimmen" shows "0", not the angle shown before.
    EXPECT_EQ(page->CMBWINKEL()->currentText(), QStringLiteral("0"));
    EXPECT_TRUE(on("CMBWINKEL"));
    page->CHKGUMMI()->click();
    EXPECT_FALSE(on("CMBWINKEL"));
    EXPECT_FALSE(on("TXTWINKEL"));
    EXPECT_EQ(page->CMBWINKEL()->currentText(), QString());
    page->CHKGUMMI()->click();

    // Scaling with the drawing scale keeps the factors but puts them out of reach.
    page->CHKMASSSTAB()->click();
    EXPECT_FALSE(on("S_X_FACT"));
    EXPECT_EQ(field(f::S_X_FACT).trimmed(), QStringLiteral("2"));
    page->CHKMASSSTAB()->click();

    // An angle from the list and a typed one, each trimmed.
    page->CMBWINKEL()->setCurrentIndex(2);
    Q_EMIT page->CMBWINKEL()->activated(2);
    EXPECT_EQ(field(f::S_WIN).trimmed(), QStringLiteral("30"));
    page->CMBWINKEL()->lineEdit()->clear();
    type(page->CMBWINKEL()->lineEdit(), QStringLiteral(" 7.5"));
    EXPECT_EQ(field(f::S_WIN).trimmed(), QStringLiteral("7.5"));

    // A typed block name is written at each keystroke, trimmed; the preview waits.
    page->SLESYMB()->clear();
    type(page->SLESYMB(), QStringLiteral("Nordpfeil "));
    EXPECT_EQ(field(f::SYMB).trimmed(), QStringLiteral("Nordpfeil"));
    EXPECT_EQ(page->OCXPREVIEW()->DwgFileName(), QStringLiteral("C:\\SUP\\BAUM.DWG"));
}

TEST_F(SymbolPageTest, TheBlockChooserSetsTheBlock)
{
    ui::TestResponder ui;
    openAt("01101");
    // Cancelled: nothing changes.
    ui.expectDialog(QStringLiteral("WDLGDWGCHOICE"), {}, QStringLiteral("PBABBRUCH"));
    page->PBSUCHEDWG();
    EXPECT_EQ(field(f::SYMB).trimmed(), QStringLiteral("BAUM"));
    EXPECT_FALSE(server->CHANGED());
    // The chooser lists the support directories: BAUM, NORDPFEIL.
    ui.expectDialog(QStringLiteral("WDLGDWGCHOICE"), [&ui](QDialog* d) {
        QMetaObject::invokeMethod(d, "OCXDWG2CLICK");
        ui.clickButton(d, QStringLiteral("PBOK"));
    });
    page->control<QAbstractButton>(QStringLiteral("PBSUCHEDWG"))->click();
    EXPECT_EQ(field(f::SYMB).trimmed(), QStringLiteral("NORDPFEIL"));
    EXPECT_EQ(page->SLESYMB()->text(), QStringLiteral("NORDPFEIL"));
    EXPECT_EQ(page->OCXPREVIEW()->DwgFileName(), QStringLiteral("C:\\SUP\\NORDPFEIL.DWG"));
    leaveFor(ui, "01102");
}
