// The block chooser: its list over several directories, the grid of previews and its paging,
// the chosen block name, and the look-up of a block along the support path.
#include "catwin_fixture.h"

#include "catalogue_pages/wdlgdwgchoice.h"
#include "core/funApp.h"
#include "platform/acadsim/dwgfile.h"
#include "platform/preview/drawingpreview.h"
#include "platform/ui/listview.h"

#include "../platform/preview/largepicture.h"

#include <QElapsedTimer>

#include <QGroupBox>
#include <QScrollBar>
#include <QTreeWidgetItem>

using namespace catwin_test;

namespace {

class BlockChooserTest : public CatalogueWindowTest {
protected:
    // Drawings below the drive C: of the test ("D1/b.dwg").
    void drawing(const QString& rel)
    {
        const QString path = dir.path() + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(acadsim::makeDrawing(rel));
    }
    static QStringList names(const WDLGDWGCHOICE& d)
    {
        QStringList out;
        for (const DWGENTRY& e : d.entries())
            out << e.fileName;
        return out;
    }
    static QStringList shown(const WDLGDWGCHOICE& d)
    {
        QStringList out;
        for (int n = 1; n <= kDwgGridSize; ++n)
            out << d.thumbnail(n)->DwgFileName();
        return out;
    }
    static int visibleFrame(const WDLGDWGCHOICE& d)
    {
        int found = 0;
        for (int n = 1; n <= kDwgGridSize; ++n)
            if (!d.frame(n)->isHidden())
                found = found ? -1 : n;
        return found;
    }
};

} // namespace

TEST_F(BlockChooserTest, ListsTheDrawingsOfAllDirectoriesByName)
{
    ui::TestResponder ui;
    drawing(QStringLiteral("D1/b.dwg"));
    drawing(QStringLiteral("D2/A.DWG"));
    drawing(QStringLiteral("D2/notiz.txt"));
    drawing(QStringLiteral("D3/c.Dwg"));
    drawing(QStringLiteral("D3/B.DWG"));
    // D1 named a second time, in another spelling, is one folder: its drawing is listed once.
    const QStringList dirs{QStringLiteral("C:\\D1"), QStringLiteral("C:\\D2\\"), QStringLiteral("C:\\D3"),
                           QStringLiteral("C:\\FEHLT"), QStringLiteral("c:\\d1\\")};
    WDLGDWGCHOICE d(nullptr, dirs);
    // Sorted by the upper-cased name; equal names keep the order of the directories.
    EXPECT_EQ(names(d), (QStringList{QStringLiteral("A.DWG"), QStringLiteral("b.dwg"), QStringLiteral("B.DWG"),
                                     QStringLiteral("c.Dwg")}));
    ASSERT_EQ(d.listView()->rowCount(), 4);
    EXPECT_EQ(d.listView()->rowTexts(0).mid(0, 3),
              (QStringList{QStringLiteral("A.DWG"), QStringLiteral("C:\\D2\\"), QStringLiteral("1")}));
    EXPECT_EQ(d.listView()->rowTexts(2).value(1), QStringLiteral("C:\\D3"));
    // The first page, and its first drawing chosen from the start.
    EXPECT_EQ(shown(d).mid(0, 5), (QStringList{QStringLiteral("C:\\D2\\A.DWG"), QStringLiteral("C:\\D1\\b.dwg"),
                                               QStringLiteral("C:\\D3\\B.DWG"), QStringLiteral("C:\\D3\\c.Dwg"),
                                               QString()}));
    EXPECT_EQ(d.thumbnail(1)->result().status, preview::PreviewResult::Status::Image);
    EXPECT_EQ(visibleFrame(d), 1);
    EXPECT_EQ(d.DWG(), QStringLiteral("A"));
    EXPECT_EQ(d.listView()->currentRow(), 0);

    // Thumbnail 2, then OK: its block.
    d.OCXDWG2CLICK();
    EXPECT_EQ(visibleFrame(d), 2);
    EXPECT_EQ(d.listView()->currentRow(), 1);
    d.PBOK();
    EXPECT_EQ(d.RESULT(), 1);
    EXPECT_EQ(d.DWG(), QStringLiteral("B"));
}

