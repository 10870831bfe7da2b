#pragma once
// Small operations on the controls of a window that every window base shares.
#include <QList>
#include <QString>
#include <QValidator>

class QLineEdit;
class QWidget;

namespace orbi::ui {

// The descendant whose objectName equals `name` (exact spelling first, then without regard to
// case); nullptr when there is none.
QWidget* findControl(const QWidget* root, QStringView name);
template <class T>
T* findControl(const QWidget* root, QStringView name)
{
    return qobject_cast<T*>(findControl(root, name));
}

// The window's child controls: its direct child widgets that are no windows of their own and
// no internal parts of Qt.
QList<QWidget*> childControls(const QWidget* window);
// Whether a control is switched on by itself, regardless of a switched-off parent (the enabled
// state of its own window, as Windows keeps it).
bool isControlEnabled(const QWidget* control);
// Switch every child control on / off; controls already in that state are left alone.
void enableChildControls(QWidget* window);
void disableChildControls(QWidget* window);
// True when no child control is switched on (also when there are none).
bool allChildControlsDisabled(const QWidget* window);

// Upper-cases what is typed (the "@!" picture and the upper-case edit style).
class UppercaseValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// A read-only line edit shows the start of a text too long for it (a path its drive and first
// folders, as Windows shows it), whoever sets the text, and, without a tool tip of its own, has
// the whole text as its tool tip while the text is cut.
void showStartOfText(QLineEdit* edit);
// The tool tip that shows for such an edit's text: the whole text while the edit cuts it, else
// nothing.
QString cutTextToolTip(const QLineEdit* edit);

// "&Datei" -> "Datei", "A && B" -> "A & B".
QString stripMnemonic(const QString& caption);

} // namespace orbi::ui
