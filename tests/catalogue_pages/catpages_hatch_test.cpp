// The hatch page and the angle combo box: the pattern files of the support path and their
// patterns, the enabling for the representation codes, the names, styles and colours it writes,
// the preview of a chosen pattern and AutoCAD's hatch generator.
#include "catpages_fixture.h"

#include "autocad/fundde_ole.h"
#include "catalogue_pages/tab_schraff.h"
#include "catalogue_pages/winkelcombo.h"
#include "core/errorsystem.h"
#include "platform/acadsim/acadsim.h"
#include "platform/automation/objecttable.h"
#include "platform/hatch/hatchpreview.h"
#include "platform/hatch/patfile.h"

#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QRadioButton>

using namespace catwin_test;

namespace {

// Position of the hatch page in ATABS, used to fetch it from the window.
constexpr int kHatch = 4;

// Horizontal lines 10 units apart, vertical lines 10 units apart.
const QByteArray kPlanPat = "; Muster der Tests\r\n"
                            "*WAAG, Waagerechte Linien  \r\n"
                            "0, 0,0, 0,10\r\n"
                            "*SENK,\r\n"
                            "90, 0,0, 0,10\r\n"
                            "*OHNEKOMMA\r\n"
                            "0, 0,0, 0,5\r\n"
                            " *EINGERUECKT, eingerückt\r\n"
                            "*LEER,    \r\n"
                            "0, 0,0, 0,3\r\n"
                            "*Ziegel mit Blank , Mauerwerk\r\n"
                            "0, 0,0, 0,6\r\n";

// HPNAME belongs to the black-and-white version and HPNAME_F to the colour one. Together the names
// cover the suffixes ",_N", ",_O" and ",_I", the older ",a" and ",i", a name without a suffix and
// no name at all. "05101" has hatch codes but is a line, so the page must stay locked for it in
// spite of them.
QList<Row> records()
{
    return {row("01000", "Gruppe"),
            with(row("01101", "Schraffur s/w", 1, "HA_FL"), {{"HPNAME", "ANSI31,_N"}, {"HPNAME_F", "NET"}}),
            with(row("01102", "Schraffur Farbe", 1, "FL_HF"), {{"HPNAME", "X,a"}, {"HPNAME_F", "X,a"}}),
            with(row("01103", "Schraffur beide", 1, "HF_HA"), {{"HPNAME", "X,_O"}, {"HPNAME_F", "Y,_I"}}),
            with(row("01104", "versetzt", 1, "PO_PO"), {{"HPNAME", "AR,i"}, {"HPNAME_F", "Z,_N"}}),
            with(row("01105", "ohne Muster", 1, "HA_HA"), {{"HPCOLOR", "  7"}, {"HPANG", "0"}, {"HPSCALE", "1.0"}}),
            row("05101", "Linie", 2, "HA_HA")};
}

// Adds to the pages fixture the open hatch page, the log of the pattern reader and helpers that
// act on the two lists as a user would. A test writes its pattern files and sets supportPath
// first, then opens the page, then chooses a file before it clicks a pattern.
class HatchPageTest : public CataloguePagesTest {
protected:
    void SetUp() override
    {
        CataloguePagesTest::SetUp();
        // The sink captures this fixture and must not outlive it, so its removal is registered
        // before it is set.
        m_overrides.onEnd([] { hatch::setLogSink({}); });
        hatch::setLogSink([this](const QString& line) { logLines << line; });
    }

