/*
 * Exercises the AutoCAD simulator inside the test process the way a client program uses it: by
 * member name through automation objects, by DDE for release 14, and through the registry. A test
 * usually gets its simulator from start(), makes its calls, then checks return values, files on
 * the virtual drive or the simulator's own accessors. The journal records calls, typed input,
 * AutoLISP and DDE steps by kind, with the error text of those that failed. Faults such as busy,
 * gone or refused writes stay in force until used up or lifted, so the order of steps within a
 * test matters.
 */
#include "platform/acadsim/dwgfile.h"
#include "platform/automation/dde.h"
#include "simfixture.h"

#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <QtEndian>

using namespace orbi;
using acadsim::AcadSim;
using acadsim::JournalEntry;
using automation::DispatchPtr;
using automation::getPath;
using automation::setPath;
namespace hresult = automation::hresult;
using registry::Hive;

namespace {

// Adds the usual start and two short cuts to the common fixture, which has already put an AutoCAD
// installation in the registry when a test begins.
class AcadSimTest : public test::SimFixture {
protected:
    // Registers the simulator as running, so that getActiveObject and DDE clients can find it;
    // AcadSim::create alone is enough where a test only talks to the object it holds. The caller's
    // pointer must be kept for as long as the simulator is needed.
    std::shared_ptr<AcadSim> start(acadsim::Options o = {})
    {
        auto sim = AcadSim::create(o);
        sim->registerRunning();
        return sim;
    }
    // Asks for the active document afresh on each call, so the result follows a change of drawing;
    // tests that mean one particular document keep the pointer.
    static DispatchPtr doc(const std::shared_ptr<AcadSim>& sim) { return sim->application()->object(QStringLiteral("ActiveDocument")); }
    // Drops everything but the text, in journal order, so that a whole sequence can be compared at
    // once.
    static QStringList texts(const QList<JournalEntry>& entries)
    {
        QStringList out;
        for (const JournalEntry& e : entries)
            out << e.text;
        return out;
    }
};

} // namespace

TEST_F(AcadSimTest, InstallWritesTheAutodeskKeysOnceAndKeepsLaterChanges)
{
    const QString base = QString::fromLatin1(acadsim::kAutodeskKey);
    // These keys are read before the test body installs anything, so they come from the fixture's
    // setup.
    EXPECT_EQ(registry::readString(Hive::LocalMachine, base, QStringLiteral("CurVer")), QStringLiteral("R15.0"));
    const QString product = registry::readString(Hive::LocalMachine, base + QStringLiteral("\\R15.0"), QStringLiteral("CurVer"));
    EXPECT_EQ(product, QStringLiteral("ACAD-1001:407"));
    const QStringList products = registry::subKeys(Hive::LocalMachine, base + QStringLiteral("\\R15.0"));
    // Fatal, because names[0] and names[1] are read below.
    ASSERT_EQ(products.size(), 2);
    QStringList names;
    for (const QString& p : products) {
        // Turned to upper case, so the checks below do not depend on how the product name is
        // capitalised.
        names << registry::readString(Hive::LocalMachine, base + QStringLiteral("\\R15.0\\") + p, QStringLiteral("ProductName")).toUpper();
        EXPECT_EQ(registry::readString(Hive::LocalMachine, base + QStringLiteral("\\R15.0\\") + p, QStringLiteral("Release")),
                  QStringLiteral("15.0"));
    }
    EXPECT_TRUE(names[0].contains(QStringLiteral("MAP")));
    EXPECT_TRUE(names[1].contains(QStringLiteral("LAND DEVELOPMENT")));
    // The profiles belong to the user and sit under CurrentUser, while the products are listed
    // under LocalMachine.
    const QString profiles = acadsim::profilesKeyPath(QStringLiteral("R15.0"), product);
    EXPECT_EQ(registry::readString(Hive::CurrentUser, profiles, QString()), QStringLiteral("<<Unnamed Profile>>"));
    EXPECT_EQ(registry::subKeys(Hive::CurrentUser, profiles), QStringList{QStringLiteral("<<Unnamed Profile>>")});
    EXPECT_EQ(registry::readString(Hive::ClassesRoot, QStringLiteral("AutoCAD.Application\\CurVer"), QString()),
              QStringLiteral("AutoCAD.Application.15"));

    // a later install keeps what changed since, unless told to overwrite
    registry::writeString(Hive::LocalMachine, base, QStringLiteral("CurVer"), QStringLiteral("R14.0"));
    ASSERT_TRUE(acadsim::install());
    EXPECT_EQ(registry::readString(Hive::LocalMachine, base, QStringLiteral("CurVer")), QStringLiteral("R14.0"));
    acadsim::InstallOptions o = acadsim::defaultInstallation();
    // Overwriting puts CurVer back to R15.0. In the same call release 14 is added beside it, and
    // so appears second in the list of keys.
    o.overwrite = true;
    o.release14 = {acadsim::defaultProduct14()};
    ASSERT_TRUE(acadsim::install(o));
    EXPECT_EQ(registry::readString(Hive::LocalMachine, base, QStringLiteral("CurVer")), QStringLiteral("R15.0"));
    EXPECT_EQ(registry::subKeys(Hive::LocalMachine, base), (QStringList{QStringLiteral("R15.0"), QStringLiteral("R14.0")}));
}

TEST_F(AcadSimTest, StartsFromTheInstallationInTheRegistry)
{
    const QString key = QString::fromLatin1(acadsim::kAutodeskKey) + QStringLiteral("\\R15.0");
    // Makes the other installed product current. This has to happen before start(), since the
    // simulator picks its product when it is created.
    registry::writeString(Hive::LocalMachine, key, QStringLiteral("CurVer"), QStringLiteral("ACAD-1005:407"));
    acadsim::Options o;
    // Replaces only the version text that ACADVER reports; product and caption still come from the
    // registry.
    o.acadver = QStringLiteral("15.06s (LMS Tech)");
    auto sim = start(o);
    DispatchPtr app = sim->application();
    // The member name is in lower case on purpose: names are matched without regard to case.
    EXPECT_EQ(app->get(QStringLiteral("caption")).toString(),
              QStringLiteral("Autodesk Land Development Desktop R2 - [Zeichnung1.dwg]"));
    EXPECT_FALSE(app->get(QStringLiteral("Visible")).toBool()); // started through automation: hidden
    EXPECT_EQ(doc(sim)->call(QStringLiteral("GetVariable"), QStringLiteral("acadver")).toString(), QStringLiteral("15.06s (LMS Tech)"));
    EXPECT_EQ(sim->productKey(), QStringLiteral("ACAD-1005:407"));
    // getPath follows the dots: it fetches Documents from the application and then Count from
    // that.
    EXPECT_EQ(getPath(app, QStringLiteral("Documents.Count")).toInt(), 1);
}

