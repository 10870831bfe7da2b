#pragma once
// The access password of the object management: the prompt of the main window's command that
// opens the catalogue window, and the dialog behind "&Sicherheit" that sets, changes or removes
// the password.
//
// The password lives in HKEY_LOCAL_MACHINE SOFTWARE\Maltrix\Orbiplan\TessaronZelvi\Objektverwaltung,
// string value "Passwort": missing or empty means no password; the one-way form is
// "pbkdf2-sha256:<iterations>:<salt, 32 hex digits>:<key, 64 hex digits>" (PBKDF2 with HMAC-SHA-256
// over the trimmed password in UTF-8, 16 bytes of salt from the system's random source, 100000
// iterations); any other text is a password kept in the older plain form by earlier
// installations, accepted once and then replaced by its one-way form. A value that begins with
// the tag but is malformed (or counts its iterations outside 1 to 10,000,000) never matches, and
// is never taken for a plain password. The password itself is never logged or shown.
#include "core_ui/mydatawindow.h"

#include "platform/base/service.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

namespace orbi::catalogue_pages {

inline const QString kPasswordKey = QStringLiteral("SOFTWARE\\Maltrix\\Orbiplan\\TessaronZelvi\\Objektverwaltung");
inline const QString kPasswordValue = QStringLiteral("Passwort");
inline const QString kPasswordTag = QStringLiteral("pbkdf2-sha256");
inline constexpr int kPasswordIterations = 100000;
inline constexpr qint64 kMaxPasswordIterations = 10000000;

// The stored value ("" when none is stored).
QString STOREDOBJVERWPASSWORD();

// The one-way form of a password with this salt and count (the password is trimmed first); ""
// when the count is out of range.
QString OBJVERWPASSWORDFORM(const QString& password, const QByteArray& salt, int iterations = kPasswordIterations);

// Whether an entry matches a stored value: the one-way form by its key (compared in constant
// time), the older plain form by the trimmed texts, no password by an empty entry.
bool OBJVERWPASSWORDMATCHES(const QString& entry, const QString& stored);
// Whether a stored value is a password in the older plain form.
bool ISPLAINOBJVERWPASSWORD(const QString& stored);

// The iteration count of every write (kPasswordIterations; a test lowers it to save time, the
// stored count being honoured when testing).
Service<int>& passwordIterations();

// Writes the trimmed entry as the password (its one-way form with a fresh salt; an empty entry
// removes the password). On failure (no random bytes, the registry refused the write) an error
// box owned by `owner` says so and the stored value stays as it was.
bool WRITEOBJVERWPASSWORD(QWidget* owner, const QString& entry);

// The prompt of the command "&Aktuelles Profil bearbeiten": true when the catalogue window may
// open (no password, or the right one typed; an older plain value is then replaced by its
// one-way form). A cancelled prompt is silent; a wrong entry is told.
bool OBJVERWACCESSCHECK(QWidget* mainWindow);

// ---- the dialog "Objektverwaltung - Sicherheit" ----
class WDLGOBJVERWSECURITY_VO : public core::MYDIALOGWINDOW {
    Q_OBJECT
public:
    explicit WDLGOBJVERWSECURITY_VO(QWidget* owner);
    static const orbi::ui::DialogResource& resource();
};

class WDLGOBJVERWSECURITY : public WDLGOBJVERWSECURITY_VO {
    Q_OBJECT
public:
    // Reads the stored value once; with a password set, the new fields wait for the old one.
    explicit WDLGOBJVERWSECURITY(QWidget* owner, const QVariant& extra = QVariant());

    // After every change of one of the three fields (its control name).
    Q_INVOKABLE void EDITCHANGE(const QString& control);
    Q_INVOKABLE void PBSAVE();
    Q_INVOKABLE void PBCANCEL();
    // The new password and its confirmation, with their labels.
    Q_INVOKABLE void DISABLECONTROLS();
    Q_INVOKABLE void ENABLECONTROLS();

private:
    QString text(const char* control) const;
    void setNewFieldsEnabled(bool on);
    // "&Sichern" is offered while the new fields are open and agree.
    void checkSave();

    QString m_stored;
};

// Registers the dialog's class "WDLGOBJVERWSECURITY" (the main window's "&Sicherheit") and
// installs OBJVERWACCESSCHECK as the main window's object-management access check.
void REGISTEROBJECTMANAGEMENTACCESS();

} // namespace orbi::catalogue_pages
