/*
 * Guards the object management window with a password kept in the registry, and offers the dialog
 * that sets, changes or removes it. Setting a password derives a key from the entry and a random
 * salt and stores it as one text; checking splits that text again and derives the key with the
 * salt and count found there. The access check and the dialog share the same match and write
 * functions, so both treat blanks, old plain entries and failures alike. Registration makes the
 * dialog creatable by class name and installs the access check in the shell.
 */
#include "catalogue_pages/wdlgobjverwsecurity.h"

#include "core/funApp.h"
#include "maker/registry_functions.h"
#include "maker_ui/wdlgeingabe.h"
#include "platform/crypto/crypto.h"
#include "platform/ui/classregistry.h"
#include "platform/ui/uiservice.h"
#include "shell/myshell.h"

#include <QLineEdit>
#include <QStringList>

namespace orbi::catalogue_pages {

using namespace orbi::ui;

namespace {

const QString kTitle = QStringLiteral("Objektverwaltung - Sicherheit");
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

struct OneWayForm {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

// Wants exactly the given number of digits. Characters outside Latin-1 become 0 in toLatin1 and so
// fail the range tests.
bool isHex(const QString& text, qsizetype digits)
{
    if (text.size() != digits)
        return false;
    for (const QChar c : text) {
        const char l = c.toLatin1();
        if (!((l >= '0' && l <= '9') || (l >= 'a' && l <= 'f') || (l >= 'A' && l <= 'F')))
            return false;
    }
    return true;
}

// The colon belongs to the test: a stored text that starts with the tag's letters but has no colon
// after them still counts as a plain password.
bool hasTag(const QString& stored) { return stored.trimmed().startsWith(kPasswordTag + QLatin1Char(':')); }

// The parts of a stored one-way form; nullopt when it is malformed.
std::optional<OneWayForm> parse(const QString& stored)
{
    const QStringList parts = stored.trimmed().split(QLatin1Char(':'));
    // The split keeps empty parts, so a missing or an extra colon changes the count and the text
    // is rejected.
    if (parts.size() != 4 || parts.at(0) != kPasswordTag)
        return std::nullopt;
    const QString& count = parts.at(1);
    // Eight digits give at most 99999999, so neither toLongLong nor the later cast to int can
    // overflow.
    if (count.isEmpty() || count.size() > 8)
        return std::nullopt;
    for (const QChar c : count)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const qint64 iterations = count.toLongLong();
    if (iterations < 1 || iterations > kMaxPasswordIterations)
        return std::nullopt;
    // Checked before decoding because QByteArray::fromHex skips invalid characters silently. 16
    // salt bytes need 32 digits, 32 key bytes need 64.
    if (!isHex(parts.at(2), 2 * kSaltBytes) || !isHex(parts.at(3), 2 * kKeyBytes))
        return std::nullopt;
    OneWayForm f;
    f.iterations = int(iterations);
    f.salt = QByteArray::fromHex(parts.at(2).toLatin1());
    f.key = QByteArray::fromHex(parts.at(3).toLatin1());
    return f;
}

// Used for storing and for checking alike, so " abc " and "abc" give the same key. Case is kept
// and matters.
QByteArray passwordBytes(const QString& entry) { return entry.trimmed().toUtf8(); }

} // namespace

// The iteration count for newly written passwords. Checking takes the count from the stored text
// instead, so a change here leaves passwords already stored usable.
Service<int>& passwordIterations()
{
    static Service<int> slot(kPasswordIterations);
    return slot;
}

QString STOREDOBJVERWPASSWORD()
{
    return maker::RegistryReadString(QStringLiteral("LM"), kPasswordKey, kPasswordValue);
}

// Builds tag:count:salt:key with salt and key in hex; a count of 1000 gives the tag, ":1000:", 32
// digits, ":" and 64 digits. The salt must have kSaltBytes bytes, or parse will refuse the result
// later. Returns an empty text on failure.
QString OBJVERWPASSWORDFORM(const QString& password, const QByteArray& salt, int iterations)
{
    // The same range parse accepts, so no count is written that could not be read back.
    if (iterations < 1 || iterations > kMaxPasswordIterations)
        return {};
    const std::optional<QByteArray> key = crypto::pbkdf2HmacSha256(passwordBytes(password), salt, iterations, kKeyBytes);
    if (!key)
        return {};
    return kPasswordTag + QLatin1Char(':') + QString::number(iterations) + QLatin1Char(':')
        + QString::fromLatin1(salt.toHex()) + QLatin1Char(':') + QString::fromLatin1(key->toHex());
}

bool ISPLAINOBJVERWPASSWORD(const QString& stored) { return !stored.trimmed().isEmpty() && !hasTag(stored); }

// A blank stored text matches only a blank entry. A tagged but malformed text matches nothing; it
// does not fall through to the plain comparison, where typing the stored text itself would match.
bool OBJVERWPASSWORDMATCHES(const QString& entry, const QString& stored)
{
    if (stored.trimmed().isEmpty())
        return entry.trimmed().isEmpty();
    if (hasTag(stored)) {
        const std::optional<OneWayForm> form = parse(stored);
        if (!form)
            return false;
        const std::optional<QByteArray> key =
            crypto::pbkdf2HmacSha256(passwordBytes(entry), form->salt, form->iterations, kKeyBytes);
        return key && crypto::constantTimeEquals(*key, form->key);
    }
    return crypto::constantTimeEquals(passwordBytes(entry), passwordBytes(stored));
}

// A blank entry skips the derivation and writes an empty value, which switches the password off.
// Failures are logged and shown here, so callers need no message of their own.
bool WRITEOBJVERWPASSWORD(QWidget* owner, const QString& entry)
{
    QString value;
    if (!entry.trimmed().isEmpty()) {
        const std::optional<QByteArray> salt = crypto::systemRandomBytes(kSaltBytes);
        if (salt)
            value = OBJVERWPASSWORDFORM(entry, *salt, passwordIterations().get());
        // Empty when there was no salt or the derivation failed. Going on would write the empty
        // value and thereby remove the password.
        if (value.isEmpty()) {
            core::LOGGING(QStringLiteral("Objektverwaltung: Passwort nicht gespeichert (keine Zufallszahlen)"));
            errorBox(owner, kTitle,
                     QStringLiteral("Ich konnte das Passwort nicht speichern!\r\n"
                                    "Das System liefert keine Zufallszahlen. Das bisherige Passwort bleibt gültig."));
            return false;
        }
    }
    if (!maker::RegistryWrite(QStringLiteral("LM"), kPasswordKey, kPasswordValue, value)) {
        const QString reason = maker::RegistryLastError();
        core::LOGGING(QStringLiteral("Objektverwaltung: Passwort nicht gespeichert: ") + reason);
        errorBox(owner, kTitle,
                 QStringLiteral("Ich konnte das Passwort nicht speichern!\r\n") + reason
                     + QStringLiteral("\r\nDas bisherige Passwort bleibt gültig."));
        return false;
    }
    return true;
}

bool OBJVERWACCESSCHECK(QWidget* mainWindow)
{
    const QString stored = STOREDOBJVERWPASSWORD();
    if (stored.trimmed().isEmpty())
        return true;
    maker::WDLGEINGABE prompt(mainWindow, QStringLiteral("Bitte geben Sie das Passwort ein!"), true);
    // Leaving the prompt any other way refuses access without a message.
    if (prompt.SHOW() != 1)
        return false;
    const QString entry = prompt.EINGABE();
    if (!OBJVERWPASSWORDMATCHES(entry, stored)) {
        errorBox(mainWindow, kTitle,
                 QStringLiteral("Ich kann die Objektverwaltung nicht starten!\r\nDas von Ihnen eingegebene Passwort ist "
                                "falsch!\r\n(Achtung, das System unterscheidet Groß- und Kleinschreibung)"));
        return false;
    }
    // A password of the older plain form is held in the one-way form from now on; the right
    // entry opens the window even when that write fails (it is reported).
    if (ISPLAINOBJVERWPASSWORD(stored))
        WRITEOBJVERWPASSWORD(mainWindow, entry);
    return true;
}

// ---- the dialog ---------------------------------------------------------------------------------

const DialogResource& WDLGOBJVERWSECURITY_VO::resource()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("wdlgObjVerwSecurity_VO");
        d.caption = kTitle;
        d.w = 187;
        d.h = 95;
        d.fontFamily = QStringLiteral("MS Shell Dlg");
        // The code finds the controls by these names, and a lookup that finds nothing is skipped
        // quietly, so a renamed control must be renamed in the methods below too.
        d.controls = {
            {100, ControlKind::StaticText, QStringLiteral("FTPWOLD"), QStringLiteral("&Altes Passwort:"), 10, 12, 53, 12},
            {101, ControlKind::Edit, QStringLiteral("SLEPWOLD"), QString(), 81, 11, 100, 12, style::Password},
            {102, ControlKind::StaticText, QStringLiteral("FTPWNEW"), QStringLiteral("&Neues Passwort"), 10, 40, 53, 12},
            {103, ControlKind::Edit, QStringLiteral("SLEPWNEW"), QString(), 81, 38, 100, 12, style::Password},
            {104, ControlKind::StaticText, QStringLiteral("FTPWNEWCONFIRM"), QStringLiteral("Passwort bestätigen"), 10, 56,
             71, 12},
            {105, ControlKind::Edit, QStringLiteral("SLEPWNEWCONFIRM"), QString(), 81, 52, 100, 12, style::Password},
            {106, ControlKind::PushButton, QStringLiteral("PBSAVE"), QStringLiteral("&Sichern"), 67, 75, 53, 12},
            {107, ControlKind::PushButton, QStringLiteral("PBCANCEL"), QStringLiteral("&Abbrechen"), 128, 74, 53, 12},
            {108, ControlKind::GroupBox, QStringLiteral("GRB1"), QString(), 10, 27, 172, 4},
        };
        return d;
    }();
    return r;
}