// Follows several drawings through Add, SaveAs, Open, activation and Close. The steps build on
// each other, and the counts further down depend on the drawings opened before.
TEST_F(AcadSimTest, DrawingsAreFilesOnTheVirtualDrive)
{
    auto sim = start();
    DispatchPtr app = sim->application();
    DispatchPtr docs = app->object(QStringLiteral("Documents"));
    writeHost(QStringLiteral("VORLAGEN/prototyp.dwt"), QByteArray("AC1015 template bytes"));
    // The folder has to exist, as SaveAs does not create one: the same call into C:\GIBTESNICHT
    // fails below.
    QDir().mkpath(host(QStringLiteral("PLAN/NORD")));

    // a new drawing copies its template, SaveAs writes it under the new name
    DispatchPtr added = automation::toDispatch(docs->call(QStringLiteral("Add"), QStringLiteral("c:\\vorlagen\\PROTOTYP.DWT")));
    ASSERT_TRUE(added);
    // The drawing is not named after its template but gets the next number after Zeichnung1.dwg.
    EXPECT_EQ(added->get(QStringLiteral("Name")).toString(), QStringLiteral("Zeichnung2.dwg"));
    // A drawing has no full name until it is saved.
    EXPECT_EQ(added->get(QStringLiteral("FullName")).toString(), QString());
    added->call(QStringLiteral("SaveAs"), QStringLiteral("C:\\PLAN\\NORD\\B-PLAN 12.dwg"));
    EXPECT_EQ(readHost(QStringLiteral("PLAN/NORD/B-PLAN 12.dwg")), QByteArray("AC1015 template bytes"));
    EXPECT_EQ(added->get(QStringLiteral("FullName")).toString(), QStringLiteral("C:\\PLAN\\NORD\\B-PLAN 12.dwg"));
    EXPECT_EQ(added->get(QStringLiteral("Path")).toString(), QStringLiteral("C:\\PLAN\\NORD"));
    EXPECT_EQ(app->get(QStringLiteral("Caption")).toString(), QStringLiteral("AutoCAD Map 2000 - [C:\\PLAN\\NORD\\B-PLAN 12.dwg]"));
    // DWGPREFIX ends with a backslash while the Path property does not, so only the former can be
    // joined directly with a file name.
    EXPECT_EQ(added->call(QStringLiteral("GetVariable"), QStringLiteral("DWGPREFIX")).toString(), QStringLiteral("C:\\PLAN\\NORD\\"));
    EXPECT_EQ(added->call(QStringLiteral("GetVariable"), QStringLiteral("dwgname")).toString(), QStringLiteral("B-PLAN 12.dwg"));

    // open needs an existing file; an open drawing is activated, not opened twice
    writeHost(QStringLiteral("PLAN/SUED/alt.dwg"), QByteArray("old drawing"));
    DispatchPtr opened = automation::toDispatch(docs->call(QStringLiteral("Open"), QStringLiteral("C:\\PLAN\\SUED\\ALT.DWG")));
    // The name keeps the spelling of the call, ALT.DWG, though the file on the host is alt.dwg.
    EXPECT_EQ(opened->get(QStringLiteral("Name")).toString(), QStringLiteral("ALT.DWG"));
    // Zeichnung1.dwg, B-PLAN 12.dwg and ALT.DWG.
    EXPECT_EQ(docs->get(QStringLiteral("Count")).toInt(), 3);
    // The drawing is already open under another spelling, so the count stays at 3 and the name
    // keeps the spelling given to SaveAs.
    docs->call(QStringLiteral("Open"), QStringLiteral("C:\\PLAN\\NORD\\b-plan 12.dwg"));
    EXPECT_EQ(docs->get(QStringLiteral("Count")).toInt(), 3);
    EXPECT_EQ(sim->activeDocumentName(), QStringLiteral("B-PLAN 12.dwg"));
    // Item takes a name in any case or an index from 0, and returns the same object that Open
    // gave.
    EXPECT_EQ(automation::toDispatch(docs->call(QStringLiteral("Item"), QStringLiteral("alt.dwg"))), opened);
    EXPECT_EQ(automation::toDispatch(docs->call(QStringLiteral("Item"), 0))->get(QStringLiteral("Name")).toString(),
              QStringLiteral("Zeichnung1.dwg"));

    // setting the active document, closing, and a closed document's object
    app->set(QStringLiteral("ActiveDocument"), automation::toVariant(opened));
    EXPECT_EQ(sim->activeDocumentName(), QStringLiteral("ALT.DWG"));
    opened->invoke(QStringLiteral("Close"));
    EXPECT_EQ(docs->get(QStringLiteral("Count")).toInt(), 2);
    // AutoCAD still runs and only this document is gone, so the code is not the ServerUnavailable
    // of a dead program.
    EXPECT_EQ(errorOf([&] { opened->get(QStringLiteral("Name")); }).code(), hresult::Disconnected);

    // A call that must fail, with the member name its error has to carry.
    struct Case {
        std::function<void()> f;
        QString member;
    };
    // The lambdas refer to docs and added, so they run while both are still in scope; each is run
    // once by the loop below.
    const QList<Case> failures = {
        {[&] { docs->call(QStringLiteral("Open"), QStringLiteral("C:\\PLAN\\FEHLT.DWG")); }, QStringLiteral("Open")},
        {[&] { docs->call(QStringLiteral("Add"), QStringLiteral("C:\\VORLAGEN\\FEHLT.DWT")); }, QStringLiteral("Add")},
        {[&] { added->call(QStringLiteral("SaveAs"), QStringLiteral("C:\\GIBTESNICHT\\X.DWG")); }, QStringLiteral("SaveAs")},
        {[&] { docs->call(QStringLiteral("Item"), 7); }, QStringLiteral("Item")},
        {[&] { added->call(QStringLiteral("New"), QString()); }, QStringLiteral("New")}, // MDI: Documents.Add instead
    };
    for (const Case& c : failures) {
        const automation::Error e = errorOf(c.f);
        EXPECT_EQ(e.source(), QStringLiteral("AutoCAD")) << e.toString().toStdString();
        EXPECT_EQ(e.member(), c.member);
    }
    // the failed calls are in the journal with their errors
    const QList<JournalEntry> calls = sim->journal(JournalEntry::Kind::Call);
    // The list ends with the last failed call, New, so its entry must carry an error.
    EXPECT_FALSE(calls.last().error.isEmpty());
}

