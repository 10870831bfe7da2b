// Language choice and the numbered text tables that stand in for the language libraries.
#include "core_fixture.h"

#include "core/funApp.h"
#include "core/langlib.h"
#include "platform/registry/registry.h"

#include <QFile>
#include <QMap>

using namespace orbi;
using orbi::test::CoreTest;
using orbi::test::readHostFile;
using orbi::test::writeHostFile;

namespace {

// Checks how the program chooses a language and gets its numbered texts, first on the shipped
// tables in the source tree, which this path names, then on copies in the private installation.
// The registry value leads to a library name, LOADLANGUAGELIB reads the table that belongs to it,
// and GETRESSTRING looks up a number or returns the caller's default. Choosing and loading are
// separate steps, and a choice has no effect on the texts until the load.
const QString kTexts = QStringLiteral(ORBI_SOURCE_DIR "/resources/texts/");

// Every number the system asks for, with the default its caller passes.
const QMap<int, QString>& callerDefaults()
{
    // Must be kept in step with the tables: the test below demands the same count and the same
    // German wording, so a new number has to be added here and in all four files.
    static const QMap<int, QString> defaults = {
        {60801, QStringLiteral("%text1% ist nicht vorhanden!\r\nBitte installieren Sie Orbiplan neu!")},
        {61001, QStringLiteral("Loading...")},
        {61002, QStringLiteral("Orbiplan Tessaron Zelvi Manager")},
        {61003, QStringLiteral("Datei %text1% mit Datei %text2% überschreiben?")},
        {61004, QStringLiteral("Datei überschreiben?")},
        {61005, QStringLiteral("Name")},
        {61006, QStringLiteral("Größe")},
        {61007, QStringLiteral("Geändert am")},
        {61008, QStringLiteral("Geändert um")},
        {61009, QStringLiteral("Änderung vom")},
        {61010, QStringLiteral("&Neu erstellen")},
        {61011, QStringLiteral("Ö&ffnen")},
        {61012, QStringLiteral("Dateityp")},
        {61013, QStringLiteral("&Ansicht")},
        {61014, QStringLiteral("&Große Symbole")},
        {61015, QStringLiteral("&Kleine Symbole")},
        {61016, QStringLiteral("&Details")},
        {61017, QStringLiteral("&Liste")},
        {61018, QStringLiteral("Zeichnungen importieren")},
    };
    return defaults;
}

QHash<int, QString> table(const QString& name)
{
    QFile f(kTexts + name);
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    // Starts at -1 so that the 0 expected below must have been written by the parser.
    int bad = -1;
    auto texts = core::langlib::parse(f.readAll(), &bad);
    EXPECT_EQ(bad, 0) << name.toStdString();
    return texts;
}

TEST(CoreLanguage, LibraryChoiceByLanguageValue)
{
    // Upper and lower case are equal, but the word must stand at the very start and be spelled
    // without accent: "Français" and " ENGLISH" with its leading blank both end at the German
    // library, as does an empty value.
    const QList<QPair<QString, QString>> cases = {
        {"DEUTSCH", "OP_DEUTSCH.DLL"},      {"english", "OP_ENGLISH.DLL"},
        {"English", "OP_ENGLISH.DLL"},      {"francais", "OP_FRANCAIS.DLL"},
        {"ITALIANO", "OP_ITALIANO.DLL"},    {"Deutsch (Schweiz)", "OP_DEUTSCH.DLL"},
        {"Français", "OP_DEUTSCH.DLL"},     {"", "OP_DEUTSCH.DLL"},
        {" ENGLISH", "OP_DEUTSCH.DLL"},
    };
    for (const auto& [language, library] : cases)
        EXPECT_EQ(core::LANGUAGELIBRARY(language), library) << language.toStdString();
}

TEST(CoreLanguage, EveryTableHoldsEveryNumberAndGermanHoldsTheDefaults)
{
    const auto german = table(QStringLiteral("OP_DEUTSCH.txt"));
    // Equal counts together with the comparison of each default show that the table holds no
    // further numbers. A missing number would give an empty string and fail in the loop.
    EXPECT_EQ(german.size(), callerDefaults().size());
    for (auto it = callerDefaults().cbegin(); it != callerDefaults().cend(); ++it)
        EXPECT_EQ(german.value(it.key()), it.value()) << it.key();
    for (const char* name : {"OP_ENGLISH.txt", "OP_FRANCAIS.txt", "OP_ITALIANO.txt"}) {
        const auto other = table(QString::fromUtf8(name));
        auto numbers = other.keys();
        auto expected = german.keys();
        // QHash returns its keys in no fixed order, so both lists are sorted before they are
        // compared.
        std::sort(numbers.begin(), numbers.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(numbers, expected) << name;
        for (auto it = other.cbegin(); it != other.cend(); ++it) {
            EXPECT_FALSE(it.value().trimmed().isEmpty()) << name << " " << it.key();
            // The placeholders the callers replace survive the translation.
            for (const char* ph : {"%text1%", "%text2%"})
                EXPECT_EQ(it.value().contains(QLatin1String(ph)), german.value(it.key()).contains(QLatin1String(ph)))
                    << name << " " << it.key();
        }
        // The tables write the line break as an escape; a real one here shows that parsing has
        // replaced it.
        EXPECT_TRUE(other.value(60801).contains(QStringLiteral("\r\n"))) << name;
    }
}

TEST(CoreLanguage, ParserUnescapesSkipsCommentsAndCountsBadLines)
{
    int bad = 0;
    // The two bad lines are "kaputt", which has no tab, and the one with nothing before its tab.
    // The comment and the blank line do not count as bad. The last two lines end in a bare line
    // feed, which must work like the carriage return and line feed of the others.
    const auto texts = core::langlib::parse(
        "# Kommentar\r\n\r\n100\tZeile 1\\r\\nZeile 2\r\n101\tC:\\\\PLAN\\\\ \\x\r\nkaputt\r\n\tohne Nummer\r\n"
        "100\tneu\n102\t\xC4nderung\n",
        &bad);
    EXPECT_EQ(bad, 2);
    EXPECT_EQ(texts.value(100), QStringLiteral("neu")); // a later line wins
    // A doubled backslash becomes one, while the unknown escape \x stays as it is, backslash
    // included.
    EXPECT_EQ(texts.value(101), QStringLiteral("C:\\PLAN\\ \\x"));
    EXPECT_EQ(texts.value(102), QStringLiteral("Änderung")); // not UTF-8: read as Windows-1252
    EXPECT_EQ(core::langlib::unescape(QStringLiteral("a\\r\\nb\\tc")), QStringLiteral("a\r\nb\tc"));
    EXPECT_EQ(core::langlib::tableFileName(QStringLiteral("OP_DEUTSCH.DLL")), QStringLiteral("OP_DEUTSCH.txt"));
}

TEST_F(CoreTest, TextsComeFromTheChosenLibraryElseFromTheDefault)
{
    for (const char* name : {"OP_DEUTSCH.txt", "OP_ENGLISH.txt"})
        ASSERT_TRUE(writeHostFile(host("PLANUNG/DBK/") + QLatin1String(name), readHostFile(kTexts + QLatin1String(name))));
    const QString extras = QStringLiteral("SOFTWARE\\Maltrix\\Orbiplan\\TessaronZelvi\\Extras");
    registry::writeString(registry::Hive::CurrentUser, extras, "Language", "english");

    // Before the load the defaults answer.
    core::CHOOSELANGUAGE();
    // The language is kept in upper case although the registry holds "english".
    EXPECT_EQ(core::gcLanguage, QStringLiteral("ENGLISH"));
    EXPECT_EQ(core::gcLanguageLib, QStringLiteral("OP_ENGLISH.DLL"));
    // The library is chosen but not yet loaded, so the default still answers.
    EXPECT_EQ(core::GETRESSTRING(QStringLiteral("Größe"), 61006), QStringLiteral("Größe"));

    ASSERT_NE(core::LOADLANGUAGELIB(), 0u);
    EXPECT_EQ(core::GETRESSTRING(QStringLiteral("Größe"), 61006), QStringLiteral("Size"));
    // The default "x" differs from the table's text on purpose: a lookup that failed would show at
    // once.
    EXPECT_EQ(core::GETRESSTRING(QStringLiteral("x"), 60801),
              QStringLiteral("%text1% does not exist!\r\nPlease reinstall Orbiplan!"));
    // A number the library lacks: the caller's default.
    EXPECT_EQ(core::GETRESSTRING(QStringLiteral("Vorgabe"), 12345), QStringLiteral("Vorgabe"));

    // Freed (as at shut-down): the defaults again.
    core::FREELANGUAGELIB();
    EXPECT_EQ(core::ghLanguageLib, 0u);
    EXPECT_EQ(core::GETRESSTRING(QStringLiteral("Größe"), 61006), QStringLiteral("Größe"));

    // A language whose library is missing: handle 0, defaults everywhere.
    registry::writeString(registry::Hive::CurrentUser, extras, "Language", "Italiano");
    core::CHOOSELANGUAGE();
    // The choice goes by the registry value alone and does not ask whether the table exists; only
    // the load reports that, with handle 0.
    EXPECT_EQ(core::gcLanguageLib, QStringLiteral("OP_ITALIANO.DLL"));
    EXPECT_EQ(core::LOADLANGUAGELIB(), 0u);
    EXPECT_EQ(core::GETRESSTRING(QStringLiteral("Name"), 61005), QStringLiteral("Name"));

    // An unknown or missing value: German.
    registry::deleteValue(registry::Hive::CurrentUser, extras, "Language");
    core::CHOOSELANGUAGE();
    // The language stays empty and is not replaced by a German name, while the library falls back
    // to the German one.
    EXPECT_EQ(core::gcLanguage, QString());
    EXPECT_EQ(core::gcLanguageLib, QStringLiteral("OP_DEUTSCH.DLL"));
    ASSERT_NE(core::LOADLANGUAGELIB(), 0u);
    EXPECT_EQ(core::GETRESSTRING(QStringLiteral("-"), 61009), QStringLiteral("Änderung vom"));
}

TEST_F(CoreTest, LibraryIsFoundWithoutRegardToCaseAndInTheCurrentFolder)
{
    // The program's folder first; the table file found whatever its letter case on disk.
    ASSERT_TRUE(writeHostFile(host("PLANUNG/DBK/op_english.TXT"), "61005\tName (DBK)\n"));
    ASSERT_TRUE(writeHostFile(host("PLANUNG/op_francais.txt"), "61005\tNom\n"));
    // Sets the library name directly, so this test needs no registry value and covers the search
    // for the file alone.
    core::gcLanguageLib = QStringLiteral("OP_ENGLISH.DLL");
    ASSERT_NE(core::LOADLANGUAGELIB(), 0u);
    EXPECT_EQ(core::GETRESSTRING(QString(), 61005), QStringLiteral("Name (DBK)"));
    ASSERT_TRUE(vfs::setCurrentDirectory(QStringLiteral("C:\\PLANUNG\\")));
    core::gcLanguageLib = QStringLiteral("OP_FRANCAIS.DLL");
    // Loads without freeing the English table first; from then on the newly loaded one must
    // answer.
    ASSERT_NE(core::LOADLANGUAGELIB(), 0u);
    EXPECT_EQ(core::GETRESSTRING(QString(), 61005), QStringLiteral("Nom"));
}

} // namespace
