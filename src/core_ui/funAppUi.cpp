/*
 * Connects the GUI to the core's service table and the maker's globals. INSTALLCOREWINDOWSERVICES
 * registers a factory for the progress window and PUBLISHEDITFIELDGLOBALS; registering publishes
 * nothing yet, the globals are set when that entry is called. The publishing step turns colour
 * codes into brushes and picks a font by a registry value and, for one setting, the INI. The
 * password prompt shares no state with the rest.
 */
#include "core_ui/funAppUi.h"

#include "core/funApp.h"
#include "core/services.h"
#include "core_ui/wdlgupdateobjektdbs.h"
#include "maker/globals_store.h"
#include "maker/inifilespec.h"
#include "maker/registry_functions.h"
#include "maker_ui/wdlgeingabe.h"

#include <QBrush>
#include <QFont>
#include <QVariant>

namespace orbi::core {

QColor toolkitColor(int code)
{
    // A code outside 0 to 7 gives black just as code 0 does, so a caller can't tell the two apart.
    switch (code) {
    case 0: return QColor(0, 0, 0);
    case 1: return QColor(0, 0, 255);
    case 2: return QColor(0, 255, 255);
    case 3: return QColor(0, 255, 0);
    case 4: return QColor(255, 0, 255);
    case 5: return QColor(255, 0, 0);
    case 6: return QColor(255, 255, 0);
    case 7: return QColor(255, 255, 255);
    default: return QColor(0, 0, 0);
    }
}

void PUBLISHEDITFIELDGLOBALS()
{
    // The variant holds a QBrush, so a reader has to take it out as that type, not as a colour.
    maker::SetGlobal(QStringLiteral("GOBRUSHFOCUS"), QVariant::fromValue(QBrush(toolkitColor(6))));
    maker::SetGlobal(QStringLiteral("GOBRUSHNOTFOCUS"), QVariant::fromValue(QBrush(toolkitColor(7))));
    QFont font; // the toolkit's default font
    const QString editFont =
        maker::RegistryReadString(QStringLiteral("CU"), kRegistryExtrasKey, QStringLiteral("Allgemein-EditFont"));
    if (editFont == QLatin1String("2")) {
        QFont courier(QStringLiteral("Courier"), 10);
        courier.setStyleHint(QFont::TypeWriter);
        maker::SetGlobal(QStringLiteral("EDITFONT"), QVariant::fromValue(courier));
    } else if (editFont == QLatin1String("3")) {
        // "Face,points[,...]" as QFont writes it; an empty or unreadable description keeps the
        // default font.
        const QString description =
            OINI() ? OINI()->GETSTRING(QStringLiteral("Fonts"), QStringLiteral("EditFont")) : QString();
        if (!description.trimmed().isEmpty())
            font.fromString(description.trimmed());
        // Set even when OINI() is null or the entry is blank: EDITFONT then holds the default
        // font, whereas an unrecognised registry value sets nothing here.
        maker::SetGlobal(QStringLiteral("EDITFONT"), QVariant::fromValue(font));
    }
}

QString GETTBPASSWORT()
{
    maker::WDLGEINGABE dialog(nullptr, QStringLiteral("Bitte geben Sie das Passwort für die Topobase ein"), true);
    dialog.raise();
    dialog.activateWindow();
    dialog.SHOW();
    dialog.raise();
    dialog.activateWindow();
    return dialog.EINGABE();
}

namespace {

// The migration's progress window: shown while the object lives.
class ProgressWindow final : public UpdateProgress {
public:
    ProgressWindow() { m_dialog.SHOW(); }
    // The body runs before m_dialog is destroyed, so the dialog is ended while it still exists.
    ~ProgressWindow() override { m_dialog.ENDDIALOG(); }
    void setANZAHLDATEIEN(std::uint32_t total) override { m_dialog.setANZAHLDATEIEN(total); }
    void setANZAHLSAETZE(std::uint32_t total) override { m_dialog.setANZAHLSAETZE(total); }
    void setDATEI(const QString& text) override { m_dialog.setDATEI(text); }
    void setSATZ(const QString& text) override { m_dialog.setSATZ(text); }
    void UPDATEBARDATEI(std::uint32_t n) override { m_dialog.UPDATEBARDATEI(n); }
    void UPDATEBARSATZ(std::uint32_t n) override { m_dialog.UPDATEBARSATZ(n); }

private:
    WDLGUPDATEOBJEKTDBS m_dialog{nullptr};
};

} // namespace

void INSTALLCOREWINDOWSERVICES()
{
    services().update([](Services& s) {
        // Each call builds and shows a new window that the caller owns; destroying the object ends
        // the dialog.
        s.updateProgress = []() -> std::unique_ptr<UpdateProgress> { return std::make_unique<ProgressWindow>(); };
        s.publishEditFieldGlobals = PUBLISHEDITFIELDGLOBALS;
    });
}

} // namespace orbi::core
