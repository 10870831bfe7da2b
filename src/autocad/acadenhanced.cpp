/*
 * Attaches to AutoCAD over automation, starting it if need be, and then works with it: drawings,
 * the Map version and a dockable tree window. ACADSTART is the main path. It sets up release,
 * product and profile in the registry, attaches, waits for a version answer, then checks profile
 * and support path, and quits and attaches again when that path had to change. The attach loop
 * leaves its results in the shared OACAD and CACADVERSION, and the drawing functions go through
 * OACAD, so ACADSTART has to come before them. The tree window functions fetch their own
 * automation object through getOrCreate instead.
 */
#include "autocad/acadenhanced.h"

#include "autocad/fundde_ole.h"
#include "autocad/supportpath.h"
#include "core/funApp.h"
#include "maker/globals_store.h"
#include "maker/inifilespec.h"
#include "maker/registry_functions.h"
#include "platform/automation/objecttable.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace orbi::autocad {

using automation::DispatchPtr;
using automation::toDispatch;

namespace {

// CurVer exists on two levels. Under this key it names the current release, such as R15.0; under
// the release's own key it names the current product, whose subkey holds ProductName and whose
// name is also part of the profiles path.
const QString kAutodeskKey = QStringLiteral("Software\\Autodesk\\AutoCAD");
const QString kRelease15 = QStringLiteral("R15.0");
const QString kRelease15Key = QStringLiteral("Software\\Autodesk\\AutoCAD\\R15.0");
const QString kCurVer = QStringLiteral("CurVer");
const QString kTitleStart = QStringLiteral("AutoCAD - Start");

// Without an ini object the answer is empty, the same as for an entry without a value, so callers
// need only one test for "not set".
QString iniString(const QString& section, const QString& key)
{
    const maker::INIFILESPEC* ini = core::OINI();
    return ini ? ini->GETSTRING(section, key) : QString();
}

QString currentDirectory() { return QString(vfs::currentDrive()) + QChar(':') + vfs::currentDirectory(); }

// The callers take a value that is not a string as "AutoCAD gave no answer". An empty string still
// counts as an answer.
bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

// The wait for AutoCAD's restart: no input is taken, but every window of the program is painted
// (the start window would otherwise show the support-path box it had over it until the end), and
// the start-up is told what is being waited for.
void waitForRestart(std::chrono::milliseconds duration)
{
    // A zero or negative duration returns before the notice is given, so nothing is announced that
    // does not happen.
    if (duration.count() <= 0)
        return;
    // An unset notice is an empty std::function and tests false, so the wait also works when no
    // start window listens.
    if (const StartNotice& notice = acadStartNotice().get())
        notice(QStringLiteral("Ich lade ") + GETACADVERSION() + QStringLiteral(" neu..."));
    const QDeadlineTimer deadline(duration);
    for (;;) {
        // User input is held back, not discarded, so a click cannot start other work in the middle
        // of ACADSTART. Events are processed before the time is tested, so the windows are painted
        // at least once even for a very short wait.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        // Sleeps for at most 50 ms between paints and never beyond the deadline: with 120 ms left
        // the sleeps are about 50, 50 and 20 ms.
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, 50)));
    }
}

// The key of the user's AutoCAD profiles of the current release-15 product; empty when the
// registry names no product.
QString profilesKey()
{
    // The product comes from the machine's hive, while callers use the resulting path under the
    // user's hive. With CurVer "X" the result is "Software\Autodesk\AutoCAD\R15.0\X\Profiles". It
    // is read afresh on each call because CHKACADCURVER may have changed CurVer in between.
    const QString product = maker::CLASS_HKLM().QUERYSTRING(kRelease15Key, kCurVer);
    if (product.isEmpty())
        return {};
    return kRelease15Key + QChar('\\') + product + QStringLiteral("\\Profiles");
}

