#pragma once
// The catalogue window for the tests of its representation pages: support folders with files in
// the temporary drive, a line-type list, a block chooser that the test answers, the tick.
#include "catwin_fixture.h"

#include "maker/catalogueservers.h"
#include "platform/ui/classregistry.h"
#include "platform/ui/controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QTimerEvent>

namespace catwin_test {

namespace f = orbi::catalogue::field;

inline Row with(Row r, std::initializer_list<std::pair<const char*, QVariant>> fields)
{
    for (const auto& [field, value] : fields)
        r.append({QString::fromLatin1(field), value});
    return r;
}

class CataloguePagesTest : public CatalogueWindowTest {
protected:
    void SetUp() override
    {
        CatalogueWindowTest::SetUp();
        m_overrides.set(WDTAOBJVERW::supportPathReader(), [this] { return std::optional<QString>(supportPath); });
        m_overrides.set(WDTAOBJVERW::lineTypeReader(), [](const QStringList&) {
            return QStringList{QStringLiteral("continuous"), QStringLiteral("DASHED"), QStringLiteral("X")};
        });
        // The block chooser is another part's dialog: the test stands in for it and its user.
        ui::ClassRegistry::instance().registerClass(
            QStringLiteral("WDLGDWGCHOICE"), [this](QWidget* owner, const QVariantList& args) -> QObject* {
                auto* d = new QDialog(owner);
                d->setObjectName(QStringLiteral("WDLGDWGCHOICE"));
                d->setProperty("DWG", QString());
                chooserDirectories = args.value(0).toStringList();
                return d;
            });
    }

    // Files below the temporary drive C:, by a path relative to it ("SUP1/A.PAT").
    void writeFile(const QString& rel, const QByteArray& bytes)
    {
        const QString host = dir.path() + QLatin1Char('/') + rel;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(host).absolutePath()));
        QFile file(host);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The user of the block chooser picks `name` ("" cancels).
    void expectBlock(ui::TestResponder& ui, const QString& name)
    {
        ui.expectDialog(QStringLiteral("WDLGDWGCHOICE"), [name](QDialog* d) {
            d->setProperty("DWG", name);
            if (name.isEmpty())
                d->reject();
            else
                d->accept();
        });
    }
    // The user of the line-type choice picks the entry `name` ("" cancels).
    void expectLineType(ui::TestResponder& ui, const QString& name)
    {
        if (!name.isEmpty())
            ui.expectDialog(QStringLiteral("Linientyp wählen..."), {{QStringLiteral("LVAUSWAHL"), name}},
                            QStringLiteral("PB_OK"));
        else
            ui.expectDialog(QStringLiteral("Linientyp wählen..."), {}, QStringLiteral("PB_ABBRUCH"));
    }

    // Opens the window on the records and selects one of them and a tab.
    template <class Page>
    Page* openOn(const QList<Row>& rows, const char* code, const char* tab, int index)
    {
        open(rows);
        EXPECT_TRUE(window->SELECTITEM(QString::fromLatin1(code)));
        window->TABOBJVERW()->SELECTTAB(QString::fromLatin1(tab));
        auto* page = qobject_cast<Page*>(window->ATABS().at(index));
        EXPECT_TRUE(page);
        return page;
    }
    void tick()
    {
        QTimerEvent t(1);
        QApplication::sendEvent(window, &t);
    }
    // Moves to another record, dropping the edits of this one when there are any.
    void moveTo(ui::TestResponder& ui, const char* code)
    {
        if (server->CHANGED() || window->changed())
            ui.expectMessage(QStringLiteral("Objektverwaltung"),
                             QStringLiteral("Soll ich die geänderten Daten speichern?"), ui::id::NO);
        ASSERT_TRUE(window->SELECTITEM(QString::fromLatin1(code)));
    }
    QString field(const QString& name) const { return server->FIELDGET(name).toString(); }
    QString trimmedField(const QString& name) const { return server->FIELDGETTRIM(name).toString(); }
    template <class T = QWidget>
    static T* on(OBJVERWPAGE* page, const QString& name)
    {
        T* w = page->control<T>(name);
        EXPECT_TRUE(w) << name.toStdString();
        return w;
    }
    static bool enabledOn(OBJVERWPAGE* page, const QString& name) { return ui::isControlEnabled(on(page, name)); }
    // Whether every control of a list is switched on (true), off (false), or mixed (nullopt).
    static std::optional<bool> groupState(OBJVERWPAGE* page, const QStringList& names)
    {
        int onCount = 0;
        for (const QString& n : names)
            onCount += ui::isControlEnabled(on(page, n)) ? 1 : 0;
        if (onCount == 0)
            return false;
        if (onCount == names.size())
            return true;
        return std::nullopt;
    }

    QString supportPath;
    QStringList chooserDirectories;
};

} // namespace catwin_test