    // Stores the page as well as returning it, since the other helpers use the member. It is null
    // when the page has another type, hence the ASSERT_TRUE(page) after each call.
    WDTAOBJVERWSCHRAFF* openHatch(const char* code)
    {
        page = openOn<WDTAOBJVERWSCHRAFF>(records(), code, "SCHRAFFUR", kHatch);
        return page;
    }
    QAbstractButton* button(const char* name) const { return on<QAbstractButton>(page, QString::fromLatin1(name)); }
    // The visible texts in list order. The pattern name or folder behind an entry is in its
    // Qt::UserRole data instead.
    QStringList texts(QListWidget* list) const
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // Chooses a file of the file list and a pattern of the pattern list, as the user clicks them.
    void chooseFile(const QString& text)
    {
        QListWidget* files = page->LSTFILES();
        // The exact match respects case, which lets a test choose between "plan.pat" and
        // "PLAN.PAT" in one list.
        const QList<QListWidgetItem*> found = files->findItems(text, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        // Changing the current item is all it takes for the page to read the file; no click signal
        // is needed here.
        files->setCurrentItem(found.first());
    }
    // Searches by the stored name, not by the visible text, which may have the description behind
    // it: "WAAG" is shown as "WAAG (Waagerechte Linien)".
    void clickPattern(const QString& name)
    {
        QListWidget* patterns = page->LSTMUSTER();
        for (int i = 0; i < patterns->count(); ++i)
            if (patterns->item(i)->data(Qt::UserRole).toString() == name) {
                // setCurrentRow does not emit itemClicked, so the signal that a real click would
                // send is emitted by hand afterwards, when the row is already current.
                patterns->setCurrentRow(i);
                Q_EMIT patterns->itemClicked(patterns->item(i));
                return;
            }
        ADD_FAILURE() << "no pattern " << name.toStdString();
    }
    // Gives the name of the checked style button of one version, or an empty string when none is
    // pressed, which the tables write as "".
    QString checkedStyle(bool blackWhite) const
    {
        const QStringList buttons = blackWhite ? QStringList{"RDBIGNORE", "RDBAUSSEN", "RDBNORMAL"}
                                               : QStringList{"RDBIGNORE_F", "RDBAUSSEN_F", "RDBNORMAL_F"};
        for (const QString& name : buttons)
            if (on<QAbstractButton>(page, name)->isChecked())
                return name;
        return QString();
    }

    WDTAOBJVERWSCHRAFF* page = nullptr;
    QStringList logLines;
};

// Rows and columns of a picture that are mostly ink.
struct Lines {
    int rows = 0;
    int columns = 0;
};
Lines inkLines(const QImage& image)
{
    // The comparison yields a bool that is added to the counter as 0 or 1.
    const auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    Lines l;
    for (int y = 0; y < image.height(); ++y) {
        int n = 0;
        for (int x = 0; x < image.width(); ++x)
            n += dark(x, y);
        l.rows += n > image.width() * 9 / 10;
    }
    // Columns need their own pass, as their ink can only be summed from top to bottom.
    for (int x = 0; x < image.width(); ++x) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            n += dark(x, y);
        l.columns += n > image.height() * 9 / 10;
    }
    return l;
}

} // namespace

TEST(AngleComboTest, AnglesInTheirStepBelowAFullTurn)
{
    // The texts are padded with blanks to three characters. A blank sorts before the digits, so "
    // 7" comes before " 14" and the text order can match the numeric one. The number of entries is
    // 360 / step, rounded down: a step of 7 gives 51 entries, the last being 50 * 7 = 350. Zero,
    // negative steps and steps above 360 give the same list as 30.
    const struct {
        int step;
        int count;
        const char* first;
        const char* second;
        const char* last;
    } cases[] = {
        {30, 12, "  0", " 30", "330"}, {15, 24, "  0", " 15", "345"}, {45, 8, "  0", " 45", "315"},
        // Steps the pages never pass still give a list.
        {7, 51, "  0", "  7", "350"},  {0, 12, "  0", " 30", "330"},  {-5, 12, "  0", " 30", "330"},
        {400, 12, "  0", " 30", "330"}, {360, 1, "  0", nullptr, "  0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        catalogue_pages::WINKELCOMBO box;
        box.FILLWINKEL(c.step);
        // Stops here on a wrong count, since the checks below index by it.
        ASSERT_EQ(box.count(), c.count);
        EXPECT_EQ(box.itemText(0), QString::fromLatin1(c.first));
        // A step of 360 leaves a single entry, so there is no second one to compare.
        if (c.second) {
            EXPECT_EQ(box.itemText(1), QString::fromLatin1(c.second));
        }
        EXPECT_EQ(box.itemText(box.count() - 1), QString::fromLatin1(c.last));
        // The data of an entry is the same padded text as the one shown.
        EXPECT_EQ(box.itemData(box.count() - 1).toString(), QString::fromLatin1(c.last));
        // The text order is the numeric order.
        for (int i = 1; i < box.count(); ++i)
            EXPECT_LT(box.itemText(i - 1), box.itemText(i));
    }
}

TEST(AngleComboTest, ANewBoxShowsZeroAndRefillingKeepsTheChoiceAndNoOldItems)
{
    catalogue_pages::WINKELCOMBO box;
    EXPECT_EQ(box.count(), 12);
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.currentText(), QStringLiteral("  0"));
    box.setCurrentIndex(3); // 90
    int changes = 0;
    // Connected after the choice above, so that only signals from refilling are counted.
    QObject::connect(&box, &QComboBox::currentIndexChanged, [&] { ++changes; });
    box.FILLWINKEL(15);
    EXPECT_EQ(box.count(), 24);
    // The choice is kept by its text, not by its index: 90 is entry 3 in steps of 30 and entry 6
    // in steps of 15. Even so the refill must not signal a change, which a listener could take for
    // a user's choice.
    EXPECT_EQ(box.currentText(), QStringLiteral(" 90"));
    EXPECT_EQ(changes, 0);
    // An editable box keeps a typed text that is no item.
    box.setEditable(true);
    box.setEditText(QStringLiteral("12.5"));
    // Without an argument the step is 30, hence the 12 entries again.
    box.FILLWINKEL();
    EXPECT_EQ(box.count(), 12);
    EXPECT_EQ(box.currentText(), QStringLiteral("12.5"));
    EXPECT_EQ(changes, 0);
}

