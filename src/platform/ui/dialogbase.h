#pragma once
// Base of the program's dialogs: built from a dialog resource, modal or modeless, owned by a
// window. A modal dialog runs through the UI service (so a test's responder answers it); a
// modeless one is simply shown.
#include "platform/ui/dialogresource.h"
#include "platform/ui/fieldbinder.h"
#include "platform/ui/resourcebuilder.h"

#include <QDialog>

namespace orbi::ui {

// Centres a window over the window of its owner (over the screen when it has no visible owner),
// kept inside the screen's free area, where the user looks.
void centerOverOwner(QWidget* window);

class DialogBase : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int RESULT READ RESULT)
public:
    explicit DialogBase(QWidget* owner = nullptr, bool modal = true);
    DialogBase(QWidget* owner, const DialogResource& resource, bool modal = true);
    ~DialogBase() override;

    // Creates the controls of a resource (once, from the layout class's constructor).
    void buildFrom(const DialogResource& resource, std::optional<DialogUnits> units = std::nullopt);
    const BuiltControls& built() const { return m_built; }
    QWidget* control(const QString& name) const;
    template <class T>
    T* control(const QString& name) const
    {
        return qobject_cast<T*>(control(name));
    }
    const QList<QWidget*>& controls() const { return m_built.controls; }

    // The table whose fields the controls of the same names show.
    void setFieldSource(FieldSource* source);
    FieldSource* fieldSource() const { return m_binder.source(); }
    FieldBinder& binder() { return m_binder; }

    bool isModalDialog() const { return m_modalDialog; }
    void setModalDialog(bool modal) { m_modalDialog = modal; }

    // The result Escape and the close button give (0 unless a dialog says otherwise).
    void setEscapeResult(int result) { m_escapeResult = result; }
    int escapeResult() const { return m_escapeResult; }

    // Shows the dialog: a modal one runs until it ends and returns its result; a modeless one is
    // shown and returns 0.
    Q_INVOKABLE int SHOW();
    // Centres the dialog over its owner (over the screen without one). A dialog its code does not
    // place is centred over its owner when it first shows.
    Q_INVOKABLE void CENTER();
    // Ends the dialog with a result; a modeless dialog is hidden.
    Q_INVOKABLE void ENDDIALOG(int result = 0);
    int RESULT() const { return result(); }

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    BuiltControls m_built;
    bool m_placed = false; // moved by its code (or centred) before it showed
    FieldBinder m_binder;
    bool m_modalDialog = true;
    int m_escapeResult = 0;
};

} // namespace orbi::ui