// Profile names are registry key names: the same name in another letter case is the same profile.
QString findProfile(const QStringList& profiles, const QString& name)
{
    // Returns the spelling found in the list, not the one asked for, so a caller that writes the
    // name back keeps the existing one. An empty result means no match.
    for (const QString& p : profiles)
        if (p.compare(name, Qt::CaseInsensitive) == 0)
            return p;
    return {};
}

// A plain substring test on the upper-cased name: "AutoCAD Map 2000" passes, and an empty name (no
// product, or no ProductName value) does not.
bool isMapProduct(const QString& productName)
{
    const QString upper = productName.toUpper();
    return upper.contains(QLatin1String("MAP")) || upper.contains(QLatin1String("LAND DEVELOPMENT"));
}

// "A;B;" as the box lists entries: each on a line of its own, ending in ";".
QString perLine(QString entries) { return entries.replace(QChar(';'), QStringLiteral(";\r\n")); }

// Step 4 of the start: AutoCAD starts with the profile the default value of its profiles key
// names.
void preselectProfile(const QString& profile)
{
    const QString key = profilesKey();
    if (key.isEmpty())
        return;
    maker::CLASS_HKCU hkcu;
    const QString found = findProfile(hkcu.GETSUBKEYS(key), profile);
    // The empty value name addresses the key's default value. A profile that does not exist yet is
    // not written here, as the default would then name nothing; CHKACADPROFILE creates it once
    // AutoCAD runs.
    if (!found.isEmpty())
        hkcu.SETSTRING(key, QString(), found);
}

// Prefers a running instance, so that no second one is started beside it. Automation errors of
// both attempts are swallowed, and a null pointer tells the caller that neither worked.
DispatchPtr getOrCreate(const QString& progId)
{
    try {
        return automation::getActiveObject(progId);
    } catch (const automation::Error&) {
    }
    try {
        return automation::createObject(progId);
    } catch (const automation::Error&) {
    }
    return {};
}

} // namespace

Service<StartNotice>& acadStartNotice()
{
    // A function-local static is built on first use, so the slot can be reached from other source
    // files whatever the order of their static initialisation.
    static Service<StartNotice> slot;
    return slot;
}

// ---- release, profile, support path ----------------------------------------------------------------