TEST_F(HatchPageTest, PatternFilesOfEverySupportFolderAndThePatternsOfTheChosenOne)
{
    writeFile(QStringLiteral("SUP1/ZZ.PAT"), "*ZZ, letzte\r\n0, 0,0, 0,4\r\n");
    writeFile(QStringLiteral("SUP1/plan.pat"), "*ANDERS, aus SUP1\r\n0, 0,0, 0,4\r\n");
    writeFile(QStringLiteral("SUP2/PLAN.PAT"), kPlanPat);
    writeFile(QStringLiteral("SUP3/A.PAT"), "*A\r\n");
    writeFile(QStringLiteral("SUP3/keine.txt"), "*KEIN, Muster\r\n");
    // A folder written without a drive is one of the current drive; a missing one adds nothing.
    supportPath = QStringLiteral("C:\\SUP1;SUP2;C:\\FEHLT;\\SUP3\\");
    ui::TestResponder ui;
    // The folders have to be in place by now: the file list is already filled when the page has
    // been opened.
    openHatch("01101");
    ASSERT_TRUE(page);

    // Sorted by name without regard to case; a name found in two folders twice, each with its own
    // folder, in the order of the support path.
    QListWidget* files = page->LSTFILES();
    EXPECT_EQ(texts(files), (QStringList{QStringLiteral("A.PAT"), QStringLiteral("plan.pat"), QStringLiteral("PLAN.PAT"),
                                         QStringLiteral("ZZ.PAT")}));
    // "SUP2" and "\SUP3\" both come out as folders of C:, and each folder ends in exactly one
    // backslash, so that folder and file name can simply be joined.
    const QStringList folders{QStringLiteral("C:\\SUP3\\"), QStringLiteral("C:\\SUP1\\"), QStringLiteral("C:\\SUP2\\"),
                              QStringLiteral("C:\\SUP1\\")};
    for (int i = 0; i < files->count(); ++i)
        EXPECT_EQ(files->item(i)->data(Qt::UserRole).toString(), folders.at(i)) << i;

    chooseFile(QStringLiteral("PLAN.PAT"));
    // The path is the folder stored with the entry plus its text, so the same name in another
    // folder leads to another file.
    EXPECT_EQ(page->MUSTERDATEI(), QStringLiteral("C:\\SUP2\\PLAN.PAT"));
    // Headers only from the first character; a header without a comma is skipped and logged; the
    // value of each entry is the name as written.
    EXPECT_EQ(texts(page->LSTMUSTER()), (QStringList{QStringLiteral("LEER"), QStringLiteral("SENK"),
                                                     QStringLiteral("WAAG (Waagerechte Linien)"),
                                                     QStringLiteral("Ziegel mit Blank  (Mauerwerk)")}));
    EXPECT_EQ(page->LSTMUSTER()->item(3)->data(Qt::UserRole).toString(), QStringLiteral("Ziegel mit Blank "));
    EXPECT_TRUE(logLines.filter(QStringLiteral("OHNEKOMMA")).size() == 1) << logLines.join('\n').toStdString();

    chooseFile(QStringLiteral("plan.pat"));
    EXPECT_EQ(texts(page->LSTMUSTER()), QStringList{QStringLiteral("ANDERS (aus SUP1)")});

    // A file gone meanwhile leaves the pattern list empty, with a log line.
    ASSERT_TRUE(QFile::remove(dir.path() + QStringLiteral("/SUP1/ZZ.PAT")));
    // Cleared so that the count below sees only the line logged for the lost file.
    logLines.clear();
    // The entry is still in the list because the folders have not been read again; the file itself
    // is opened only when it is chosen.
    chooseFile(QStringLiteral("ZZ.PAT"));
    EXPECT_EQ(page->LSTMUSTER()->count(), 0);
    EXPECT_EQ(logLines.filter(QStringLiteral("ZZ.PAT")).size(), 1);

    // The button reads the support path afresh; the pattern list stays as it is.
    writeFile(QStringLiteral("SUP4/NEU.PAT"), "*NEU, neu\r\n");
    supportPath += QStringLiteral(";C:\\SUP4");
    page->PBLISTE();
    // Still four entries, but not the same ones: ZZ.PAT has gone and NEU.PAT has come.
    EXPECT_EQ(files->count(), 4);
    EXPECT_TRUE(texts(files).contains(QStringLiteral("NEU.PAT")));
    EXPECT_FALSE(texts(files).contains(QStringLiteral("ZZ.PAT")));
    // The chosen file is remembered over the refill, even though it no longer appears in the list.
    EXPECT_EQ(page->MUSTERDATEI(), QStringLiteral("C:\\SUP1\\ZZ.PAT"));
}

