#pragma once
// The new-drawing dialog (module wdlgACADStart): before a new drawing of a project is made, the
// planner names it and chooses the drawing template (".DWT") it is made from, or decides to make
// it without the configured template. The dialog touches neither AutoCAD nor any file; it writes
// its answers into its owner (the project window's CZEICHNUNG and LPROTOTYP) and keeps them
// readable after it ended.
#include "core_ui/mydatawindow.h"

#include <QPointer>

namespace orbi::shell {

// The open-file dialog for a drawing template ("*.DWT") in the "SYS" directory; the chosen file
// with its folder, empty when cancelled.
QString GETACADPROTOTYP(QWidget* owner);

class WDLGACADSTART_VO : public core::MYDIALOGWINDOW {
    Q_OBJECT
public:
    explicit WDLGACADSTART_VO(QWidget* owner);
    static const orbi::ui::DialogResource& resource();
};

class WDLGACADSTART : public WDLGACADSTART_VO {
    Q_OBJECT
    Q_PROPERTY(QString ZEICHNUNGSNAME READ ZEICHNUNGSNAME WRITE setZEICHNUNGSNAME)
    Q_PROPERTY(QString PROTOTYP READ PROTOTYP WRITE setPROTOTYP)
public:
    // The owner offers the writable properties CZEICHNUNG (text) and LPROTOTYP (logical).
    explicit WDLGACADSTART(QWidget* owner);

    Q_INVOKABLE void PB_OK();
    Q_INVOKABLE void PB_ABBRUCH();
    Q_INVOKABLE void PB_PROTOTYP();
    // The box "&ignorieren" switches the template field and its button off and on.
    Q_INVOKABLE void CHKB_PROTOTYP();
    void EDITCHANGE(const QString& control);

    QString ZEICHNUNGSNAME() const;
    void setZEICHNUNGSNAME(const QString& name);
    QString PROTOTYP() const;
    QString setPROTOTYP(const QString& file);

public Q_SLOTS:
    void reject() override;

private:
    QPointer<QWidget> m_owner;
};

} // namespace orbi::shell