TEST_F(BlockChooserTest, PagesNineDrawingsAtATime)
{
    ui::TestResponder ui;
    for (int i = 1; i <= 20; ++i)
        drawing(QStringLiteral("SUP/F%1.DWG").arg(i, 2, 10, QLatin1Char('0')));
    WDLGDWGCHOICE d(nullptr, {QStringLiteral("C:\\SUP")});
    const auto file = [](int i) { return QStringLiteral("C:\\SUP\\F%1.DWG").arg(i, 2, 10, QLatin1Char('0')); };
    EXPECT_EQ(d.scrollBar()->minimum(), 1);
    EXPECT_EQ(d.scrollBar()->maximum(), 20);
    EXPECT_EQ(d.scrollBar()->pageStep(), 9);

    // The scroll bar: a line step moves one drawing, a page step nine.
    const struct {
        QAbstractSlider::SliderAction action;
        int start;
    } steps[] = {{QAbstractSlider::SliderSingleStepAdd, 2},
                 {QAbstractSlider::SliderPageStepAdd, 11},
                 {QAbstractSlider::SliderPageStepAdd, 20},
                 {QAbstractSlider::SliderPageStepSub, 11},
                 {QAbstractSlider::SliderSingleStepSub, 10},
                 {QAbstractSlider::SliderToMinimum, 1}};
    for (const auto& s : steps) {
        d.scrollBar()->triggerAction(s.action);
        EXPECT_EQ(d.pageStart(), s.start);
        EXPECT_EQ(d.thumbnail(1)->DwgFileName(), file(s.start));
    }
    // The chosen drawing stays what it was while paging.
    EXPECT_EQ(d.DWG(), QStringLiteral("F01"));

    // A list item pressed becomes the first thumbnail, the rest of the page follows it.
    d.LISTVIEWMOUSEBUTTONDOWN(d.listView()->topLevelItem(14));
    EXPECT_EQ(d.pageStart(), 15);
    EXPECT_EQ(shown(d), (QStringList{file(15), file(16), file(17), file(18), file(19), file(20), QString(), QString(),
                                     QString()}));
    EXPECT_EQ(visibleFrame(d), 1);
    EXPECT_EQ(d.DWG(), QStringLiteral("F15"));
    // An empty thumbnail chooses nothing.
    d.OCXDWG8CLICK();
    EXPECT_EQ(visibleFrame(d), 8);
    EXPECT_EQ(d.DWG(), QString());
    d.OCXDWG3CLICK();
    EXPECT_EQ(d.DWG(), QStringLiteral("F17"));
    EXPECT_EQ(d.listView()->currentRow(), 16);
}

// A page of drawings whose pictures are large (the largest the reader unpacks, and beyond) costs
// little memory and time: each picture is read at the size of its thumbnail, or passed over from
// its header (the drawing shows no preview and no box), and a DXF file under a DWG name is refused
// from its first bytes.
TEST_F(BlockChooserTest, APageOfLargePicturesStaysSmallInMemoryAndTime)
{
    ui::TestResponder ui;
    QStringList errors;
    auto sink = preview::AUTOCADDWGTHUMBNAIL::errorSink().scoped(
        [&](const QString&, const QString& description) { errors << description; });
    using namespace preview::testing;
    const struct {
        const char* folder;
        QByteArray drawing;
        preview::PreviewResult::Status status;
        const char* error; // the error box's reason, empty: none
    } cases[] = {
        // 16 MB of rows each, 64 MB a picture when held whole
        {"WIDE", dwgWithPicture(largePng(4096, 1360), 6), preview::PreviewResult::Status::Image, ""},
        // 96 MB of rows, 128 MB held whole, in 470 kB
        {"HUGE", dwgWithPicture(largePng(8192, 4096), 6), preview::PreviewResult::Status::NoPreview, ""},
        {"DXF", QByteArray("  0\r\nSECTION\r\n  2\r\nENTITIES\r\n").append(QByteArray(4 << 20, ' ')),
         preview::PreviewResult::Status::Invalid, "Die Datei ist keine DWG-Zeichnung"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        for (int i = 1; i <= kDwgGridSize; ++i) {
            QFile f(dir.path() + QStringLiteral("/%1/P%2.DWG").arg(QLatin1String(c.folder)).arg(i));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(f).absolutePath()));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.drawing);
        }
        errors.clear();
        ASSERT_TRUE(resetPeak());
        const qint64 before = statusKb("VmRSS:");
        QElapsedTimer clock;
        clock.start();
        WDLGDWGCHOICE d(nullptr, {QStringLiteral("C:\\") + QLatin1String(c.folder)});
        const qint64 ms = clock.elapsed();
        const qint64 peakKb = statusKb("VmHWM:") - before;
        std::printf("[ figures  ] %s: nine previews in %lld ms, peak %lld kB above the resident size before\n", c.folder,
                    static_cast<long long>(ms), static_cast<long long>(peakKb));
        for (int n = 1; n <= kDwgGridSize; ++n) {
            const preview::PreviewResult& r = d.thumbnail(n)->result();
            ASSERT_EQ(r.status, c.status) << n << r.error.toStdString();
            if (c.status != preview::PreviewResult::Status::Image)
                continue;
            EXPECT_LE(r.image.width(), d.thumbnail(n)->width());
            EXPECT_LE(r.image.height(), d.thumbnail(n)->height());
        }
        EXPECT_EQ(errors, *c.error ? QStringList(kDwgGridSize, QString::fromUtf8(c.error)) : QStringList());
        // (the time is a figure: under a second in the release build, the bench measures it)
        EXPECT_LT(peakKb, 100 * 1024);
    }
}