WDLGOBJVERWSECURITY_VO::WDLGOBJVERWSECURITY_VO(QWidget* owner) : MYDIALOGWINDOW(owner, resource(), true)
{
    setObjectName(QStringLiteral("WDLGOBJVERWSECURITY"));
    // The same result PBCANCEL ends with.
    setEscapeResult(2);
}

WDLGOBJVERWSECURITY::WDLGOBJVERWSECURITY(QWidget* owner, const QVariant&) : WDLGOBJVERWSECURITY_VO(owner)
{
    for (const char* name : {"SLEPWOLD", "SLEPWNEW", "SLEPWNEWCONFIRM"}) {
        if (auto* edit = control<QLineEdit>(QString::fromLatin1(name))) {
            edit->setEchoMode(QLineEdit::Password);
            const QString control = QString::fromLatin1(name);
            connect(edit, &QLineEdit::textChanged, this, [this, control] { EDITCHANGE(control); });
        }
    }
    // Read once; later edits are compared with this copy, not with the registry.
    m_stored = STOREDOBJVERWPASSWORD();
    if (!m_stored.trimmed().isEmpty())
        DISABLECONTROLS();
    // No edit has happened yet; from the first text change on, checkSave decides.
    if (QWidget* save = control(QStringLiteral("PBSAVE")))
        save->setEnabled(false);
    CENTER();
}