// Two conditions work together. A version can be edited when its code hatches and the record is an
// area; its group of controls is on only if the list serves that version too. "01101" is "HA_FL":
// with the list on version 2 both groups are off, although black and white hatches.
TEST_F(HatchPageTest, OnlyTheVersionsThatHatchAreEditableAndOnlyTheOneTheListServes)
{
    ui::TestResponder ui;
    openHatch("01101");
    ASSERT_TRUE(page);
    const struct {
        const char* code;
        const char* version;
        // sw and farbe tell whether a version may be chosen at all, the other two whether its
        // group of controls is switched on.
        bool sw, farbe, swGroup, colourGroup;
    } cases[] = {
        {"01101", "1", true, false, true, false},   {"01101", "2", true, false, false, false},
        {"01102", "1", false, true, false, false},  {"01102", "2", false, true, false, true},
        {"01103", "1", true, true, true, false},    {"01103", "2", true, true, false, true},
        {"01104", "1", false, false, false, false}, {"05101", "1", false, false, false, false},
        {"01000", "1", false, false, false, false}, {"OPNTROOT", "2", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.version);
        ASSERT_TRUE(window->SELECTITEM(QString::fromLatin1(c.code)));
        // The version is set before the tick because the tick does the enabling, from the record
        // and the version together.
        page->setRBGMUSTER(QString::fromLatin1(c.version));
        tick();
        const bool any = c.sw || c.farbe;
        EXPECT_EQ(enabledOn(page, QStringLiteral("RDBSW")), c.sw);
        EXPECT_EQ(enabledOn(page, QStringLiteral("RDBFARBE")), c.farbe);
        // groupState gives nullopt for a half-switched group, which equals neither expected value,
        // so a single control out of step fails the case.
        EXPECT_EQ(groupState(page, WDTAOBJVERWSCHRAFF::blackWhiteGroup()), std::optional<bool>(c.swGroup));
        EXPECT_EQ(groupState(page, WDTAOBJVERWSCHRAFF::colourGroup()), std::optional<bool>(c.colourGroup));
        // These controls serve both versions, so one version that hatches is enough to switch them
        // on.
        for (const char* always : {"LSTFILES", "LSTMUSTER", "FTSCHRAFFMUSTER", "PBLISTE", "PBOPGEN", "OLEHATCHSW",
                                   "OLEHATCH_F", "RBGMUSTER"})
            EXPECT_EQ(enabledOn(page, QString::fromLatin1(always)), any) << always;
        EXPECT_EQ(tabImage("SCHRAFFUR"), any ? 2 : 1);
        // The check never changes the version the list serves.
        EXPECT_EQ(page->RBGMUSTER().toString(), QString::fromLatin1(c.version));
    }
    // Neither moving through the records nor switching the version counts as an edit.
    EXPECT_FALSE(window->changed());
}

TEST_F(HatchPageTest, OpeningTheWindowWritesNothingIntoARecordWithoutAStyle)
{
    ui::TestResponder ui;
    QList<Row> rows = records();
    // Put in front so that the window opens on this record by itself. The state to check is the
    // one before a test has selected anything, so openHatch() is no use here.
    rows.prepend(with(row("00101", "ohne Stil", 1, "HA_HA"), {{"HPNAME", "ANSI31"}}));
    open(rows);
    page = qobject_cast<WDTAOBJVERWSCHRAFF*>(window->ATABS().at(kHatch));
    ASSERT_TRUE(page);
    ASSERT_EQ(currentCode(), QStringLiteral("00101"));
    // The page shows the style the name stands for, without giving the record a suffix.
    EXPECT_TRUE(button("RDBAUSSEN")->isChecked());
    EXPECT_EQ(trimmedField(f::HPNAME), QStringLiteral("ANSI31"));
    EXPECT_FALSE(server->CHANGED());
    // Showing the tab and the tick after it are further chances for the page to write by mistake,
    // so the record is checked again behind them.
    window->TABOBJVERW()->SELECTTAB(QStringLiteral("SCHRAFFUR"));
    tick();
    EXPECT_FALSE(enabled("PBSAVE"));
    EXPECT_EQ(trimmedField(f::HPNAME), QStringLiteral("ANSI31"));
    // A user action gives the name its suffix.
    button("RDBNORMAL")->click();
    EXPECT_EQ(trimmedField(f::HPNAME), QStringLiteral("ANSI31,_N"));
    tick();
    EXPECT_TRUE(enabled("PBSAVE"));
}