TEST_F(BlockChooserTest, TheChosenNameLosesItsFolderAndOnlyItsExtension)
{
    ui::TestResponder ui;
    drawing(QStringLiteral("SUP/X.DWG.DWG"));
    drawing(QStringLiteral("SUP/a.dwgx.dwg"));
    drawing(QStringLiteral("SUP/Ölbaum.dwg"));
    WDLGDWGCHOICE d(nullptr, {QStringLiteral("C:\\SUP")});
    const struct {
        int thumbnail;
        const char* dwg;
    } cases[] = {{1, "A.DWGX"}, {2, "X.DWG"}, {3, "ÖLBAUM"}, {4, ""}};
    for (const auto& c : cases) {
        QMetaObject::invokeMethod(&d, qPrintable(QStringLiteral("OCXDWG%1CLICK").arg(c.thumbnail)));
        EXPECT_EQ(d.DWG(), QString::fromUtf8(c.dwg)) << c.thumbnail;
    }
    // "Abbrechen" after a choice, and Escape, give nothing.
    d.OCXDWG1CLICK();
    d.PBABBRUCH();
    EXPECT_EQ(d.DWG(), QString());
    WDLGDWGCHOICE escaped(nullptr, {QStringLiteral("C:\\SUP")});
    escaped.reject();
    EXPECT_EQ(escaped.DWG(), QString());
    // No drawings at all: an empty list and empty thumbnails.
    WDLGDWGCHOICE none(nullptr, {QStringLiteral("C:\\FEHLT")});
    EXPECT_TRUE(none.entries().isEmpty());
    EXPECT_EQ(shown(none), QStringList(kDwgGridSize, QString()));
    EXPECT_EQ(none.DWG(), QString());
}