// With a single drawing there is nothing to add: Documents.Add fails, and New replaces the content
// of the document that is already there.
TEST_F(AcadSimTest, SingleDocumentModeReplacesTheDrawing)
{
    acadsim::Options o;
    o.sdi = true;
    auto sim = start(o);
    DispatchPtr d = doc(sim);
    writeHost(QStringLiteral("proto.dwg"), QByteArray("proto"));
    EXPECT_EQ(d->call(QStringLiteral("GetVariable"), QStringLiteral("SDI")).toInt(), 1);
    EXPECT_EQ(errorOf([&] { sim->application()->object(QStringLiteral("Documents"))->call(QStringLiteral("Add"), QString()); })
                  .member(),
              QStringLiteral("Add"));
    // Set before New, so that finding it empty afterwards shows that the variables belong to the
    // drawing and not to the document object.
    d->call(QStringLiteral("SetVariable"), QStringLiteral("USERS1"), QStringLiteral("alt"));
    d->call(QStringLiteral("New"), QStringLiteral("C:\\proto.dwg"));
    EXPECT_EQ(doc(sim), d); // the same document object with a new drawing
    // The drawing number goes on counting although the first drawing is gone.
    EXPECT_EQ(sim->documentNames(), QStringList{QStringLiteral("Zeichnung2.dwg")});
    EXPECT_EQ(d->call(QStringLiteral("GetVariable"), QStringLiteral("USERS1")).toString(), QString());
    d->call(QStringLiteral("SaveAs"), QStringLiteral("C:\\neu.dwg"));
    // New took the prototype's bytes, and SaveAs writes them unchanged.
    EXPECT_EQ(readHost(QStringLiteral("neu.dwg")), QByteArray("proto"));
}

// Walks through the bytes of a generated drawing to its preview image, and checks each offset
// against the file size before reading there.
TEST_F(AcadSimTest, DrawingsOfItsOwnCarryADwgHeaderWithAPreview)
{
    const QByteArray f = acadsim::makeDrawing(QStringLiteral("x.dwg"));
    ASSERT_TRUE(f.startsWith("AC1015"));
    // The four bytes from offset 13 hold the position of the preview block, lowest byte first.
    const quint32 at = qFromLittleEndian<quint32>(f.constData() + 0x0D);
    // Makes sure that the 16-byte mark, the four bytes after it and the count byte all lie within
    // the file.
    ASSERT_LT(at + 16 + 4 + 1, quint32(f.size()));
    EXPECT_EQ(f.mid(at, 16).toHex(), QByteArray("1f256d07d43628289d57ca3f9d44102b"));
    // Read as unsigned, so that a count above 127 would not turn negative. It stands at 16 + 4 =
    // 20 bytes into the block.
    const int count = quint8(f.at(at + 20));
    bool found = false;
    for (int i = 0; i < count; ++i) {
        // An entry takes 9 bytes: one for the type, four for the start and four for the size. The
        // first begins at at + 21, the second at at + 30.
        const char* entry = f.constData() + at + 21 + i * 9;
        const quint32 start = qFromLittleEndian<quint32>(entry + 1);
        const quint32 size = qFromLittleEndian<quint32>(entry + 5);
        // The start is counted from the beginning of the file, not of the block.
        ASSERT_LE(start + size, quint32(f.size()));
        if (entry[0] != 2)
            continue;
        // a BMP without its file header: prepend one and let Qt read it
        const QByteArray dib = f.mid(start, size);
        QByteArray bmp("BM");
        // The rest of the 14-byte file header after "BM": file size in the first four bytes, four
        // reserved zero bytes, and the position of the pixels in the last four.
        QByteArray header(12, char(0));
        qToLittleEndian<quint32>(quint32(14 + dib.size()), header.data());
        // The pixels follow the 14-byte file header, the 40-byte info header and 256 colours of 4
        // bytes each: 14 + 40 + 1024 = 1078.
        qToLittleEndian<quint32>(14 + 40 + 256 * 4, header.data() + 8);
        bmp += header + dib;
        QImage image;
        ASSERT_TRUE(image.loadFromData(bmp, "BMP"));
        EXPECT_EQ(image.size(), QSize(96, 64));
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white)); // the border
        found = true;
    }
    // Without this the test would pass on a drawing whose preview block has no bitmap entry.
    EXPECT_TRUE(found);
}

