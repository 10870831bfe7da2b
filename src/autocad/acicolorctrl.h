#pragma once
// Our AutoCAD colour-index control: the 255 indexes of AutoCAD's colour table with their standard
// colours, and the meta colours "VonBlock" (0) and "VonLayer" (256) when they are allowed. It
// offers the members of AutoCAD's own colour control that the colour chooser uses:
// AllowMetaColor, AddColorIndex, SetSelColorIndex, GetSelColorIndex and the event OnSelChange.
//
// It shows the chosen colour in a drop-down list of the standard colours 1 to 9, the meta colours
// when allowed and the colours added or chosen before; its last entry opens the whole palette (a
// grid of 10 to 249 by hue and shade, the standard colours and the greys 250 to 255).
#include "platform/base/service.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QComboBox;
class QFrame;

namespace orbi::autocad {

inline constexpr int kAciByBlock = 0;
inline constexpr int kAciByLayer = 256;

// The standard colour of an index 1 to 255; an invalid QColor for the meta colours and anything
// else. 1 to 9 are fixed colours (7 is white, drawn black on a white background), 10 to 249 run
// through 24 hues in steps of 15 degrees, each in five brightnesses (255, 165, 127, 76, 38) at full
// and at half saturation, 250 to 255 are greys from dark to white.
QColor aciColor(int index);
// "Rot", "Gelb", ... for 1 to 7, "VonBlock" / "VonLayer" for the meta colours, else "Farbe <n>".
QString aciName(int index);

class AUTOCADCOLOROLE : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool AllowMetaColor READ AllowMetaColor WRITE setAllowMetaColor)
public:
    explicit AUTOCADCOLOROLE(QWidget* parent = nullptr);
    ~AUTOCADCOLOROLE() override;

    bool AllowMetaColor() const { return m_allowMeta; }
    void setAllowMetaColor(bool allow);
    // Puts an index (0 to 256) into the drop-down list.
    Q_INVOKABLE void AddColorIndex(int index);
    // Shows an index as the chosen one without an event; indexes outside 0 to 256 are ignored.
    Q_INVOKABLE void SetSelColorIndex(int index);
    Q_INVOKABLE int GetSelColorIndex() const { return m_selected; }

    // The user picks a colour (from the list or the palette): it becomes the chosen one and
    // OnSelChange follows.
    void pick(int index);
    // The indexes of the drop-down list, in order (without the palette entry).
    QList<int> listedIndexes() const;
    // The palette, built on first use; shown by the list's last entry.
    QFrame* palette();
    void showPalette();

Q_SIGNALS:
    void OnSelChange();

private:
    void rebuildList();
    void listActivated(int row);

    QComboBox* m_combo = nullptr;
    QFrame* m_palette = nullptr;
    bool m_allowMeta = false;
    int m_selected = 7;
    QList<int> m_added;
    bool m_rebuilding = false;
};

// Whether the colour control can be created (tests switch it off to see the chooser cope).
bool acadColorControlAvailable();
Service<bool>& acadColorControlFault();

} // namespace orbi::autocad