void CHKACADCURVER()
{
    maker::CLASS_HKLM hklm;
    const QString current = hklm.QUERYSTRING(kAutodeskKey, kCurVer);
    const QStringList releases = hklm.GETSUBKEYS(kAutodeskKey);
    // An empty CurVer counts as another release too. R15.0 is made current only when its subkey
    // exists; either way the function goes on to the product level below.
    if (current != kRelease15) {
        if (releases.contains(kRelease15, Qt::CaseInsensitive)) {
            hklm.SETSTRING(kAutodeskKey, kCurVer, kRelease15);
            ui::infoBox(nullptr, kTitleStart,
                        QStringLiteral("Sie haben zuletzt mit einer alten AutoCAD-Version gearbeitet.\r\n"
                                       "Ich habe die AutoCAD 2000 - Produktfamilie als aktuelle Version gesetzt!"));
        } else {
            ui::warningBox(nullptr, kTitleStart,
                           QStringLiteral("Ich habe keine gültige AutoCAD Map oder LDDT-Version gefunden!\r\n"
                                          "Bitte überprüfen Sie die Installation!"));
        }
    }

    // Read from the R15.0 key itself, whichever release was current before. Without a product the
    // name stays empty, and isMapProduct then turns it down.
    const QString product = hklm.QUERYSTRING(kRelease15Key, kCurVer);
    const QStringList products = hklm.GETSUBKEYS(kRelease15Key);
    const QString productName =
        product.isEmpty() ? QString() : hklm.QUERYSTRING(kRelease15Key + QChar('\\') + product, QStringLiteral("ProductName"));
    if (isMapProduct(productName))
        return;
    if (products.isEmpty()) {
        ui::warningBox(nullptr, kTitleStart,
                       QStringLiteral("Ich habe keine gültige AutoCAD Map-Version gefunden!\r\n"
                                      "Bitte überprüfen Sie die Installation!"));
        return;
    }
    // The first Map or Land Development product other than the current one is taken, and the loop
    // ends there whether or not the write held. The current one is skipped because its name was
    // already turned down above.
    for (const QString& key : products) {
        const QString name = hklm.QUERYSTRING(kRelease15Key + QChar('\\') + key, QStringLiteral("ProductName"));
        if (!isMapProduct(name) || key.toUpper() == product.toUpper())
            continue;
        hklm.SETSTRING(kRelease15Key, kCurVer, key);
        // Writing to the machine's hive can fail, for instance for lack of rights, so the value is
        // read back. If it did not change, the user is asked to start the right product himself
        // instead of being told that it was set.
        const QString readBack = hklm.QUERYSTRING(kRelease15Key, kCurVer);
        if (readBack != key) {
            ui::infoBox(nullptr, kTitleStart,
                        QStringLiteral("Die zuletzt geöffnete Sitzung war keine AutoCAD Map- oder LDDT-Sitzung.\r\n"
                                       "Bitte starten Sie erst AutoCAD Map oder Land Development Desktop und\r\n"
                                       "öffnen Sie dann erneut Orbiplan Tessaron Zelvi!"));
        } else {
            ui::infoBox(nullptr, kTitleStart,
                        QStringLiteral("Die zuletzt geöffnete Sitzung war keine AutoCAD Map- oder LDDT-Sitzung.\r\nIch habe ") +
                            name + QStringLiteral("aktuell gesetzt!"));
        }
        break;
    }
}

bool CHKACADPROFILE(const QString& profile)
{
    core::LOGGING(QStringLiteral("Prüfe AutoCAD-Profil, Arbeitsverzeichnis: ") + core::WORKDIRECTORY() +
                  QStringLiteral(" Aktuelles Verzeichnis: ") + currentDirectory());
    // Release 15 is handled through its Preferences.Profiles object, release 14 through the
    // ACTIVEPROFILE property alone, without creating a profile. A FALSE from here makes ACADSTART
    // skip visibility, support path and restart.
    if (isRelease15()) {
        if (!OACAD)
            return false;
        // The existing profiles are listed from the registry. When it names no product the list is
        // empty, and the profile is treated as a new one.
        const QString key = profilesKey();
        const QStringList profiles = key.isEmpty() ? QStringList() : maker::CLASS_HKCU().GETSUBKEYS(key);
        // These two run under the caller's handling: an error ends the caller's step.
        const DispatchPtr profs = automation::getPath(OACAD, QStringLiteral("Preferences.Profiles")).value<DispatchPtr>();
        if (!profs)
            throw automation::Error::client(automation::hresult::TypeMismatch, QStringLiteral("Type mismatch"),
                                            QStringLiteral("Profiles"));
        // A profile of that name in another letter case is the same registry key: copying onto it
        // would overwrite its settings.
        if (findProfile(profiles, profile).isEmpty())
            profs->call(QStringLiteral("CopyProfile"), profs->get(QStringLiteral("ActiveProfile")), profile);
        // Set after the copy, so that a newly created profile exists by the time it is named.
        profs->set(QStringLiteral("ActiveProfile"), profile);

        RetryWindow handler; // ACADERROR in force for the confirming read
        // The first successful read decides, even when it shows another profile. A failed read is
        // repeated after a pause, up to profileReads times, unless the error says that AutoCAD is
        // gone; running out of reads gives FALSE.
        for (int i = 0; i < bridgeSettings().profileReads; ++i) {
            const automation::Result r = automation::attempt([&] { return profs->get(QStringLiteral("ActiveProfile")); });
            if (r.ok())
                return r.value.toString().compare(profile, Qt::CaseInsensitive) == 0;
            if (isGoneError(*r.error))
                break;
            retryPause(handler);
        }
        return false;
    }
    if (isRelease14()) {
        ACADSETPROPERTY(QStringLiteral("ACTIVEPROFILE"), profile);
        const QVariant active = ACADGETPROPERTY(QStringLiteral("ACTIVEPROFILE"));
        return isText(active) && active.toString().compare(profile, Qt::CaseInsensitive) == 0;
    }
    return false;
}