// Each text leaves two traces: sentTexts keeps it exactly as sent, while the journal shows what
// the command line made of it.
TEST_F(AcadSimTest, CommandTextsAreJournalledExactlyAndRunWhenABlankEndsThem)
{
    auto sim = start();
    DispatchPtr d = doc(sim);
    d->call(QStringLiteral("SendCommand"), QStringLiteral("(vl-load-all \"tessaron.vlx\") "));
    d->call(QStringLiteral("SendCommand"), QStringLiteral("(C:MENUINIT) "));
    d->call(QStringLiteral("SendCommand"), QStringLiteral("op "));
    d->call(QStringLiteral("SendCommand"), QStringLiteral("op-fläche 12345 "));
    // The path is escaped twice. Once C++ has read the literal, the sent text still has doubled
    // backslashes and \" for each quote; AutoLISP resolves those and gets C:\PLAN\A "1".DWG.
    d->call(QStringLiteral("SendCommand"), QStringLiteral("(OP_MapAttach \"C:\\\\PLAN\\\\A \\\"1\\\".DWG\") "));
    EXPECT_EQ(sim->sentTexts(), (QStringList{QStringLiteral("(vl-load-all \"tessaron.vlx\") "), QStringLiteral("(C:MENUINIT) "),
                                             QStringLiteral("op "), QStringLiteral("op-fläche 12345 "),
                                             QStringLiteral("(OP_MapAttach \"C:\\\\PLAN\\\\A \\\"1\\\".DWG\") ")}));
    // Typed input is split at blanks, so "op-fläche 12345 " gives two entries. Expressions in
    // parentheses are not listed as input but under Lisp.
    EXPECT_EQ(texts(sim->journal(JournalEntry::Kind::Input)),
              (QStringList{QStringLiteral("op"), QStringLiteral("op-fläche"), QStringLiteral("12345")}));
    const QList<JournalEntry> lisp = sim->journal(JournalEntry::Kind::Lisp);
    // The three expressions are the load, the menu call and the attach call.
    ASSERT_EQ(lisp.size(), 3);
    for (const JournalEntry& e : lisp)
        EXPECT_TRUE(e.error.isEmpty()) << e.text.toStdString() << e.error.toStdString();
    // the escaped path arrives whole inside the AutoLISP string
    const JournalEntry attach = sim->journal(JournalEntry::Kind::LispCall).last();
    EXPECT_EQ(attach.member, QStringLiteral("OP_MAPATTACH"));
    EXPECT_EQ(attach.args.value(0).toString(), QStringLiteral("C:\\PLAN\\A \"1\".DWG"));
    EXPECT_EQ(sim->loadedApplications(), QStringList{QStringLiteral("tessaron.vlx")});

    // without its trailing blank a text waits at the command line, as typed input waits for Enter
    sim->clearJournal();
    d->call(QStringLiteral("SendCommand"), QStringLiteral("global"));
    EXPECT_TRUE(sim->journal(JournalEntry::Kind::Input).isEmpty());
    EXPECT_EQ(sim->pendingInput(), QStringLiteral("global"));
    // The leading blank ends the waiting "global", which then runs as input; the expression after
    // it is run by its own trailing blank.
    d->call(QStringLiteral("SendCommand"), QStringLiteral(" (princ) "));
    EXPECT_EQ(texts(sim->journal(JournalEntry::Kind::Input)), QStringList{QStringLiteral("global")});
    EXPECT_TRUE(sim->pendingInput().isEmpty());
}

// A function of the product is unknown until the application that defines it has been loaded. The
// failure shows up only in the journal: SendCommand itself does not fail.
TEST_F(AcadSimTest, ProductFunctionsNeedTheProductsApplication)
{
    auto sim = start();
    DispatchPtr d = doc(sim);
    d->call(QStringLiteral("SendCommand"), QStringLiteral("(F:STANDARD) "));
    EXPECT_EQ(sim->journal(JournalEntry::Kind::Lisp).last().error, QStringLiteral("; error: no function definition: F:STANDARD"));
    // One text with three expressions, run from left to right; F:STANDARD works now because load
    // and startup come before it.
    d->call(QStringLiteral("SendCommand"), QStringLiteral("(load \"start\") (s::startup) (F:STANDARD) "));
    const QList<JournalEntry> lisp = sim->journal(JournalEntry::Kind::Lisp);
    // One failed expression and the three new ones make at least four; loading may add entries of
    // its own.
    ASSERT_GE(lisp.size(), 4);
    // Looks at the last three only. With four entries these are 1 to 3, which leaves out the
    // failed call at 0.
    for (int i = lisp.size() - 3; i < lisp.size(); ++i)
        EXPECT_TRUE(lisp[i].error.isEmpty()) << lisp[i].text.toStdString();
}

// SendCommand returns no value, so a result is fetched through USERS1: save the old text, let
// AutoLISP put the result there, read it, and write the old text back.
TEST_F(AcadSimTest, MapVersionRoundTripThroughUsers1)
{
    acadsim::Options o;
    // Differs from the 4.0 that other tests see by default, so the value read back must come from
    // this option.
    o.mapVersion = QStringLiteral("5.0");
    auto sim = start(o);
    DispatchPtr d = doc(sim);
    d->call(QStringLiteral("SetVariable"), QStringLiteral("USERS1"), QStringLiteral("vorher"));
    // the sequence the program sends
    const QString old = d->call(QStringLiteral("GetVariable"), QStringLiteral("USERS1")).toString();
    d->call(QStringLiteral("SendCommand"), QStringLiteral("(setvar \"users1\" (map_version)) "));
    EXPECT_EQ(d->call(QStringLiteral("GetVariable"), QStringLiteral("USERS1")).toString(), QStringLiteral("5.0"));
    d->call(QStringLiteral("SendCommand"), QStringLiteral("(setvar \"users1\" \"%1\") ").arg(old));
    // Read from the simulator itself in lower case, which names the same variable.
    EXPECT_EQ(sim->variable(QStringLiteral("users1")).toString(), QStringLiteral("vorher"));

    // a menu group that is not loaded: (menugroup) is nil, setvar refuses it, USERS1 stays
    d->call(QStringLiteral("SendCommand"), QStringLiteral("(setvar \"users1\" (menugroup \"ORBIPLAN\")) "));
    EXPECT_TRUE(sim->journal(JournalEntry::Kind::Lisp).last().error.contains(QStringLiteral("rejected")));
    EXPECT_EQ(sim->variable(QStringLiteral("USERS1")).toString(), QStringLiteral("vorher"));
    // A loaded group is found in any case, and its name comes back in upper case.
    d->call(QStringLiteral("SendCommand"), QStringLiteral("(setvar \"users1\" (menugroup \"acmap\")) "));
    EXPECT_EQ(sim->variable(QStringLiteral("USERS1")).toString(), QStringLiteral("ACMAP"));
}