// Each record shows the pressed styles of its two names, "" meaning none. A name without a suffix
// presses nothing in colour, as "NET" shows, whereas in black and white it stands for RDBAUSSEN.
// No name at all presses nothing in either version.
TEST_F(HatchPageTest, AReloadShowsTheStylesOfBothNames)
{
    ui::TestResponder ui;
    openHatch("01101");
    ASSERT_TRUE(page);
    const struct {
        const char* code;
        const char* sw;
        const char* colour;
    } cases[] = {
        {"01101", "RDBNORMAL", ""},          // "ANSI31,_N" / "NET"
        {"01102", "RDBAUSSEN", ""},          // the older ",a" counts in black and white only
        {"01103", "RDBAUSSEN", "RDBIGNORE_F"},
        {"01104", "RDBIGNORE", "RDBNORMAL_F"}, // ",i"
        {"01105", "", ""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(window->SELECTITEM(QString::fromLatin1(c.code)));
        EXPECT_EQ(checkedStyle(true), QString::fromLatin1(c.sw)) << c.code;
        EXPECT_EQ(checkedStyle(false), QString::fromLatin1(c.colour)) << c.code;
    }
    // The last record of the table has no name, so nothing of the names before it may be left in
    // the field.
    EXPECT_EQ(on<QLineEdit>(page, f::HPNAME)->text(), QString());
    EXPECT_FALSE(window->changed());
    // Reading a suffix, the older forms included, must not rewrite it.
    EXPECT_FALSE(server->CHANGED());
}

// The steps build on each other within one record, so each expected pair also proves that the
// version not served was left alone.
TEST_F(HatchPageTest, PatternsAndStylesGiveTheNamesTheirSuffix)
{
    writeFile(QStringLiteral("SUP/PLAN.PAT"), kPlanPat);
    supportPath = QStringLiteral("C:\\SUP");
    ui::TestResponder ui;
    openHatch("01105"); // both versions hatch, no names
    ASSERT_TRUE(page);
    chooseFile(QStringLiteral("PLAN.PAT"));
    const struct {
        const char* version; // the list's version before the step
        const char* pattern; // a pattern clicked, or
        const char* style;   // a style button clicked
        const char* hpname;
        // A new pattern is written with the blank at its end, "Ziegel mit Blank ,_O". A style
        // click rebuilds the name from the stored one and drops the blank before the comma, giving
        // "Ziegel mit Blank,_N".
        const char* hpnameF;
    } steps[] = {
        {"1", "WAAG", nullptr, "WAAG", ""},             // no style pressed: the bare name
        {"1", nullptr, "RDBNORMAL", "WAAG,_N", ""},
        {"1", nullptr, "RDBIGNORE", "WAAG,_I", ""},
        {"1", "SENK", nullptr, "SENK,_I", ""},           // the pressed style follows the pattern
        {"2", nullptr, "RDBAUSSEN_F", "SENK,_I", ",_O"}, // an empty name becomes the suffix alone
        {"2", "Ziegel mit Blank ", nullptr, "SENK,_I", "Ziegel mit Blank ,_O"},
        {"2", nullptr, "RDBNORMAL_F", "SENK,_I", "Ziegel mit Blank,_N"},
        {"", "WAAG", nullptr, "SENK,_I", "Ziegel mit Blank,_N"}, // no version: nothing
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.pattern ? s.pattern : s.style);
        page->setRBGMUSTER(QString::fromLatin1(s.version));
        // Switches on the style buttons of the version just set. Qt ignores click() on a disabled
        // button, so without the tick a step could pass by without effect.
        tick();
        if (s.pattern)
            clickPattern(QString::fromLatin1(s.pattern));
        else
            button(s.style)->click();
        EXPECT_EQ(trimmedField(f::HPNAME), QString::fromLatin1(s.hpname));
        EXPECT_EQ(trimmedField(f::HPNAME_F), QString::fromLatin1(s.hpnameF));
        // The edit field for black and white has to follow the record at every step, those for the
        // colour version included.
        EXPECT_EQ(on<QLineEdit>(page, f::HPNAME)->text(), QString::fromLatin1(s.hpname));
    }
}