bool CHKACADSUPPORTPATH(const QString& sysPath, const QString& productTitle)
{
    // Upper case lets the "\SYS\" replacement below match whatever case the path was given in.
    const QString sys = sysPath.toUpper();
    core::LOGGING(QStringLiteral("ChkAcadSupportPath SysPath(1): ") + sys);
    // Each folder is made from the SYS path by exchanging "\SYS\", so sysPath has to end in it,
    // backslash included: "C:\ORBI\SYS\" with "\PRG" gives "C:\ORBI\PRG". The replacements carry
    // no closing backslash, so the results have none either.
    const auto derive = [&](const char* replacement) {
        QString dir = sys;
        return dir.replace(QStringLiteral("\\SYS\\"), QString::fromLatin1(replacement));
    };
    const QString prg = derive("\\PRG");
    core::LOGGING(QStringLiteral("ChkAcadSupportPath PrgPath: ") + prg);
    const QString gfk = derive("\\GFK");
    core::LOGGING(QStringLiteral("ChkAcadSupportPath GFKPath: ") + gfk);
    const QString usr = derive("\\USR");
    core::LOGGING(QStringLiteral("ChkAcadSupportPath cUSRPath: ") + usr);
    const QString mnu = derive("\\MNU");
    core::LOGGING(QStringLiteral("ChkAcadSupportPath cMNUPath: ") + mnu);
    const bool tessaron = productTitle.toUpper().contains(QLatin1String("TESSARON"));
    QString dgm;
    if (tessaron) {
        dgm = derive("\\DGM");
        core::LOGGING(QStringLiteral("ChkAcadSupportPath cDGMPath: ") + dgm);
    }
    // This only takes off the closing backslash. The root further down relies on that: from
    // "C:\ORBI\SYS" the last four characters are cut, leaving "C:\ORBI".
    const QString sysDir = derive("\\SYS");
    core::LOGGING(QStringLiteral("ChkAcadSupportPath SysPath(2): ") + sysDir);

    const QVariant read = ACADGETPROPERTY(QStringLiteral("SUPPORTPATH"));
    if (!isText(read)) {
        // AutoCAD did not tell its support path: leave it as it is rather than replace it by the
        // product's directories alone, and do not restart AutoCAD for it.
        core::LOGGING(QStringLiteral("AcadSupportPath: ") + QStringLiteral("?"));
        return true;
    }
    const QString support = read.toString();
    core::LOGGING(QStringLiteral("AcadSupportPath: ") + support);

    QStringList wanted{sysDir, prg, gfk, usr, mnu};
    // The DGM folder is wanted only when its ARX file is really there, so an installation without
    // it gets no useless entry.
    if (tessaron && vfs::isFile(dgm + QStringLiteral("\\DUNVEX.ARX")))
        wanted << dgm;
    // The installation's own AutoCAD support folder (blocks, hatch patterns, line types), where
    // it has one: it goes and comes with the installation like the folders above.
    const QString supportDir = derive("\\SUPPORT");
    if (vfs::isDirectory(supportDir)) {
        core::LOGGING(QStringLiteral("ChkAcadSupportPath SupportPath: ") + supportDir);
        wanted << supportDir;
    }
    // The installation's root: its folders are the root's children. Another installation's
    // folders go when this one puts its own there, so the path does not grow with every
    // installation that ever ran and nothing is found twice along it.
    const QString root = sysDir.endsWith(QLatin1String("\\SYS")) ? sysDir.chopped(4) : sysDir;
    const SupportPathChange change = PLACEINSTALLATIONFOLDERS(support, root, wanted);

    if (change.changed()) {
        // The closing semicolon gives the last entry its line break in perLine too: "A;B;" is
        // shown as "A;" and "B;" on two lines. For an empty removed list the dropped text is a
        // lone ";", which is why it is used only behind the isEmpty test.
        const QString collected = change.added.isEmpty() ? QString() : change.added.join(QChar(';')) + QChar(';');
        const QString dropped = change.removed.join(QChar(';')) + QChar(';');
        QString text;
        if (!change.added.isEmpty()) {
            core::LOGGING(QStringLiteral("AcadSupportPath wird ergänzt um: ") + collected);
            text = QStringLiteral("Der eingestellte AutoCAD-Supportpfad muß um den Eintrag\r\n") + perLine(collected) +
                   QStringLiteral("erweitert werden!") + QStringLiteral("\r\n") + QStringLiteral("\r\n");
        }
        if (!change.removed.isEmpty()) {
            core::LOGGING(QStringLiteral("AcadSupportPath: Einträge einer anderen Installation entfallen: ") + dropped);
            text += QStringLiteral("Die Einträge einer anderen Installation von ") + productTitle +
                    QStringLiteral(" entfallen:\r\n") + perLine(dropped) + QStringLiteral("\r\n");
        }
        text += change.removed.isEmpty() ? QStringLiteral("Ich nehme diese Änderung jetzt vor!")
                                         : QStringLiteral("Ich nehme diese Änderungen jetzt vor!");
        ui::infoBox(nullptr, QStringLiteral("AutoCAD Support-Pfad"), text);
        ACADSETPROPERTY(QStringLiteral("SUPPORTPATH"), change.path);
    }

    const QString styles = ACADGETPROPERTY(QStringLiteral("PRINTERSTYLESHEETPATH")).toString();
    core::LOGGING(QStringLiteral("PrinterStyleSheetPath: ") + styles);
    // Checked whether or not the support path changed. Where the entry is missing, the USR folder
    // becomes the whole plot-style path; it is not appended to the old one.
    if (!HASSUPPORTENTRY(styles, usr)) {
        core::LOGGING(QStringLiteral("PrinterStyleSheetPath wird geändert: ") + usr);
        ACADSETPROPERTY(QStringLiteral("PRINTERSTYLESHEETPATH"), usr);
    }
    // Only the support path counts here, so a changed plot-style path alone never leads to a
    // restart.
    return !change.changed();
}