// Covers reading and writing in any case, then the reasons for refusing a write: read-only, wrong
// type or unknown name.
TEST_F(AcadSimTest, SystemVariables)
{
    auto sim = start();
    DispatchPtr d = doc(sim);
    EXPECT_EQ(d->call(QStringLiteral("getvariable"), QStringLiteral("Measurement")).toInt(), 1);
    EXPECT_EQ(d->call(QStringLiteral("GetVariable"), QStringLiteral("SDI")).toInt(), 0);
    EXPECT_EQ(d->call(QStringLiteral("GetVariable"), QStringLiteral("USERS3")).toString(), QString());
    // A number variable takes a number; the list below shows it refusing text.
    d->call(QStringLiteral("SetVariable"), QStringLiteral("useri2"), 5);
    EXPECT_EQ(d->call(QStringLiteral("GetVariable"), QStringLiteral("USERI2")).toInt(), 5);
    const QList<std::pair<QString, QVariant>> refused = {
        {QStringLiteral("ACADVER"), QStringLiteral("16.0")}, // read-only
        {QStringLiteral("USERS1"), 12}, // a text variable takes text only
        {QStringLiteral("USERI1"), QStringLiteral("x")},
        {QStringLiteral("NOSUCHVAR"), 1},
    };
    // The error's source shows that AutoCAD refused the value, as opposed to the call not getting
    // through.
    for (const auto& [name, value] : refused)
        EXPECT_EQ(errorOf([&] { d->call(QStringLiteral("SetVariable"), name, value); }).source(), QStringLiteral("AutoCAD"))
            << name.toStdString();
    EXPECT_EQ(errorOf([&] { d->call(QStringLiteral("GetVariable"), QStringLiteral("NOSUCHVAR")); }).member(),
              QStringLiteral("GetVariable"));
    // single-document mode cannot start while two drawings are open
    sim->application()->object(QStringLiteral("Documents"))->call(QStringLiteral("Add"));
    EXPECT_FALSE(errorOf([&] { d->call(QStringLiteral("SetVariable"), QStringLiteral("SDI"), 1); }).description().isEmpty());
}

TEST_F(AcadSimTest, PreferencesAndProfilesLiveInTheRegistry)
{
    auto sim = start();
    DispatchPtr app = sim->application();
    // Puts two folders in front of the current search path, the way a program adds its own without
    // losing the existing ones.
    const QString support = QStringLiteral("D:\\PLAN\\SYS;D:\\PLAN\\PRG;") + sim->supportPath();
    // Set while the unnamed profile is active, so it is stored there and goes into the copy made
    // below.
    setPath(app, QStringLiteral("Preferences.Files.SupportPath"), support);
    setPath(app, QStringLiteral("preferences.files.printerstylesheetpath"), QStringLiteral("D:\\PLAN\\USR"));
    DispatchPtr profiles = getPath(app, QStringLiteral("Preferences")).value<DispatchPtr>()->object(QStringLiteral("Profiles"));
    EXPECT_EQ(profiles->get(QStringLiteral("ActiveProfile")).toString(), QStringLiteral("<<Unnamed Profile>>"));

    // a profile that does not exist cannot be made active; a copy of the active one can
    EXPECT_EQ(errorOf([&] { profiles->set(QStringLiteral("ActiveProfile"), QStringLiteral("Orbiplan Tessaron Zelvi")); }).source(),
              QStringLiteral("AutoCAD"));
    // Copied before it is made active, because only an existing profile can be activated.
    profiles->call(QStringLiteral("CopyProfile"), QStringLiteral("<<Unnamed Profile>>"), QStringLiteral("Orbiplan Tessaron Zelvi"));
    // Activated in lower case; the name read back keeps the spelling given to CopyProfile.
    profiles->set(QStringLiteral("ActiveProfile"), QStringLiteral("orbiplan tessaron zelvi"));
    EXPECT_EQ(profiles->get(QStringLiteral("ActiveProfile")).toString(), QStringLiteral("Orbiplan Tessaron Zelvi"));
    EXPECT_EQ(profiles->call(QStringLiteral("GetAllProfileNames")).toStringList(),
              (QStringList{QStringLiteral("<<Unnamed Profile>>"), QStringLiteral("Orbiplan Tessaron Zelvi")}));
    // The active profile has changed, but the copy brought the same path along.
    EXPECT_EQ(getPath(app, QStringLiteral("Preferences.Files.SupportPath")).toString(), support);
    const QString key = acadsim::profilesKeyPath(QStringLiteral("R15.0"), sim->productKey());
    EXPECT_EQ(registry::readString(Hive::CurrentUser, key, QString()), QStringLiteral("Orbiplan Tessaron Zelvi"));
    EXPECT_EQ(registry::readString(Hive::CurrentUser, key + QStringLiteral("\\Orbiplan Tessaron Zelvi\\General"),
                                   QStringLiteral("PrinterStyleSheetDir")),
              QStringLiteral("D:\\PLAN\\USR"));
    // The active profile cannot be deleted.
    EXPECT_FALSE(errorOf([&] { profiles->call(QStringLiteral("DeleteProfile"), QStringLiteral("Orbiplan Tessaron Zelvi")); })
                     .description().isEmpty());

    // an AutoCAD started later finds what the profile keeps
    auto later = AcadSim::create();
    EXPECT_EQ(later->activeProfile(), QStringLiteral("Orbiplan Tessaron Zelvi"));
    EXPECT_EQ(later->supportPath(), support);
}