TEST_F(HatchPageTest, AnglesAndColoursAreWrittenInTheirForms)
{
    ui::TestResponder ui;
    openHatch("01105");
    ASSERT_TRUE(page);
    // With the previews the angles come in steps of 15; the record's angle stays shown.
    auto* angle = on<QComboBox>(page, f::HPANG);
    // 360 / 15 = 24 entries, against 12 for the box's own step of 30.
    EXPECT_EQ(angle->count(), 24);
    // The record holds "0" and the box "  0"; the page has to match the two despite the padding.
    EXPECT_EQ(angle->currentText().trimmed(), QStringLiteral("0"));
    // The text must have its leading blank, or findText finds no entry and returns -1.
    angle->setCurrentIndex(angle->findText(QStringLiteral(" 45")));
    // Read untrimmed, because the leading blank is part of the stored form. left(3) leaves out
    // whatever may follow.
    EXPECT_EQ(field(f::HPANG).left(3), QStringLiteral(" 45"));

    // OK stores the number right-aligned to three characters, so "7" becomes "  7", while the edit
    // field shows it without blanks. A cancel stores no aligned form: "12" stays two characters
    // long.
    const struct {
        bool blackWhite;
        const char* typed;
        int answer; // the chooser's button: OK or cancel
        const char* stored;
        const char* shown;
    } cases[] = {
        {true, "7", ui::id::OK, "  7", "7"},
        {true, "256", ui::id::OK, "256", "256"},      // by layer is allowed
        {true, "12", ui::id::CANCEL, "12", "12"},      // a cancel keeps what was typed
        {false, "1", ui::id::OK, "  1", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // This local hides the member function of the same name, so the check below has to call
        // this->field().
        const QString field = c.blackWhite ? f::HPCOLOR : f::HPCOLOR_F;
        auto* edit = on<QLineEdit>(page, field);
        edit->setText(QString::fromLatin1(c.typed));
        // The chooser runs inside PBCOLOR, so its answer must be waiting before the call. That
        // also keeps the references to ui and c valid for as long as they are used.
        ui.expectDialog(QStringLiteral("AutoCAD-Farbauswahl"), [&ui, &c](QDialog* d) {
            ui.clickButton(d, c.answer == ui::id::OK ? QStringLiteral("PBOK") : QStringLiteral("PBCANCEL"));
        });
        if (c.blackWhite)
            page->PBCOLOR();
        else
            page->PBCOLOR_F();
        EXPECT_EQ(this->field(field).left(3), QString::fromLatin1(c.stored));
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown));
    }
    // Text that is no number starts the chooser at 0.
    on<QLineEdit>(page, f::HPCOLOR)->setText(QStringLiteral("rot"));
    ui.expectDialog(QStringLiteral("AutoCAD-Farbauswahl"), [&ui](QDialog* d) { ui.clickButton(d, QStringLiteral("PBOK")); });
    page->PBCOLOR();
    // OK accepts the starting colour unchanged, so the unreadable text is replaced by 0 in its
    // aligned form.
    EXPECT_EQ(field(f::HPCOLOR).left(3), QStringLiteral("  0"));
}

