#pragma once
// Object-style access to AutoCAD Map in the release-14 manner (module _MapClasses): an
// application object that starts AutoCAD through automation, makes a profile current, runs the
// product's LISP start-up and answers questions over DDE; and a DDE client that remembers
// whether an error happened. Neither touches the bridge's connection state.
#include "platform/automation/dde.h"
#include "platform/automation/dispatch.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace orbi::autocad {

// The automation wrapper of AutoCAD's application interface: constructing it with a ProgID
// creates the automation object (CreateObject).
class IACADAPPLICATION {
public:
    IACADAPPLICATION() = default;
    virtual ~IACADAPPLICATION();

    // Creates the automation object; throws automation::Error when it cannot.
    void create(const QString& progId);
    const automation::DispatchPtr& dispatch() const { return m_app; }

    automation::DispatchPtr Preferences() const;
    automation::DispatchPtr ActiveDocument() const;
    QString Caption() const;
    QVariant Quit();
    QStringList ListArx() const;
    void LoadArx(const QString& name);

protected:
    // Throws automation::Error when there is no object.
    const automation::DispatchPtr& app() const;

private:
    automation::DispatchPtr m_app;
};

class MAPAPPLICATION : public IACADAPPLICATION {
public:
    MAPAPPLICATION() = default;

    // Empties the object's AutoCAD fields and tells AutoCAD to quit; AutoCAD's answer.
    QVariant QUIT();
    // ProgID (empty: "autocad.application"), requested profile, application name (empty: the
    // profile name). Errors of the automation object's creation go to the error handler in force.
    MAPAPPLICATION& INIT(const QString& progId = {}, const QString& profile = {}, const QString& application = {});
    // The version text of AutoCAD Map, or "?".
    QString MAPVERSION();
    MAPAPPLICATION& SHOW();
    // One DDE exchange with the text, repeated on the same conversation for the retry window.
    MAPAPPLICATION& EXECUTE(const QString& command);
    // Whether the menu group is loaded.
    bool ISMENU(const QString& group);
    QString PROFIL() const { return m_requestedProfile; }
    void setPROFIL(const QString& profile) { m_requestedProfile = profile; }
    // ARX modules of the running AutoCAD; errors (no running AutoCAD) go to the error handler in
    // force.
    bool ISARX(const QString& name);
    MAPAPPLICATION& LOADARX(const QString& name);

    // The profile INIT read as active in its latest pass.
    QString activeProfile() const { return m_activeProfile; }
    const automation::DispatchPtr& runningAcad() const { return m_running; }

private:
    bool profileStep(const QString& application);
    void sendStartTexts(const QString& application);
    QString readUsers1();

    QString m_activeProfile;
    QString m_requestedProfile;
    automation::DispatchPtr m_running;
};

// A DDE client that records whether a DDE error occurred during its life. Constructing it is
// its INIT: the client of the service, with the flag cleared.
class OLECHECK : public automation::DdeClient {
public:
    explicit OLECHECK(const QString& service);
    // The client's error notification: sets the flag; FALSE.
    bool CLIENTERROR(const automation::Error& error);
    bool FEHLER() const { return m_error; }

protected:
    void clientError(const automation::Error& error) override;

private:
    bool m_error = false;
};

} // namespace orbi::autocad