// Modules come in by LoadArx or by arxload from AutoLISP, and both ways feed the same list.
TEST_F(AcadSimTest, ArxModules)
{
    auto sim = start();
    DispatchPtr app = sim->application();
    app->call(QStringLiteral("LoadArx"), QStringLiteral("dunvex.arx"));
    // Given without an extension, so .arx is added, while the capitals stay as typed.
    app->call(QStringLiteral("loadarx"), QStringLiteral("KALVOR"));
    doc(sim)->call(QStringLiteral("SendCommand"), QStringLiteral("(arxload \"quandel\") "));
    EXPECT_EQ(app->call(QStringLiteral("ListArx")).toStringList(),
              (QStringList{QStringLiteral("dunvex.arx"), QStringLiteral("KALVOR.arx"), QStringLiteral("quandel.arx")}));
    app->call(QStringLiteral("UnloadArx"), QStringLiteral("DUNVEX.ARX"));
    // The module was already unloaded by the call before, so the second attempt is an error.
    EXPECT_EQ(errorOf([&] { app->call(QStringLiteral("UnloadArx"), QStringLiteral("DUNVEX.ARX")); }).source(), QStringLiteral("AutoCAD"));
    // The bare names above load without any such file being created, but a full path has to lead
    // to an existing file.
    EXPECT_EQ(errorOf([&] { app->call(QStringLiteral("LoadArx"), QStringLiteral("C:\\FEHLT\\X.ARX")); }).source(), QStringLiteral("AutoCAD"));
    // A missing argument is caught as a faulty call and has its own code, unlike the failures
    // above, which name AutoCAD as their source.
    EXPECT_EQ(errorOf([&] { app->invoke(QStringLiteral("LoadArx")); }).code(), hresult::BadParamCount);
    // Three loaded and one unloaded; the failed calls changed nothing.
    EXPECT_EQ(sim->loadedArx().size(), 2);
}

// Plays a client that repeats a rejected call until AutoCAD answers.
TEST_F(AcadSimTest, BusyForTwoSecondsThenAnswers)
{
    auto sim = start();
    DispatchPtr app = sim->application();
    sim->setBusyFor(std::chrono::seconds(2));
    QElapsedTimer timer;
    timer.start();
    int rejected = 0;
    QString caption;
    for (;;) {
        // attempt returns a failure as a result instead of throwing it, which suits a loop that
        // expects failures.
        const automation::Result r = automation::attempt([&] { return app->get(QStringLiteral("Caption")); });
        if (r.ok()) {
            caption = r.value.toString();
            break;
        }
        // Any other error ends the test at once; only a rejected call is worth repeating.
        ASSERT_EQ(r.error->code(), hresult::CallRejected);
        ASSERT_TRUE(r.error->isClientError());
        ++rejected;
        // Stops the loop if the simulator never becomes free.
        ASSERT_LT(timer.elapsed(), 5000);
        QThread::msleep(100);
    }
    // The busy time starts a moment before the timer does, so slightly less than 2000 ms may be
    // measured.
    EXPECT_GE(timer.elapsed(), 1900);
    // A pause of 100 ms allows about 20 attempts in two seconds; 10 leaves room for a slow
    // machine.
    EXPECT_GE(rejected, 10);
    EXPECT_EQ(caption, sim->caption());
    // the rejected attempts are journalled with their error
    EXPECT_EQ(sim->journal(JournalEntry::Kind::Get).first().error, QStringLiteral("Call was rejected by callee"));
}

// Tries the fault switches one after another on one simulator. Each is used up or lifted before
// the next, or its error would cover the one expected.
TEST_F(AcadSimTest, FaultsBusyCallsGoneAndRefusedWrites)
{
    auto sim = start();
    DispatchPtr app = sim->application();
    DispatchPtr d = doc(sim);

    // Counts calls instead of time: the next two are rejected and the third goes through.
    sim->setBusyCalls(2);
    EXPECT_EQ(errorOf([&] { d->call(QStringLiteral("SendCommand"), QStringLiteral("op ")); }).code(), hresult::CallRejected);
    EXPECT_EQ(errorOf([&] { d->call(QStringLiteral("SendCommand"), QStringLiteral("op ")); }).code(), hresult::CallRejected);
    d->call(QStringLiteral("SendCommand"), QStringLiteral("op "));
    EXPECT_EQ(sim->sentTexts(), QStringList{QStringLiteral("op ")}); // rejected texts never arrived

    // Refuses by member name, wherever that member sits in the path; the asterisk below refuses
    // every write.
    sim->refuseWrite(QStringLiteral("SupportPath"));
    const QString before = sim->supportPath();
    const automation::Error refused = errorOf([&] { setPath(app, QStringLiteral("Preferences.Files.SupportPath"), QStringLiteral("X")); });
    EXPECT_EQ(refused.source(), QStringLiteral("AutoCAD"));
    EXPECT_EQ(refused.code(), hresult::AccessDenied);
    EXPECT_EQ(refused.member(), QStringLiteral("SupportPath"));
    // A refused write must leave the old value in place.
    EXPECT_EQ(sim->supportPath(), before);
    app->set(QStringLiteral("Visible"), true); // other writes pass
    EXPECT_TRUE(sim->isVisible());
    sim->refuseWrite(QStringLiteral("*"));
    EXPECT_EQ(errorOf([&] { app->set(QStringLiteral("Visible"), false); }).code(), hresult::AccessDenied);
    sim->clearRefusals();

    // gone: every call fails as a dead server, and no one finds it running
    sim->setGone(true);
    EXPECT_EQ(errorOf([&] { app->get(QStringLiteral("Caption")); }).code(), hresult::ServerUnavailable);
    // The member does not exist, yet the dead server is reported first: a gone program cannot say
    // which names it knows.
    EXPECT_EQ(errorOf([&] { d->get(QStringLiteral("Nonsense")); }).code(), hresult::ServerUnavailable);
    EXPECT_EQ(errorOf([] { automation::getActiveObject(QStringLiteral("AutoCAD.Application")); }).code(),
              hresult::OperationUnavailable);
    // Gone is a state that can be lifted, and the same application object is found again, here by
    // its versioned ProgID in lower case.
    sim->setGone(false);
    EXPECT_EQ(automation::getActiveObject(QStringLiteral("autocad.application.15")), app);

    // Quit: AutoCAD ends
    app->invoke(QStringLiteral("Quit"));
    EXPECT_TRUE(sim->hasQuit());
    EXPECT_EQ(errorOf([&] { app->get(QStringLiteral("Caption")); }).code(), hresult::ServerUnavailable);
    EXPECT_EQ(errorOf([] { automation::getActiveObject(QStringLiteral("AutoCAD.Application")); }).code(),
              hresult::OperationUnavailable);
}