TEST_F(HatchPageTest, ThePreviewDrawsTheChosenPatternAtThePagesAngleAndScale)
{
    writeFile(QStringLiteral("SUP/PLAN.PAT"), kPlanPat);
    supportPath = QStringLiteral("C:\\SUP");
    ui::TestResponder ui;
    openHatch("01105");
    ASSERT_TRUE(page);
    hatch::HatchPreview* preview = page->previewOf(QStringLiteral("SW"));
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->Metric());
    // The record has no pattern name, so the preview starts out empty.
    EXPECT_EQ(preview->shownPattern(), nullptr);

    chooseFile(QStringLiteral("PLAN.PAT"));
    clickPattern(QStringLiteral("WAAG"));
    // The preview names its pattern by the full path of the file with the pattern name in brackets
    // behind it.
    EXPECT_EQ(preview->Pattern(), QStringLiteral("C:\\SUP\\PLAN.PAT(WAAG)"));
    ASSERT_TRUE(preview->shownPattern());
    // Horizontal lines ten pixels apart: ten rows of ink, no column.
    const struct {
        const char* angle;
        const char* scale;
        int rows, columns;
    } cases[] = {{"  0", "1.0", 10, 0}, {" 90", "1.0", 0, 10}, {" 90", "2", 0, 5}, {"  0", "0,5", 20, 0}};
    auto* angle = on<QComboBox>(page, f::HPANG);
    auto* scale = on<QLineEdit>(page, f::HPSCALE);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.angle) + " " + c.scale);
        const int index = angle->findText(QString::fromLatin1(c.angle));
        angle->setCurrentIndex(index);
        // Qt emits activated and textEdited only for a user's action, not for the setters, so both
        // signals are sent by hand to act out a user.
        Q_EMIT angle->activated(index);
        scale->setText(QString::fromLatin1(c.scale));
        Q_EMIT scale->textEdited(scale->text());
        // Drawn into an image of fixed size with the preview's own options, so the count does not
        // depend on the size of the widget on screen.
        const Lines lines =
            inkLines(hatch::renderPatternImage(preview->shownPattern(), QSize(100, 100), preview->renderOptions()));
        // One line of tolerance, as a line right at the edge may fall inside or outside the
        // picture.
        EXPECT_NEAR(lines.rows, c.rows, 1);
        EXPECT_NEAR(lines.columns, c.columns, 1);
    }
    // The colour preview keeps its own pattern; the pattern list stays with its file.
    EXPECT_EQ(page->previewOf(QStringLiteral("F"))->Pattern(), QString());
    const int patterns = page->LSTMUSTER()->count();
    moveTo(ui, "01101");
    EXPECT_EQ(page->LSTMUSTER()->count(), patterns);
}

TEST_F(HatchPageTest, EachRecordShowsItsOwnPatternsInThePreviewsAndTheList)
{
    writeFile(QStringLiteral("SUP/PLAN.PAT"), kPlanPat);
    writeFile(QStringLiteral("SUP/MEHR.PAT"), "*KREUZ, gekreuzt\r\n0, 0,0, 0,4\r\n90, 0,0, 0,4\r\n");
    supportPath = QStringLiteral("C:\\SUP");
    ui::TestResponder ui;
    // "KREUZ" lies in MEHR.PAT while PLAN.PAT is the file chosen below. A preview therefore has to
    // search all files of the list, whereas the pattern list can mark only what the chosen file
    // holds.
    page = openOn<WDTAOBJVERWSCHRAFF>(
        {with(row("01101", "beide im Katalog", 1, "HA_HF"), {{"HPNAME", "WAAG,_N"}, {"HPNAME_F", "KREUZ,_O"}}),
         row("01102", "ohne Muster", 1, "HA_HA"),
         with(row("01103", "unbekanntes Muster", 1, "HA_HA"), {{"HPNAME", "ANSI31,_N"}, {"HPNAME_F", "SENK,_I"}}),
         row("03500", "Baugrenze", 2, "MARKI")},
        "01101", "SCHRAFFUR", kHatch);
    ASSERT_TRUE(page);
    chooseFile(QStringLiteral("PLAN.PAT"));
    // An item can be current without being selected, so both are asked before a pattern counts as
    // marked.
    const auto marked = [this] {
        const QListWidgetItem* item = page->LSTMUSTER()->currentItem();
        const bool selected = item && item->isSelected();
        return selected ? item->data(Qt::UserRole).toString() : QString();
    };
    // "01101" comes a second time after a record without patterns, to show that its previews and
    // its mark come back. "ANSI31" is in neither file, so that preview and the mark stay empty
    // rather than keep the pattern of the record before.
    const struct {
        const char* code;
        const char* sw; // the pattern each preview shows ("" none)
        const char* colour;
        const char* listed; // the pattern the list marks for the black-and-white version
    } steps[] = {
        {"01101", "C:\\SUP\\PLAN.PAT(WAAG)", "C:\\SUP\\MEHR.PAT(KREUZ)", "WAAG"},
        {"01102", "", "", ""},
        {"01101", "C:\\SUP\\PLAN.PAT(WAAG)", "C:\\SUP\\MEHR.PAT(KREUZ)", "WAAG"},
        {"01103", "", "C:\\SUP\\PLAN.PAT(SENK)", ""},
        {"03500", "", "", ""},
    };
    for (const auto& st : steps) {
        moveTo(ui, st.code);
        // A preview without a pattern name counts as empty, whatever Pattern() returns.
        EXPECT_EQ(page->previewOf(QStringLiteral("SW"))->PatternName().isEmpty() ? QString()
                                                                                 : page->previewOf(QStringLiteral("SW"))->Pattern(),
                  QString::fromLatin1(st.sw))
            << st.code;
        EXPECT_EQ(page->previewOf(QStringLiteral("F"))->PatternName().isEmpty() ? QString()
                                                                                : page->previewOf(QStringLiteral("F"))->Pattern(),
                  QString::fromLatin1(st.colour))
            << st.code;
        EXPECT_EQ(marked(), QString::fromLatin1(st.listed)) << st.code;
    }
    // The colour version's pattern is marked once that version is edited.
    moveTo(ui, "01103");
    // The list now serves the colour version, and "SENK" can be marked because PLAN.PAT is still
    // the chosen file.
    button("RDBFARBE")->click();
    EXPECT_EQ(marked(), QStringLiteral("SENK"));
}

