#pragma once
// The maker's choice dialog: a list of texts, or the records of a table with the given fields
// (all fields when none are given), and a search edit that moves the selection as the user types.
// Shown modally through the UI service; afterwards AUSWAHL holds the chosen text (for a table the
// first shown field) and NRECNO the chosen entry's record number (for a list its position from
// 1), both empty / 0 when cancelled. The dialog result is 1 for OK, 2 for Abbrechen.
#include "platform/ui/dialogbase.h"

#include <QPointer>
#include <QStringList>

namespace orbi::ui {
class ListView;
class RecordSource;
} // namespace orbi::ui

namespace orbi::maker {

class WDLGAUSWAHL : public orbi::ui::DialogBase {
    Q_OBJECT
    Q_PROPERTY(QString AUSWAHL READ AUSWAHL)
    Q_PROPERTY(int NRECNO READ NRECNO)
public:
    // `language` is accepted for the callers that pass it; the dialog's texts stay German.
    WDLGAUSWAHL(QWidget* owner, const QString& title, const QStringList& list, int language = 0);
    WDLGAUSWAHL(QWidget* owner, const QString& title, orbi::ui::RecordSource* table,
                const QStringList& fieldNames = {}, int language = 0);

    static const orbi::ui::DialogResource& resource();

    QString AUSWAHL() const;
    int NRECNO() const;

    Q_INVOKABLE void PB_OK();
    Q_INVOKABLE void PB_ABBRUCH();

    orbi::ui::ListView* list() const;

private:
    void setUp(const QString& title);
    void search(const QString& text);
    void updateButtons();

    QString m_auswahl;
    int m_nrecno = 0;
};

} // namespace orbi::maker