// ---- start and attach ---------------------------------------------------------------------------------

void ACADSTART()
{
    const BridgeSettings& cfg = bridgeSettings();
    core::LOGGING(QStringLiteral("Starte AutoCAD... -Arbeitsverzeichnis: ") + core::WORKDIRECTORY() +
                  QStringLiteral(" Aktuelles Verzeichnis: ") + currentDirectory());

    // The profile name is looked for in the user's registry first, then in the ini file; the
    // product title is the last resort, so the name is never empty from here on.
    QString profile = maker::RegistryReadString(QStringLiteral("CU"), core::kRegistryExtrasKey, QStringLiteral("ACAD-Profil"));
    if (profile.isEmpty())
        profile = iniString(QStringLiteral("ACAD"), QStringLiteral("Profil"));
    if (profile.isEmpty())
        profile = kProductTitle;

    // The order matters: CHKACADCURVER may switch the current product, and preselectProfile builds
    // its key from that product. Both have to be done before AutoCAD is started below.
    CHKACADCURVER();
    preselectProfile(profile);
    core::LOGGING(QStringLiteral("Aktuelles AutoCAD-Profil (vor AutoCAD-Start): ") + profile);

    // Only the value "0" turns the attach off; a missing entry or a missing ini file leaves it on.
    if (iniString(QStringLiteral("System"), QStringLiteral("LoadMap")) != QLatin1String("0")) {
        const QString suffix = iniString(QStringLiteral("System"), QStringLiteral("ACADVERSION"));
        QString progId;
        if (suffix.isEmpty()) {
            progId = QStringLiteral("AutoCAD.Application");
            core::LOGGING(QStringLiteral("Starte AutoCAD.Application (ohne Versionsinfo)"));
        } else {
            // The ini entry is appended as it stands: "15" asks for "AutoCAD.Application.15".
            progId = QStringLiteral("AutoCAD.Application.") + suffix;
            core::LOGGING(QStringLiteral("Starte ") + progId);
        }

        // The caller's handler, kept from the first successful attach until the end of the
        // preparation (a repeated attach keeps it).
        std::optional<core::ErrorHandlerScope> handler;
        // Bounds the restarts, so a support path that never settles cannot keep the loop going.
        // With cfg.restarts at 1, the first pass may quit AutoCAD (0 < 1), while the second sets
        // the path again if needed but goes on without quitting.
        int restarts = 0;
        for (;;) {
            // Lets go of the instance that was told to quit before attaching anew, and leaves
            // OACAD null if no instance can be had.
            OACAD.reset();
            const DispatchPtr app = getOrCreate(progId);
            if (!app) {
                ui::warningBox(nullptr, QStringLiteral("Start von AutoCAD"),
                               QStringLiteral("Ich konnte AutoCAD Map nicht starten\r\n"
                                              "Bitte überprüfen Sie, ob AutoCAD Map korrekt installiert ist und ohne "
                                              "Fehlermeldungen startet"));
                break;
            }
            OACAD = app;
            if (!handler)
                handler.emplace(ACADERROR);

            // Wait until AutoCAD answers with its release.
            bool answered = false;
            // Stops at the first version text that is not blank. A blank text is stored in
            // CACADVERSION too but does not count as an answer.
            for (int i = 0; i < cfg.attachReads && !answered; ++i) {
                const QVariant version = ACADVAR(QStringLiteral("ACADVER"));
                if (isText(version)) {
                    CACADVERSION = version.toString();
                    answered = !CACADVERSION.trimmed().isEmpty();
                }
            }
            if (!answered) {
                // An AutoCAD that runs but never answers is told to the user: attaching to it
                // or starting another beside it would both leave the user waiting.
                core::LOGGING(QStringLiteral("AutoCAD antwortet nicht: ") + progId);
                ui::warningBox(nullptr, QStringLiteral("Start von AutoCAD"),
                               QStringLiteral("AutoCAD Map läuft, antwortet aber nicht.\r\n"
                                              "Bitte beenden Sie AutoCAD Map und starten Sie das Programm neu."));
                break;
            }

            bool restart = false;
            // An error in any of these steps ends the preparation but not the start. The restart
            // flag is set last, after quit and wait, so an error before that leaves it false and
            // the loop ends with the instance it has.
            try {
                if (CHKACADPROFILE(profile)) {
                    const bool show = maker::RegistryReadInt(QStringLiteral("CU"), core::kRegistryKey,
                                                             QStringLiteral("ShowAcadOnStartup")) == 1;
                    ACADSETPROPERTY(QStringLiteral("VISIBLE"), show);
                    core::LOGGING(QStringLiteral("Prüfe Supportpfad mit Ausgangsverzeichnis: ") + core::gcSYSPath);
                    // The path check stands on the left of the && on purpose: it does its work on
                    // every pass, even when no restart is left. Swapped, the last pass would no
                    // longer correct the path.
                    if (!CHKACADSUPPORTPATH(core::gcSYSPath, kProductTitle) && restarts < cfg.restarts) {
                        if (isRelease15()) {
                            ACADMETHOD(QStringLiteral("QUIT"));
                            // The wait gives the old instance time to go. Without it getOrCreate
                            // could still find the one that is quitting and attach to that.
                            waitForRestart(cfg.restartWait15);
                            restart = true;
                        } else if (isRelease14()) {
                            ACADMETHOD(QStringLiteral("QUIT"));
                            ui::infoBox(nullptr, QStringLiteral("AutoCAD Supportpfad"),
                                        QStringLiteral("Die Änderungen im Supportpfad werden erst nach einem Neustart von "
                                                       "AutoCAD Map wirksam.\r\nIch entferne jetzt AutoCAD Map aus dem "
                                                       "Speicher und lade es dann neu."));
                            waitForRestart(cfg.restartWait14);
                            restart = true;
                        }
                    }
                }
            } catch (const automation::Error&) {
            } catch (const core::ErrorBreak&) {
            } catch (const std::exception&) {
            }
            if (!restart)
                break;
            ++restarts;
        }
        handler.reset();
    }

    // The blank after the closing bracket ends the input on AutoCAD's command line as Enter would.
    // The application is loaded before C:MENUINIT is called.
    ACADCMD(QStringLiteral("(vl-load-all ") + LISPSTRING(QStringLiteral("tessaron.vlx")) + QStringLiteral(") "));
    ACADCMD(QStringLiteral("(C:MENUINIT) "));
    // Published under the name OACAD in the maker's globals; without an attached AutoCAD an empty
    // value is stored.
    maker::SetGlobal(QStringLiteral("OACAD"), OACAD ? automation::toVariant(OACAD) : QVariant());
    SETACADCAPTION(QString());
}