TEST_F(HatchPageTest, WithoutThePreviewControlThePageWorksWithAnglesOfThirty)
{
    // Has to be set before the window opens, because the page decides on its previews while it is
    // being built. The setting is global, so it is put back at the end for the tests that follow.
    hatch::setHatchPatternControlAvailable(false);
    m_overrides.onEnd([] { hatch::setHatchPatternControlAvailable(true); });
    ui::TestResponder ui;
    openHatch("01105");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->previewOf(QStringLiteral("SW")), nullptr);
    EXPECT_EQ(page->previewOf(QStringLiteral("F")), nullptr);
    // Without previews the boxes keep steps of 30, hence 12 entries instead of 24.
    EXPECT_EQ(on<QComboBox>(page, f::HPANG)->count(), 12);
    EXPECT_EQ(on<QComboBox>(page, f::HPANG_F)->count(), 12);
    tick();
    EXPECT_TRUE(enabledOn(page, f::HPANG));
}

TEST_F(HatchPageTest, TheHatchGeneratorStartsInAutoCAD)
{
    ui::TestResponder ui;
    openHatch("01105");
    ASSERT_TRUE(page);
    // No AutoCAD attached: nothing is sent, nothing is said.
    page->PBOPGEN();

    std::shared_ptr<acadsim::AcadSim> sim = acadsim::AcadSim::create();
    // The connection, the bridge settings and the object table are global. Their reset is
    // registered before the first of them is touched, so it also runs when a check fails on the
    // way.
    m_overrides.onEnd([] {
        autocad::resetConnectionState();
        autocad::resetBridgeSettings();
        acadsim::resetInProcess();
        automation::resetObjectTable();
    });
    sim->registerRunning();
    // Attaches the simulated AutoCAD as the running one, which is what the first call of PBOPGEN
    // lacked.
    autocad::OACAD = sim->application();
    autocad::CACADVERSION = QStringLiteral("15.0");
    // Limits how long calls to a busy AutoCAD are repeated, so that a failure cannot hold up the
    // test for long.
    autocad::bridgeSettings().retryLimit = std::chrono::milliseconds(2000);
    page->PBOPGEN();
    EXPECT_TRUE(sim->isVisible());
    // The blank at the end matters: on AutoCAD's command line it works like the Enter key and
    // starts the command.
    EXPECT_EQ(sim->sentTexts(), QStringList{QStringLiteral("opgen ")});
    EXPECT_FALSE(window->changed());

    // An error on the way ends the start with the page's warning.
    m_overrides.set(autocad::acadWindowHooks(),
                    autocad::AcadWindowHooks{[](const QString&, const automation::DispatchPtr&) -> quintptr { return 1; },
                                             [](quintptr, const automation::DispatchPtr&) {
                                                 // The first hook hands out a window handle, so the
                                                 // start gets as far as this second one, which raises
                                                 // the error in the middle of it.
                                                 core::ErrorObject e;
                                                 e.subSystem = core::kSubsystemAutoCAD;
                                                 e.description = QStringLiteral("Fenster antwortet nicht");
                                                 core::raiseError(e);
                                             }});
    // The description of the error raised above appears in brackets within the page's own text.
    ui.expectMessage(QStringLiteral("Schraffurgeneratorvorschau"),
                     QStringLiteral("Beim Start des Schraffurgenerators ist ein Fehler aufgetreten.\r\n(Fenster antwortet "
                                    "nicht)\r\nBitte überprüfen Sie, ob AutoCAD Map\r\nnoch eine Eingabe erwartet und "
                                    "\r\nstarten Sie dann den Schraffurgenerator erneut!"));
    page->PBOPGEN();
    // Still the one text from the successful start: the error came before anything was sent a
    // second time.
    EXPECT_EQ(sim->sentTexts().size(), 1);
}