TEST_F(AcadSimTest, ObjectTableRegistrationAndInProcessStart)
{
    // an AutoCAD running under the plain ProgID only is not found under the versioned one
    acadsim::Options plain;
    // Replaces the default ProgIDs, which include the versioned one.
    plain.progIds = {QStringLiteral("AutoCAD.Application")};
    auto sim = start(plain);
    EXPECT_EQ(automation::getActiveObject(QStringLiteral("AutoCAD.Application")), sim->application());
    EXPECT_EQ(errorOf([] { automation::getActiveObject(QStringLiteral("AutoCAD.Application.15")); }).code(),
              hresult::OperationUnavailable);
    // Taken off the list of running objects so that it cannot be mistaken for the one CreateObject
    // starts next.
    sim->revokeRunning();

    // CreateObject starts one; after it quit, the next one reads what the first left in its profile
    acadsim::registerInProcessFactory();
    DispatchPtr first = automation::createObject(QStringLiteral("AutoCAD.Application.15"));
    ASSERT_TRUE(acadsim::lastStarted());
    EXPECT_EQ(acadsim::lastStarted()->application(), first);
    // Created under the versioned ProgID, but listed as running under the plain one too.
    EXPECT_EQ(automation::getActiveObject(QStringLiteral("AutoCAD.Application")), first);
    setPath(first, QStringLiteral("Preferences.Files.SupportPath"), QStringLiteral("D:\\PLAN\\SYS;"));
    first->invoke(QStringLiteral("Quit"));
    DispatchPtr second = automation::createObject(QStringLiteral("AutoCAD.Application"));
    // first is still held, so its address cannot have been reused and the comparison is
    // meaningful.
    EXPECT_NE(second, first);
    // The list also keeps the simulator that has already quit.
    EXPECT_EQ(acadsim::startedInProcess().size(), 2);
    // The path was written to the profile in the registry, which outlives the first simulator.
    EXPECT_EQ(getPath(second, QStringLiteral("Preferences.Files.SupportPath")).toString(), QStringLiteral("D:\\PLAN\\SYS;"));
    acadsim::resetInProcess();
    EXPECT_EQ(errorOf([] { automation::createObject(QStringLiteral("AutoCAD.Application.15")); }).code(),
              hresult::ClassNotRegistered);
}

// Release 14 has neither Documents nor SendCommand, and its preferences sit directly under
// Preferences without a Files object. Commands therefore go through DDE.
TEST_F(AcadSimTest, Release14ThroughDde)
{
    acadsim::Options o;
    o.release = 14;
    auto sim = start(o);
    DispatchPtr app = sim->application();
    EXPECT_EQ(doc(sim)->call(QStringLiteral("GetVariable"), QStringLiteral("ACADVER")).toString(), QStringLiteral("14.01"));
    // UnknownName means that the member does not exist in this release, which a client can tell
    // apart from a call that failed.
    EXPECT_EQ(errorOf([&] { app->get(QStringLiteral("Documents")); }).code(), hresult::UnknownName);
    EXPECT_EQ(errorOf([&] { doc(sim)->call(QStringLiteral("SendCommand"), QStringLiteral("op ")); }).code(), hresult::UnknownName);
    EXPECT_FALSE(getPath(app, QStringLiteral("Preferences.SupportPath")).toString().isEmpty());
    EXPECT_EQ(getPath(app, QStringLiteral("Preferences.ActiveProfile")).toString(), QStringLiteral("<<Unnamed Profile>>"));
    EXPECT_EQ(errorOf([&] { getPath(app, QStringLiteral("Preferences.Files")); }).code(), hresult::UnknownName);
    EXPECT_EQ(automation::getActiveObject(QStringLiteral("AutoCAD.Application.14")), app);

    // one conversation per command: request the topic, execute, close
    for (const QString& text : {QStringLiteral("(setvar \"users1\" (map_version)) "), QStringLiteral("op ")}) {
        automation::DdeClient client(QStringLiteral("AutoCAD.R14.DDE"));
        ASSERT_TRUE(client.requestTopic(QStringLiteral("SYSTEM")));
        ASSERT_TRUE(client.execute(text));
        // Closed explicitly, so that the journal gets its DdeClose entry before the next
        // conversation starts.
        client.close();
    }
    EXPECT_EQ(sim->variable(QStringLiteral("USERS1")).toString(), QStringLiteral("4.0"));
    QStringList kinds;
    for (const JournalEntry& e : sim->journal()) {
        // The commands also leave input and AutoLISP entries in between; only the DDE steps are
        // compared.
        if (e.kind == JournalEntry::Kind::DdeConnect || e.kind == JournalEntry::Kind::DdeExecute ||
            e.kind == JournalEntry::Kind::DdeClose)
            kinds << acadsim::kindName(e.kind) + QChar(' ') + e.text;
    }
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("DdeConnect SYSTEM"), QStringLiteral("DdeExecute (setvar \"users1\" (map_version)) "),
                                  QStringLiteral("DdeClose SYSTEM"), QStringLiteral("DdeConnect SYSTEM"),
                                  QStringLiteral("DdeExecute op "), QStringLiteral("DdeClose SYSTEM")}));

    automation::DdeClient wrongTopic(QString::fromLatin1(acadsim::kDdeService));
    EXPECT_FALSE(wrongTopic.requestTopic(QStringLiteral("DRAWING")));
    // Requesting a topic does not use up the busy call: it still succeeds, and the first execute
    // is the one rejected.
    sim->setBusyCalls(1);
    automation::DdeClient busy(QString::fromLatin1(acadsim::kDdeService));
    ASSERT_TRUE(busy.requestTopic(QStringLiteral("SYSTEM")));
    EXPECT_FALSE(busy.execute(QStringLiteral("op ")));
    EXPECT_EQ(busy.lastError()->code(), hresult::CallRejected);
    EXPECT_TRUE(busy.execute(QStringLiteral("op "))); // repeated on the same conversation
    busy.close();
    sim->setGone(true);
    automation::DdeClient none(QString::fromLatin1(acadsim::kDdeService));
    EXPECT_FALSE(none.requestTopic(QStringLiteral("SYSTEM")));

    // the single drawing of release 14 is replaced by New
    sim->setGone(false);
    DispatchPtr d = doc(sim);
    d->call(QStringLiteral("New"), QString());
    EXPECT_EQ(sim->documentNames().size(), 1);
}