// ---- drawings ---------------------------------------------------------------------------------------------

bool acadNewDrawing(const QString& prototype, DispatchPtr* created)
{
    // Becomes true as soon as the drawing has been created, ahead of the LISP command and
    // ACADSHOW, so trouble in those does not turn a created drawing into a missing one.
    bool made = false;
    RetryWindow window;
    window.run([&]() -> QVariant {
        DispatchPtr doc;
        if (isRelease15()) {
            const DispatchPtr active = OACAD->object(QStringLiteral("ActiveDocument"));
            // SDI above 0 means AutoCAD holds a single drawing: New then replaces it within the
            // active document, which stands in when the call returns no object. Otherwise a
            // further document is added and the active one stays open.
            if (active->call(QStringLiteral("GetVariable"), QStringLiteral("SDI")).toInt() > 0) {
                doc = toDispatch(active->call(QStringLiteral("New"), prototype));
                if (!doc)
                    doc = active;
            } else {
                doc = toDispatch(OACAD->object(QStringLiteral("Documents"))->call(QStringLiteral("Add"), prototype));
            }
            made = true;
        } else if (isRelease14()) {
            // In release 14 the document object is fetched first and then told to begin a new
            // drawing, so the same object stands for the new one.
            doc = OACAD->object(QStringLiteral("ActiveDocument"));
            doc->call(QStringLiteral("New"), prototype);
            made = true;
        }
        // May hand out null although a drawing was made, when Add returned no object. Callers have
        // to go by the return value and test the pointer separately.
        if (created)
            *created = doc;
        ACADCMD(QStringLiteral("(F:STANDARD) "));
        ACADSHOW();
        return {};
    });
    return made;
}

