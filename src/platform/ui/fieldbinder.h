#pragma once
// Binds controls to the fields of a FieldSource: a control shows its field's value of the current
// record and writes every edit back at once (not only when it loses the focus, so a command that
// saves from a menu or tool bar never misses the last keystrokes).
//
// Edits show text (numbers with the field's decimals, dates as "dd.MM.yyyy", character values
// without trailing blanks) and write text, a number or a date by the field's type; an entry that is
// no valid number or date is not written. Check boxes show a logical value (true, "T", "Y", "J",
// "1", ".T.") and write a bool, which the source stores in its field's form. Combo boxes select
// the item whose data (else text) equals the value and write the item's data (else its text).
// Static texts and progress bars only show. List boxes select and write the item text.
#include "platform/uicore/fieldsource.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace orbi::ui {

class FieldBinder : public QObject {
    Q_OBJECT
public:
    explicit FieldBinder(QObject* parent = nullptr);
    ~FieldBinder() override;

    // Attaches a source (nullptr detaches) and binds every candidate control whose objectName is
    // one of its fields (without regard to case); the controls show the current record.
    void setSource(FieldSource* source);
    FieldSource* source() const { return m_source; }

    // Controls that bind when their name is a field. The builder hands over all it created.
    void setCandidates(const QList<QWidget*>& controls);
    // Binds one control to a field explicitly (also with another name); false when the control
    // kind cannot be bound or there is no source with that field.
    bool bind(QWidget* control, const QString& field);
    void unbindAll();

    // A field class's description that replaces the source's own for this binder.
    void setFieldInfoOverride(const QString& field, const FieldInfo& info);

    QStringList boundFields() const;
    QWidget* controlOf(const QString& field) const;
    QString fieldOf(const QWidget* control) const;

    // Re-reads every bound control (the current record changed).
    void refresh();
    void refreshField(const QString& field);

    // Text an edit shows for a value of a field, and the value an edit's text writes (invalid
    // when the text is no valid entry for the field's type).
    static QString displayText(const QVariant& value, const FieldInfo& info);
    static QVariant valueFromText(const QString& text, const FieldInfo& info, const QVariant& current);
    static bool logicalValue(const QVariant& value);

Q_SIGNALS:
    // A control wrote its field.
    void fieldWritten(const QString& field);

private:
    struct Binding {
        QPointer<QWidget> control;
        QString field;
        FieldInfo info;
        QList<QMetaObject::Connection> connections;
    };
    void show(Binding& b);
    void write(Binding& b);
    void bindCandidates();
    void onNotify(int notification, const QString& field);
    FieldInfo infoFor(const QString& field) const;

    FieldSource* m_source = nullptr;
    FieldSource::Subscription m_subscription;
    QList<QPointer<QWidget>> m_candidates;
    std::vector<std::unique_ptr<Binding>> m_bindings;
    QHash<QString, FieldInfo> m_overrides; // by upper-case field name
    QWidget* m_writing = nullptr;
    bool m_showing = false;
};

} // namespace orbi::ui
