#pragma once
// Base of the program's data windows: a form built from a dialog resource and bound to a table
// (FieldSource); it can stand alone, in an MDI area or as a tab page. The record commands of the
// system's data windows are built on it.
#include "platform/ui/dialogresource.h"
#include "platform/ui/fieldbinder.h"
#include "platform/ui/resourcebuilder.h"

#include <QPointer>
#include <QWidget>

class QMdiArea;
class QMdiSubWindow;
class QTableView;

namespace orbi::ui {

class RecordTableModel;

class FormWindow : public QWidget {
    Q_OBJECT
public:
    explicit FormWindow(QWidget* owner = nullptr);
    FormWindow(QWidget* owner, const DialogResource& resource);
    ~FormWindow() override;

    void buildFrom(const DialogResource& resource, std::optional<DialogUnits> units = std::nullopt);
    const BuiltControls& built() const { return m_built; }
    QWidget* control(const QString& name) const;
    template <class T>
    T* control(const QString& name) const
    {
        return qobject_cast<T*>(control(name));
    }
    const QList<QWidget*>& controls() const { return m_built.controls; }

    // The table the window is bound to; attaching one (again) binds the controls of its fields.
    void setFieldSource(FieldSource* source);
    FieldSource* fieldSource() const { return m_binder.source(); }
    FieldBinder& binder() { return m_binder; }

    // All child controls at once (see controls.h): on, off, and whether none is on.
    void enableControls();
    void disableControls();
    bool allControlsDisabled() const;

    // Form view (the controls, one record) or browse view (all records of a RecordSource in a
    // table over the whole window; choosing a row makes its record current).
    enum class View { Form, Browse };
    void viewAs(View view);
    View view() const { return m_view; }
    QTableView* browser();              // created on first use
    RecordTableModel* browserModel() const { return m_model; }

    // Puts the form into an MDI area as a sub-window of its size and shows it.
    QMdiSubWindow* showIn(QMdiArea* area);
    // Centres the window (or its sub-window) in its owner, or on the screen.
    void center();
    // The size the form was shown with (its resource's), for the MDI area's arrangements.
    QSize sizeHint() const override;

Q_SIGNALS:
    // The source reported a notification (record moved, table changed, ...).
    void sourceNotified(int notification, const QString& field);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void selectCurrentRow();
    // The box that tells of records the table view could not read.
    void tellUnreadable(const QString& reason);
    // A form shown in an MDI area follows the sub-window's size where its layout allows it: it
    // has one main view (a list, tree, table, tab control or text area) that takes the extra
    // room; the controls right of it move right, those below it move down, the others stay.
    struct Anchor {
        QPointer<QWidget> widget;
        QRect design;
        bool grows = false, movesRight = false, movesDown = false;
    };
    void followSize();
    QList<Anchor> m_anchors;
    bool m_anchorsMade = false;

    BuiltControls m_built;
    FieldBinder m_binder;
    FieldSource::Subscription m_subscription;
    View m_view = View::Form;
    QTableView* m_browser = nullptr;
    RecordTableModel* m_model = nullptr;
    QSize m_formSize;
};

} // namespace orbi::ui