void ACADNEW(const QString& prototype) { acadNewDrawing(prototype); }

bool ACADOPEN(const QString& file, const QString& prototype)
{
    bool result = false;
    try {
        ACADSETPROPERTY(QStringLiteral("VISIBLE"), true);
        // Only the test for existence uses the absolute path; AutoCAD is handed the name as given.
        // Opening an existing drawing leaves the result FALSE.
        if (vfs::isFile(vfs::absolute(file))) {
            ACADMETHOD(QStringLiteral("OPEN"), {file});
        } else {
            DispatchPtr created;
            // Only a drawing that was really created is saved under the new name: never the
            // drawing that happens to be active.
            if (acadNewDrawing(prototype, &created)) {
                // Set before saving, because the result tells about creation: an error in the save
                // is caught below and the answer stays TRUE.
                result = true;
                if (created) {
                    // Saves through the very document that was created, so a change of the active
                    // drawing in between does no harm. The general SAVEAS serves only when that
                    // document is not known.
                    RetryWindow window;
                    window.run([&] { return created->call(QStringLiteral("SaveAs"), file); });
                } else {
                    ACADMETHOD(QStringLiteral("SAVEAS"), {file});
                }
            }
        }
    } catch (const automation::Error&) {
    } catch (const core::ErrorBreak&) {
    } catch (const std::exception&) {
    }
    return result;
}

