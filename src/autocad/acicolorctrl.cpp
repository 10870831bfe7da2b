/*
 * Lets the user choose a colour index from a combo box or a popup grid of buttons. List rows and
 * grid buttons both end in pick, which stores the choice, rebuilds the list and emits OnSelChange;
 * the public setters rebuild without emitting. The combo box is only a view: rebuildList refills
 * it from listedIndexes, which derives the rows from m_allowMeta, m_added and m_selected, so these
 * have to be changed before it runs. aciColor and aciName supply the colours and labels for both
 * views.
 */
#include "autocad/acicolorctrl.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include <cmath>

namespace orbi::autocad {

namespace {


// Lies outside the real indexes 0 to 256, so looking up the chosen index can never land on this
// entry.
constexpr int kPaletteEntry = -1; // data of the list's "more colours" entry

QIcon swatch(int index)
{
    QPixmap pm(20, 12);
    const QColor c = aciColor(index);
    pm.fill(c.isValid() ? c : QColor(Qt::white));
    QPainter p(&pm);
    if (!c.isValid()) { // a meta colour: hatched
        p.setPen(QColor(Qt::gray));
        // Each stripe runs 12 pixels to the right as it rises, so starting at -12 hatches the left
        // corner too; the painter clips the rest.
        for (int x = -12; x < 20; x += 4)
            p.drawLine(x, 12, x + 12, 0);
    }
    p.setPen(QColor(Qt::black));
    p.drawRect(0, 0, pm.width() - 1, pm.height() - 1);
    return QIcon(pm);
}

} // namespace

QColor aciColor(int index)
{
    static const int fixed[10][3] = {{0, 0, 0},       {255, 0, 0},   {255, 255, 0}, {0, 255, 0},     {0, 255, 255},
                                     {0, 0, 255},     {255, 0, 255}, {255, 255, 255}, {128, 128, 128}, {192, 192, 192}};
    if (index >= 1 && index <= 9)
        return QColor(fixed[index][0], fixed[index][1], fixed[index][2]);
    if (index >= 10 && index <= 249) {
        static const double values[5] = {255.0, 165.0, 127.0, 76.0, 38.0};
        // Index 31, for example, gives group 2 and shade 1: hue 30, high 255, low 127.5 and f 0.5.
        // Sector 0 then yields red 255, green floor(191.25) = 191 and blue 127.
        const int group = (index - 10) / 10; // hue in steps of 15 degrees
        const int shade = (index - 10) % 10; // even: full saturation, odd: half
        const double high = values[shade / 2];
        const double low = (shade % 2) ? high / 2.0 : 0.0;
        const int hue = group * 15;
        const double f = double(hue % 60) / 60.0;
        const double rising = low + (high - low) * f;
        const double falling = low + (high - low) * (1.0 - f);
        double r = 0, g = 0, b = 0;
        // In each sector of 60 degrees one channel stays high, one stays low and the third moves
        // between them: rising in even sectors, falling in odd ones.
        switch (hue / 60) {
        case 0: r = high, g = rising, b = low; break;
        case 1: r = falling, g = high, b = low; break;
        case 2: r = low, g = high, b = rising; break;
        case 3: r = low, g = falling, b = high; break;
        case 4: r = rising, g = low, b = high; break;
        default: r = high, g = low, b = falling; break;
        }
        return QColor(int(std::floor(r)), int(std::floor(g)), int(std::floor(b)));
    }
    if (index >= 250 && index <= 255) {
        // 250 gives 51 and 251 gives floor(91.8) = 91.
        const int grey = int(std::floor(51.0 + (index - 250) * 40.8));
        return QColor(grey, grey, grey);
    }
    return {};
}

QString aciName(int index)
{
    switch (index) {
    case kAciByBlock: return QStringLiteral("VonBlock");
    case kAciByLayer: return QStringLiteral("VonLayer");
    case 1: return QStringLiteral("Rot");
    case 2: return QStringLiteral("Gelb");
    case 3: return QStringLiteral("Grün");
    case 4: return QStringLiteral("Cyan");
    case 5: return QStringLiteral("Blau");
    case 6: return QStringLiteral("Magenta");
    case 7: return QStringLiteral("Weiß");
    default: return QStringLiteral("Farbe %1").arg(index);
    }
}

Service<bool>& acadColorControlFault()
{
    // Setting this to true makes acadColorControlAvailable answer false.
    static Service<bool> slot(false);
    return slot;
}

bool acadColorControlAvailable() { return !acadColorControlFault().get(); }

AUTOCADCOLOROLE::AUTOCADCOLOROLE(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("ACICOMBO"));
    m_combo->setMaxVisibleItems(16);
    layout->addWidget(m_combo);
    connect(m_combo, &QComboBox::activated, this, &AUTOCADCOLOROLE::listActivated);
    rebuildList();
}

AUTOCADCOLOROLE::~AUTOCADCOLOROLE() = default;