TEST_F(BlockChooserTest, OpensModallyByItsClassName)
{
    ui::TestResponder ui;
    drawing(QStringLiteral("SUP/BAUM.DWG"));
    drawing(QStringLiteral("SUP/NORDPFEIL.DWG"));
    QWidget owner;
    std::unique_ptr<QObject> made(ui::createWindowClass(QStringLiteral("WDLGDWGCHOICE"), &owner,
                                                        {QStringList{QStringLiteral("C:\\SUP")}}));
    auto* chooser = qobject_cast<QDialog*>(made.get());
    ASSERT_TRUE(chooser);
    ui.expectDialog(QStringLiteral("Datei für Block wählen..."), [&ui](QDialog* d) {
        QMetaObject::invokeMethod(d, "OCXDWG2CLICK");
        ui.clickButton(d, QStringLiteral("PBOK"));
    });
    int result = 0;
    QMetaObject::invokeMethod(chooser, "SHOW", Q_RETURN_ARG(int, result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(chooser->property("DWG").toString(), QStringLiteral("NORDPFEIL"));

    // The plain function, cancelled.
    ui.expectDialog(QStringLiteral("WDLGDWGCHOICE"), {}, QStringLiteral("PBABBRUCH"));
    EXPECT_EQ(DWGSEARCH(&owner, {QStringLiteral("C:\\SUP")}), QString());
}

TEST_F(BlockChooserTest, WithoutPreviewsTheChooserEndsUnlessTheRetrySucceeds)
{
    drawing(QStringLiteral("SUP/BAUM.DWG"));
    auto fault = core::previewComponentFault().scoped(true);
    const QString missing = QStringLiteral("DWG-Voransicht - Systemfehler");
    {
        // The registration finds no component file: both boxes, no dialog, no block.
        ui::TestResponder ui;
        ui.expectMessage(QStringLiteral("ActiveX-Control"), QString());
        ui.expectMessageContaining(missing, QStringLiteral("regsvr32 dwgthumbnail.ocx"));
        EXPECT_EQ(DWGSEARCH(nullptr, {QStringLiteral("C:\\SUP")}), QString());
    }
    {
        // The component is there after the registration: the dialog works.
        struct Registering : ui::TestResponder {
            int messageBox(QWidget* owner, const QString& title, const QString& text, unsigned type,
                           const ui::MessageBoxSpec& spec) override
            {
                if (title == QLatin1String("ActiveX-Control"))
                    core::previewComponentFault().install(false);
                return ui::TestResponder::messageBox(owner, title, text, type, spec);
            }
        } ui;
        ui.expectMessage(QStringLiteral("ActiveX-Control"), QString());
        ui.expectDialog(QStringLiteral("WDLGDWGCHOICE"), {}, QStringLiteral("PBOK"));
        EXPECT_EQ(DWGSEARCH(nullptr, {QStringLiteral("C:\\SUP")}), QStringLiteral("BAUM"));
    }
}

TEST_F(BlockChooserTest, BlocksAreFoundAlongTheSupportPathOnly)
{
    drawing(QStringLiteral("D1/BAUM.DWG"));
    drawing(QStringLiteral("D2/BAUM.DWG"));
    drawing(QStringLiteral("D2/Strauch.dwg"));
    drawing(QStringLiteral("ROOT.DWG")); // at the root of the drive
    const QStringList dirs{QStringLiteral("C:\\FEHLT"), QStringLiteral("C:\\D1\\"), QStringLiteral("C:\\D2")};
    const struct {
        const char* name;
        const char* extension;
        const char* directory;
    } cases[] = {
        {"BAUM", "DWG", "C:\\D1\\"},       // the first directory that holds it, as the list spells it
        {"BAUM.DWG", "DWG", "C:\\D1\\"},   // no second extension
        {"baum.dwg", "DWG", "C:\\D1\\"},
        {"STRAUCH", "DWG", "C:\\D2"},
        {"ROOT", "DWG", ""},               // not in any directory
        {"", "DWG", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GETFILEPATH(dirs, QString::fromLatin1(c.name), QString::fromLatin1(c.extension)),
                  QString::fromLatin1(c.directory))
            << c.name;

    // The one look-up of every page's preview.
    const struct {
        const char* block;
        const char* file;
    } blocks[] = {
        {"Baum", "C:\\D1\\Baum.DWG"},
        {"Baum  ", "C:\\D1\\Baum.DWG"}, // trailing blanks are cut for the look-up only
        {" Baum", ""},                  // a leading blank is part of the name and finds nothing
        {"STRAUCH", "C:\\D2\\STRAUCH.DWG"},
        {"ROOT", ""},                   // in no directory: never a drawing found elsewhere
        {"", ""},
        {"   ", ""},
        // Names that lead out of the support path, although each reaches an existing drawing.
        {"..\\ROOT", ""},
        {"C:ROOT", ""},
        {"C:\\ROOT", ""},
        {"\\ROOT", ""},
        {"D2/STRAUCH", ""},
        {"D2\\STRAUCH", ""},
        {"..", ""},
    };
    for (const auto& b : blocks)
        EXPECT_EQ(BLOCKFILE(dirs, QString::fromLatin1(b.block)), QString::fromLatin1(b.file)) << b.block;
}