QString WDLGOBJVERWSECURITY::text(const char* name) const
{
    const auto* edit = control<QLineEdit>(QString::fromLatin1(name));
    return edit ? edit->text() : QString();
}

// The enabled state of SLEPWNEW also serves as the record that the old password is known:
// checkSave and PBSAVE read it back.
void WDLGOBJVERWSECURITY::setNewFieldsEnabled(bool on)
{
    for (const char* name : {"FTPWNEW", "SLEPWNEW", "FTPWNEWCONFIRM", "SLEPWNEWCONFIRM"})
        if (QWidget* w = control(QString::fromLatin1(name)))
            w->setEnabled(on);
}

void WDLGOBJVERWSECURITY::DISABLECONTROLS() { setNewFieldsEnabled(false); }

void WDLGOBJVERWSECURITY::ENABLECONTROLS() { setNewFieldsEnabled(true); }

void WDLGOBJVERWSECURITY::EDITCHANGE(const QString& name)
{
    if (name.compare(QLatin1String("SLEPWOLD"), Qt::CaseInsensitive) == 0) {
        if (OBJVERWPASSWORDMATCHES(text("SLEPWOLD"), m_stored))
            ENABLECONTROLS();
        else
            DISABLECONTROLS();
    }
    // Must follow the switching above, because it reads whether the new field is enabled.
    checkSave();
}

void WDLGOBJVERWSECURITY::checkSave()
{
    QWidget* save = control(QStringLiteral("PBSAVE"));
    const QWidget* newField = control(QStringLiteral("SLEPWNEW"));
    if (!save)
        return;
    // Two empty new fields switch a set password off once the old one is known; with no password
    // set they would change nothing.
    const QString entry = text("SLEPWNEW").trimmed();
    save->setEnabled(newField && newField->isEnabled() && entry == text("SLEPWNEWCONFIRM").trimmed()
                     && (!entry.isEmpty() || !m_stored.trimmed().isEmpty()));
}

void WDLGOBJVERWSECURITY::PBSAVE()
{
    QWidget* save = control(QStringLiteral("PBSAVE"));
    // Only what the dialog allows: the old password known (or none), both new entries alike.
    const QWidget* newField = control(QStringLiteral("SLEPWNEW"));
    // Repeats the conditions because a call need not come from the button. The button's own state
    // carries the rule about two empty fields.
    if ((save && !save->isEnabled()) || (newField && !newField->isEnabled())
        || text("SLEPWNEW").trimmed() != text("SLEPWNEWCONFIRM").trimmed())
        return;
    // After a failed write the dialog stays open with its entries, ready for another try.
    if (!WRITEOBJVERWPASSWORD(this, text("SLEPWNEW")))
        return;
    // Closes with result 2 after saving as well, so the result does not tell a caller whether
    // anything was stored.
    PBCANCEL();
}

void WDLGOBJVERWSECURITY::PBCANCEL() { ENDDIALOG(2); }

void REGISTEROBJECTMANAGEMENTACCESS()
{
    // QVariantList::value gives an invalid QVariant when no argument was passed, so the class can
    // be created without any.
    ClassRegistry::instance().registerClass(QStringLiteral("WDLGOBJVERWSECURITY"),
                                            [](QWidget* owner, const QVariantList& args) -> QObject* {
                                                return new WDLGOBJVERWSECURITY(owner, args.value(0));
                                            });
    shell::MYSHELLWINDOW::objectManagementAccessCheck().install(OBJVERWACCESSCHECK);
}

} // namespace orbi::catalogue_pages