// A client has to look at the release: DDE answers for 14 only, and release 15 takes its commands
// by SendCommand.
TEST_F(AcadSimTest, Release15HasNoDdeService)
{
    auto sim = start();
    automation::DdeClient client(QString::fromLatin1(acadsim::kDdeService));
    EXPECT_FALSE(client.requestTopic(QStringLiteral("SYSTEM")));
}

TEST_F(AcadSimTest, DockableWindowsRunWithAutoCad)
{
    auto sim = start();
    // The dockable windows have a ProgID of their own, but their server is registered along with
    // the simulator.
    DispatchPtr containers = automation::getActiveObject(QString::fromLatin1(acadsim::kDockableProgId));
    EXPECT_EQ(containers, sim->dockableContainers());
    for (int i = 0; i < 2; ++i) {
        DispatchPtr w = automation::toDispatch(containers->call(QStringLiteral("Add"), QStringLiteral("OP_Tree.OCX.1")));
        // The captions differ only in case, so the check below shows that each window keeps its
        // own exact text.
        w->set(QStringLiteral("Caption"), i == 0 ? QStringLiteral("Orbiplan") : QStringLiteral("orbiplan"));
    }
    EXPECT_EQ(containers->get(QStringLiteral("Count")).toInt(), 2);
    DispatchPtr second = automation::toDispatch(containers->call(QStringLiteral("Item"), 1));
    EXPECT_EQ(second->get(QStringLiteral("caption")).toString(), QStringLiteral("orbiplan"));
    second->invoke(QStringLiteral("SHOWPROPPAGES"));
    // Handed to the second window only; the counters below must show it there and not on the
    // first.
    second->call(QStringLiteral("NEWSERVER"), sim->application());
    const QList<acadsim::DockableInfo> info = sim->dockables();
    ASSERT_EQ(info.size(), 2);
    EXPECT_EQ(info[1].progId, QStringLiteral("OP_Tree.OCX.1"));
    EXPECT_EQ(info[1].propertyPagesShown, 1);
    EXPECT_EQ(info[1].serversReceived, 1);
    EXPECT_EQ(info[0].serversReceived, 0);
    // With two windows the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(errorOf([&] { containers->call(QStringLiteral("Item"), 2); }).code(), hresult::InvalidArgument);
    sim->setGone(true);
    EXPECT_EQ(errorOf([] { automation::getActiveObject(QString::fromLatin1(acadsim::kDockableProgId)); }).code(),
              hresult::OperationUnavailable);
}

// The server pointer is kept through Quit and restart, so the same object has to serve before and
// after.
TEST_F(AcadSimTest, TheCatalogueServerNotesEveryNoticeWhileAutoCadRuns)
{
    auto sim = start();
    DispatchPtr server = automation::getActiveObject(QStringLiteral("opfsserv.application"));
    ASSERT_EQ(server, sim->catalogueServer());
    server->call(QStringLiteral("OPENSERVER"), QStringLiteral("OPNT0001"));
    server->invoke(QStringLiteral("RefreshObjList"));
    server->call(QStringLiteral("NOTIFY"), 10);
    // Ends the catalogue server only; AutoCAD goes on running, which is why the next notice can
    // start it again.
    server->invoke(QStringLiteral("Quit"));
    EXPECT_FALSE(sim->catalogueServerRunning());
    // A notice after Quit starts it anew, as CreateObject would.
    server->call(QStringLiteral("NOTIFY"), 10);
    EXPECT_TRUE(sim->catalogueServerRunning());
    // Notes use the server's own spelling, so RefreshObjList appears as REFRESHOBJLIST(). Text
    // arguments are quoted and numbers are not.
    EXPECT_EQ(sim->catalogueServerCalls(),
              (QStringList{QStringLiteral("OPENSERVER(\"OPNT0001\")"), QStringLiteral("REFRESHOBJLIST()"),
                           QStringLiteral("NOTIFY(10)"), QStringLiteral("Quit()"), QStringLiteral("NOTIFY(10)")}));
    // The table named by OPENSERVER is still known after Quit and the restart.
    EXPECT_EQ(sim->catalogueServerTable(), QStringLiteral("OPNT0001"));
    QStringList events;
    // Other objects may journal events as well, so only those of the catalogue server are kept.
    for (const acadsim::JournalEntry& e : sim->journal(acadsim::JournalEntry::Kind::Event))
        if (e.object == QLatin1String(acadsim::kCatalogueServerProgId))
            events << e.text;
    // Five calls give six events, because the notice after Quit first starts the server and then
    // reports the change.
    EXPECT_EQ(events, (QStringList{QStringLiteral("Katalogserver: Katalog OPNT0001"),
                                   QStringLiteral("Katalogserver: Objektliste neu aufbauen"),
                                   QStringLiteral("Katalogserver: Datensatz geändert"),
                                   QStringLiteral("Katalogserver beendet"), QStringLiteral("Katalogserver gestartet"),
                                   QStringLiteral("Katalogserver: Datensatz geändert")}));
    EXPECT_TRUE(sim->calls().contains(QStringLiteral("OPFSServ.Application.REFRESHOBJLIST")));
    // A wrong argument is the caller's error; nothing is noted.
    EXPECT_EQ(errorOf([&] { server->invoke(QStringLiteral("NOTIFY")); }).code(), hresult::BadParamCount);
    // Still the five calls from above, so the faulty one left no note.
    EXPECT_EQ(sim->catalogueServerCalls().size(), 5);
    // Without its AutoCAD there is no catalogue server.
    sim->setGone(true);
    EXPECT_EQ(errorOf([] { automation::getActiveObject(QString::fromLatin1(acadsim::kCatalogueServerProgId)); }).code(),
              hresult::OperationUnavailable);
    // Unlike after its own Quit, a call does not bring the server back here, since the AutoCAD it
    // depends on is gone.
    EXPECT_EQ(errorOf([&] { server->invoke(QStringLiteral("REFRESHOBJLIST")); }).code(), hresult::ServerUnavailable);
}