void AUTOCADCOLOROLE::setAllowMetaColor(bool allow)
{
    m_allowMeta = allow;
    // palette() reads m_allowMeta only while it builds the grid, so the meta buttons of an
    // existing grid have to be switched here.
    if (m_palette) {
        for (QToolButton* b : m_palette->findChildren<QToolButton*>()) {
            const int index = b->property("aciIndex").toInt();
            if (index == kAciByBlock || index == kAciByLayer)
                b->setVisible(allow);
        }
    }
    rebuildList();
}

void AUTOCADCOLOROLE::AddColorIndex(int index)
{
    if (index < 0 || index > 256 || m_added.contains(index))
        return;
    m_added.append(index);
    rebuildList();
}

void AUTOCADCOLOROLE::SetSelColorIndex(int index)
{
    if (index < 0 || index > 256)
        return;
    // Not entered in m_added: an index that is listed only because it is chosen drops out of the
    // list when another one is chosen.
    m_selected = index;
    rebuildList();
}

void AUTOCADCOLOROLE::pick(int index)
{
    if (index < 0 || index > 256)
        return;
    // This test has to come before m_selected changes. listedIndexes always includes the chosen
    // index, so afterwards it would find the new one listed and never remember it.
    if (!m_added.contains(index) && !listedIndexes().contains(index))
        m_added.append(index);
    m_selected = index;
    rebuildList();
    // Comes last, so that a slot already reads the new index and list. Picking the same colour
    // again emits too.
    Q_EMIT OnSelChange();
}

QList<int> AUTOCADCOLOROLE::listedIndexes() const
{
    QList<int> out;
    if (m_allowMeta)
        out << kAciByLayer << kAciByBlock;
    for (int i = 1; i <= 9; ++i)
        out << i;
    for (int i : m_added)
        if (!out.contains(i))
            out << i;
    // the chosen colour is always listed, also a meta colour the control does not offer
    if (!out.contains(m_selected))
        out << m_selected;
    return out;
}

void AUTOCADCOLOROLE::rebuildList()
{
    m_rebuilding = true;
    m_combo->clear();
    for (int index : listedIndexes())
        m_combo->addItem(swatch(index), aciName(index), index);
    m_combo->addItem(QStringLiteral("Weitere Farben..."), kPaletteEntry);
    // The row is always found, because listedIndexes contains m_selected in every case.
    m_combo->setCurrentIndex(m_combo->findData(m_selected));
    m_rebuilding = false;
}

void AUTOCADCOLOROLE::listActivated(int row)
{
    if (m_rebuilding || row < 0)
        return;
    const int index = m_combo->itemData(row).toInt();
    if (index == kPaletteEntry) {
        // The click made the palette entry the current row. Going back to the chosen colour first
        // keeps the display right if the palette is closed without a pick.
        m_combo->setCurrentIndex(m_combo->findData(m_selected));
        showPalette();
        return;
    }
    pick(index);
}

QFrame* AUTOCADCOLOROLE::palette()
{
    if (m_palette)
        return m_palette;
    // Set before any cell is made, because the cell lambda uses m_palette as the parent of its
    // buttons.
    m_palette = new QFrame(this, Qt::Popup);
    m_palette->setObjectName(QStringLiteral("ACIPALETTE"));
    m_palette->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(m_palette);
    grid->setSpacing(1);
    grid->setContentsMargins(4, 4, 4, 4);
    const auto cell = [this](int index) {
        auto* b = new QToolButton(m_palette);
        b->setObjectName(QStringLiteral("ACI%1").arg(index));
        b->setProperty("aciIndex", index);
        b->setToolTip(aciName(index));
        b->setAutoRaise(false);
        if (index == kAciByBlock || index == kAciByLayer) {
            b->setText(aciName(index));
            b->setVisible(m_allowMeta);
        } else {
            b->setFixedSize(14, 14);
            b->setStyleSheet(QStringLiteral("QToolButton { background-color: %1; border: 1px solid #404040; }")
                                 .arg(aciColor(index).name()));
        }
        connect(b, &QToolButton::clicked, this, [this, index] {
            // Hidden before the pick, so the popup is gone when slots of OnSelChange run.
            m_palette->hide();
            pick(index);
        });
        return b;
    };
    // 10 to 249: a column per hue, a row per shade
    for (int index = 10; index <= 249; ++index)
        grid->addWidget(cell(index), (index - 10) % 10, (index - 10) / 10);
    // Row 10 stays empty as a gap; 1 to 9 take columns 0 to 8 and the greys columns 12 to 17 of
    // the same row.
    for (int index = 1; index <= 9; ++index)
        grid->addWidget(cell(index), 11, index - 1);
    for (int index = 250; index <= 255; ++index)
        grid->addWidget(cell(index), 11, 12 + index - 250);
    grid->addWidget(cell(kAciByLayer), 12, 0, 1, 6);
    grid->addWidget(cell(kAciByBlock), 12, 6, 1, 6);
    return m_palette;
}

void AUTOCADCOLOROLE::showPalette()
{
    QFrame* p = palette();
    // Sized on each showing, since the meta buttons may have been switched since the last one.
    p->adjustSize();
    p->move(mapToGlobal(QPoint(0, height())));
    p->show();
}

} // namespace orbi::autocad
