#pragma once
// The maker's input dialog: a prompt, one edit (masked for passwords), OK and Abbrechen. Shown
// modally through the UI service; afterwards EINGABE holds what was typed (empty when cancelled)
// and the dialog result is 1 for OK, 2 for Abbrechen.
#include "platform/ui/dialogbase.h"

namespace orbi::maker {

class WDLGEINGABE : public orbi::ui::DialogBase {
    Q_OBJECT
    Q_PROPERTY(QString EINGABE READ EINGABE)
public:
    WDLGEINGABE(QWidget* owner, const QString& prompt, bool masked = false);

    static const orbi::ui::DialogResource& resource();

    QString EINGABE() const;

    Q_INVOKABLE void PB_OK();
    Q_INVOKABLE void PB_ABBRUCH();

private:
    QString m_eingabe;
};

} // namespace orbi::maker
