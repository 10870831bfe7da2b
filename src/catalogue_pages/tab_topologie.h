#pragma once
// The topology page, first tab of the catalogue window: whether the record is an area, a linear
// or a point object (FLAECHE), and for an area whether a symbol is inserted in addition and
// whether islands are recognised. A topology choice resets MODE to that topology's default and
// publishes the topology in the window's NTOPO, from which every other page decides what it
// offers.
#include "catalogue_pages/objverwpage.h"

#include <QVariant>

#include <exception>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;

namespace orbi::catalogue_pages {

// The layout: controls, captions, pictures.
class WDTAOBJVERWART_VO : public OBJVERWPAGE {
    Q_OBJECT
public:
    WDTAOBJVERWART_VO(QWidget* owner, int controlId = 0);
    static const orbi::ui::DialogResource& resource();

    // The group FLAECHE: 1 area, 2 linear, 3 point, 0 when no topology is chosen. Setting it
    // writes the field while the page has a table.
    QVariant FLAECHE() const;
    QVariant setFLAECHE(const QVariant& value);
    QVariant CHKSYMB() const;
    QVariant setCHKSYMB(const QVariant& value);
    QVariant CHKINSEL() const;
    QVariant setCHKINSEL(const QVariant& value);

protected:
    QAbstractButton* topologyButton(int topology) const;
    // Shows a topology in the group without writing anything (0: none chosen).
    void showTopology(int topology);

    QButtonGroup* m_group = nullptr;
    QCheckBox* m_chkSymb = nullptr;
    QCheckBox* m_chkInsel = nullptr;
    QVariant m_flaeche, m_chksymb, m_chkinsel;
};

class WDTAOBJVERWART : public WDTAOBJVERWART_VO {
    Q_OBJECT
public:
    explicit WDTAOBJVERWART(QWidget* owner, int controlId = 0);

    void NOTIFY(int code, const QString& description = QString()) override;
    // A click on one of the page's buttons, by the control's name.
    void BUTTONCLICK(const QString& control);
    void CHKCONTROLS() override;
};

// The error handler around each write of MODE: a refused write is dropped without a message, the
// topology and the check boxes have changed already.
void OVERROR(const std::exception& error);

} // namespace orbi::catalogue_pages
