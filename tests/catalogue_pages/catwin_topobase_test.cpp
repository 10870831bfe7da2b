// The catalogue window's "Topobase": the password is asked each time, and the display models of
// the window's table go to the Topobase through the exchange file of the link.
#include "catwin_fixture.h"

#include "maker_ui/op_tb.h"

#include <QAbstractButton>
#include <QXmlStreamReader>

using namespace catwin_test;

namespace {

// The exchange file as lines "element attribute=value ...", attributes in the file's order.
QStringList exchangeLines(const QString& hostPath)
{
    QFile f(hostPath);
    // A file that cannot be opened gives one marker line, so the comparison in the test fails with
    // a readable difference.
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<fehlt>")};
    QXmlStreamReader xml(&f);
    QStringList out;
    while (!xml.atEnd()) {
        // Only start elements make a line, in document order; text and end tags are passed over,
        // so the result shows the sequence of elements but not their nesting.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        QString line = xml.name().toString();
        // The value of "erstellt" is kept out of the lines, so the expected list need not know it.
        for (const QXmlStreamAttribute& a : xml.attributes())
            if (a.name() != QLatin1String("erstellt"))
                line += QLatin1Char(' ') + a.name().toString() + QLatin1Char('=') + a.value().toString();
        out << line;
    }
    // A parse error also ends the loop, because atEnd() then turns true. The lines read up to
    // there stay and the error follows them, which tells a broken file from a short one.
    if (xml.hasError())
        out << QStringLiteral("<Fehler> ") + xml.errorString();
    return out;
}

TEST_F(CatalogueWindowTest, TopobaseAsksThePasswordEachTimeAndWritesTheTablesDisplayModels)
{
    m_overrides.preserve(maker::topobaseFolder());
    // The display codes are one blank-separated text: "HA HF" is expected as HA for the version sw
    // and HF for farbig, while the single "MARKI2" below serves both versions. The group 01000 has
    // no codes and so gets no Objekt element.
    Row area = row("01100", "Wohnbaufläche", 1, "HA HF");
    area << QPair<QString, QVariant>{QStringLiteral("HPNAME"), QStringLiteral("ANSI31,_I")}
         << QPair<QString, QVariant>{QStringLiteral("HPNAME_F"), QStringLiteral("SOLID,_I")}
         << QPair<QString, QVariant>{QStringLiteral("L_S_NAM"), QStringLiteral("BS-WOHN")}
         << QPair<QString, QVariant>{QStringLiteral("L_S_FAR"), QStringLiteral("  7")}
         << QPair<QString, QVariant>{QStringLiteral("L_F_NAM"), QStringLiteral("BF-WOHN")};
    WDTAOBJVERW* w = open({row("01000", "Wohnen"), area, row("03104", "Straßenbegrenzung", 2, "MARKI2")});
    ASSERT_TRUE(w);
    auto* button = qobject_cast<QAbstractButton*>(w->control(QStringLiteral("PBTOPOBASE")));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Erzeugt Darstellungsmodelle für die Topobase"));

    ui::TestResponder ui;
    // No password: nothing further.
    ui.expectDialog(QStringLiteral("WDLGEINGABE"), {{QStringLiteral("SLEEINGABE"), QStringLiteral("   ")}}, QStringLiteral("PB_OK"));
    // The click returns only after the dialogs it opens have been answered, so each expectation
    // has to be queued before it. Three blanks count as no password, and no WDLGTBDA is expected
    // here.
    button->click();

    // Asked again, and the dialog shows what it was given, never the password.
    ui.expectDialog(QStringLiteral("WDLGEINGABE"), {{QStringLiteral("SLEEINGABE"), QStringLiteral("geheim")}},
                    QStringLiteral("PB_OK"));
    QStringList info;
    QString target;
    // The dialog's texts are copied out while it is open, as the checks come after the click has
    // returned. PBSCHREIBEN goes last because it starts the writing that the message below
    // reports.
    ui.expectDialog(QStringLiteral("WDLGTBDA"), [&](QDialog* d) {
        auto* dialog = qobject_cast<maker::WDLGTBDA*>(d);
        ASSERT_TRUE(dialog);
        info = dialog->INFO();
        target = dialog->ZIELDATEI();
        dialog->PBSCHREIBEN();
    });
    // Two objects out of three rows: 01100 and 03104 carry display codes, 01000 does not.
    ui.expectMessage(QStringLiteral("Darstellungsmodelle für die Topobase"),
                     QStringLiteral("Die Darstellungsmodelle von 2 Objekten sind für die Topobase in\r\nC:\\DBK\\TBDARST.XML\r\ngeschrieben."));
    button->click();
    EXPECT_EQ(info.first(), QStringLiteral("Katalogtabelle: C:\\DBK\\OPNT0009.DBF"));
    EXPECT_TRUE(info.contains(QStringLiteral("Topobase-Passwort: eingegeben (wird nicht angezeigt)")));
    EXPECT_TRUE(info.filter(QStringLiteral("geheim")).isEmpty());
    // Without a project the file lies beside the table.
    EXPECT_EQ(target, QStringLiteral("C:\\DBK\\TBDARST.XML"));

    // The raw bytes are searched, so the password would be found in any part of the file, also in
    // what exchangeLines leaves out. An unreadable file gives an empty array here and is caught by
    // the comparison that follows.
    const QByteArray bytes = [&] {
        QFile f(hostPath(QStringLiteral("TBDARST.XML")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_FALSE(bytes.contains("geheim"));
    // Blanks within a value survive, as in the colour "  7", and an unset colour leaves the
    // attribute out, as for BF-WOHN. The profile attribute is written even when it is empty.
    EXPECT_EQ(exchangeLines(hostPath(QStringLiteral("TBDARST.XML"))),
              (QStringList{"TopobaseAustausch version=1 art=Darstellungsmodell",
                           "Quelle arbeitsverzeichnis=C:\\DBK\\ profil= tabelle=C:\\DBK\\OPNT0009.DBF",
                           "Objekt schluessel=01100 bezeichnung=Wohnbaufläche topologie=Fläche",
                           "Darstellung version=sw code=HA schraffur=ANSI31,_I",
                           "Darstellung version=farbig code=HF schraffur=SOLID,_I",
                           "Layer gruppe=S name=BS-WOHN farbe=  7",
                           "Layer gruppe=F name=BF-WOHN",
                           "Objekt schluessel=03104 bezeichnung=Straßenbegrenzung topologie=Linie",
                           "Darstellung version=sw code=MARKI2",
                           "Darstellung version=farbig code=MARKI2"}));

    // With a project at work, its folder is offered; leaving the dialog writes nothing there.
    m_overrides.set(maker::topobaseFolder(), [] { return QStringLiteral("C:\\PROJEKT\\SACHDAT"); });
    ui.expectDialog(QStringLiteral("WDLGEINGABE"), {{QStringLiteral("SLEEINGABE"), QStringLiteral("geheim")}},
                    QStringLiteral("PB_OK"));
    ui.expectDialog(QStringLiteral("WDLGTBDA"), [&](QDialog* d) {
        auto* dialog = qobject_cast<maker::WDLGTBDA*>(d);
        ASSERT_TRUE(dialog);
        target = dialog->ZIELDATEI();
        dialog->PBABBRUCH();
    });
    // The method is called directly this time; the password is asked for again although it was
    // given before.
    w->PBTOPOBASE();
    EXPECT_EQ(target, QStringLiteral("C:\\PROJEKT\\SACHDAT\\TBDARST.XML"));
    // Offering a target must not create its folder, so a dialog left through PBABBRUCH leaves no
    // PROJEKT directory behind.
    EXPECT_FALSE(QDir(dir.path()).exists(QStringLiteral("PROJEKT")));
}

} // namespace
