#pragma once
// The layer page, tenth tab of the catalogue window: the four layer groups the drawing side puts
// an object's elements on (area boundaries, the black-and-white version, the colour version and
// the neutral elements of both), each with its layer name, colour, line type, line-type factor,
// line weight and plot flag. Which groups apply follows from the record's topology and
// representation codes, as the window publishes them.
#include "catalogue_pages/objverwpage.h"

#include <QList>
#include <QPair>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;

namespace orbi::catalogue_pages {

// The line weights a line-weight list offers, in order: caption and stored number ("Vorgabe" -1,
// "0.25 mm" 25, ...).
const QList<QPair<QString, int>>& LINEWEIGHTS();
// The characters a layer name may not hold, in the order the check reports them.
const QString& FORBIDDENLAYERCHARS();
// A layer name as the page stores it: every forbidden character removed (the blank among them,
// also at the ends) and white space at both ends trimmed; `found` receives the forbidden
// characters that occurred, each once, in the check's order.
QString CLEANLAYERNAME(const QString& name, QString* found = nullptr);

class WDTAOBJVERWLAYER_VO : public OBJVERWPAGE {
    Q_OBJECT
public:
    WDTAOBJVERWLAYER_VO(QWidget* owner, int controlId = 0);
    static const orbi::ui::DialogResource& resource();

    // The colour check of the chooser with both meta colours refused: the index, or 7 with the
    // chooser's warning.
    Q_INVOKABLE int CHKCOLORINDEX(int index);
};

class WDTAOBJVERWLAYER : public WDTAOBJVERWLAYER_VO {
    Q_OBJECT
public:
    // The group letters in the order of the record: G boundaries, S black and white, F colour,
    // N neutral.
    explicit WDTAOBJVERWLAYER(QWidget* owner, int controlId = 0);

    void NOTIFY(int code, const QString& description = QString()) override;
    void CHKCONTROLS() override;
    // A layer name was typed: forbidden characters are reported and removed.
    void EDITCHANGE(const QString& control);
    // A plot box was clicked.
    void BUTTONCLICK(const QString& control);
    // A line weight was chosen.
    void LISTBOXSELECT(const QString& control);

    Q_INVOKABLE void ENABLEGRENZEN() { setGroup('G', true); }
    Q_INVOKABLE void DISABLEGRENZEN() { setGroup('G', false); }
    Q_INVOKABLE void ENABLESW() { setGroup('S', true); }
    Q_INVOKABLE void DISABLESW() { setGroup('S', false); }
    Q_INVOKABLE void ENABLEFARBE() { setGroup('F', true); }
    Q_INVOKABLE void DISABLEFARBE() { setGroup('F', false); }
    Q_INVOKABLE void ENABLENEUTRAL() { setGroup('N', true); }
    Q_INVOKABLE void DISABLENEUTRAL() { setGroup('N', false); }

    Q_INVOKABLE void PBSUCHELTPGRENZEN() { chooseLineType('G'); }
    Q_INVOKABLE void PBSUCHELTPSW() { chooseLineType('S'); }
    Q_INVOKABLE void PBSUCHELTPFARBE() { chooseLineType('F'); }
    Q_INVOKABLE void PBSUCHELTPNEUTRAL() { chooseLineType('N'); }
    Q_INVOKABLE void PBLAYERCLRGRENZEN() { chooseColour('G'); }
    Q_INVOKABLE void PBLAYERCLRSW() { chooseColour('S'); }
    Q_INVOKABLE void PBLAYERCLRFARBE() { chooseColour('F'); }
    Q_INVOKABLE void PBLAYERCLRNEUTRAL() { chooseColour('N'); }

    // Whether a group's controls are switched on (its group box stands for them).
    bool groupEnabled(char letter) const;
    QGroupBox* groupBox(char letter) const;
    QComboBox* lineWeightList(char letter) const;
    QCheckBox* plotBox(char letter) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setGroup(char letter, bool on);
    void chooseLineType(char letter);
    void chooseColour(char letter);
    void write(const QString& field, const QVariant& value);
    void loadLists();
};

} // namespace orbi::catalogue_pages