bool SETACADCAPTION(const QString& caption)
{
    Q_UNUSED(caption)
    return false;
}

// ---- Map version and tree window ---------------------------------------------------------------------------

QString GETMAPVERSION()
{
    // The text variable USERS1 serves as a letter box: LISP puts the result of (map_version) into
    // it, and it is read from there as a variable. Its old content is fetched first and written
    // back at the end, since the variable belongs to the user.
    RetryWindow window;
    const std::optional<QVariant> version = window.run([]() -> QVariant {
        const QVariant old = ACADVAR(QStringLiteral("USERS1"));
        // The old content must be known before USERS1 is overwritten, as it could not be put back
        // otherwise; so the attempt fails here, with nothing changed yet.
        if (!isText(old))
            throw AttemptFailed();
        ACADCMD(QStringLiteral("(setvar \"users1\" (map_version)) "));
        const QVariant v = ACADVAR(QStringLiteral("USERS1"));
        if (!isText(v))
            throw AttemptFailed();
        ACADCMD(QStringLiteral("(setvar \"users1\" ") + LISPSTRING(old.toString()) + QStringLiteral(") "));
        return v;
    });
    return version ? version->toString() : QStringLiteral("?");
}

void ACADLOADTREE()
{
    // When the container object cannot be had, the function returns silently; only errors after
    // this point are passed on.
    const DispatchPtr containers = getOrCreate(QStringLiteral("AutoCAD.AcadDockableContainers"));
    if (!containers)
        return;
    try {
        const DispatchPtr window = toDispatch(containers->call(QStringLiteral("Add"), QStringLiteral("OP_Tree.OCX.1")));
        if (!window)
            throw automation::Error::client(automation::hresult::TypeMismatch, QStringLiteral("Type mismatch"),
                                            QStringLiteral("Add"));
        // ACADSETOPSERVER finds the window again by this caption, so the two texts have to be
        // changed together.
        window->set(QStringLiteral("Caption"), QStringLiteral("Orbiplan"));
    } catch (const automation::Error& e) {
        raiseAutomationError(e);
    }
}

void ACADSETOPSERVER(const QVariant& server)
{
    const DispatchPtr containers = getOrCreate(QStringLiteral("AutoCAD.AcadDockableContainers"));
    if (!containers)
        return;
    try {
        const int count = containers->get(QStringLiteral("Count")).toInt();
        // Items are counted from 0, and the count is read once before the loop. There is no early
        // exit, so each window with the caption gets the server, not just the first.
        for (int i = 0; i < count; ++i) {
            const DispatchPtr window = toDispatch(containers->call(QStringLiteral("Item"), i));
            // The caption is compared in upper case, so "Orbiplan" as set by ACADLOADTREE matches.
            // An item that yields no object is passed over.
            if (!window || window->get(QStringLiteral("Caption")).toString().toUpper() != QLatin1String("ORBIPLAN"))
                continue;
            window->invoke(QStringLiteral("SHOWPROPPAGES"));
            window->invoke(QStringLiteral("NEWSERVER"), {server});
        }
    } catch (const automation::Error& e) {
        raiseAutomationError(e);
    }
}

} // namespace orbi::autocad
