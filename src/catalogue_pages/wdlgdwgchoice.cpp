#include "catalogue_pages/wdlgdwgchoice.h"

#include "catalogue/catalogueRecord.h"
#include "core/funApp.h"
#include "core/fun_Allgemein.h"
#include "maker/mydir.h"
#include "platform/preview/drawingpreview.h"
#include "platform/ui/classregistry.h"
#include "platform/ui/listview.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QWheelEvent>

#include <algorithm>

namespace orbi::catalogue_pages {

using namespace orbi::ui;

namespace {

const QString kTitle = QStringLiteral("Datei für Block wählen...");

// Resource names of the nine thumbnails, their texts and frames, numbered as the grid reads:
// left to right, top to bottom.
QString numbered(const char* stem, int n) { return QString::fromLatin1(stem) + QString::number(n); }

// Column positions of the list.
enum Column { kName = 0, kPfad = 1, kNummer = 2 };

// The grid's place in dialog units.
constexpr int kGridX = 196, kGridY = 12, kCellW = 74, kCellH = 57, kThumbW = 70, kThumbH = 44;

} // namespace

// ---- shared functions ----------------------------------------------------------------------------

QString GETFILEPATH(const QStringList& directories, const QString& fileName, const QString& extension)
{
    QString name = fileName;
    const QString suffix = QLatin1Char('.') + extension;
    if (!name.endsWith(suffix, Qt::CaseInsensitive))
        name += suffix;
    for (const QString& directory : directories)
        if (vfs::isFile(core::MAKEFULLPATHNAME(directory) + name))
            return directory;
    return {};
}

QString BLOCKFILE(const QStringList& directories, const QString& blockName)
{
    // The stored name keeps its trailing blanks; the look-up cuts them. A leading blank is part
    // of a file name and stays.
    QString name = blockName;
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    // A block is a bare name; anything that leads elsewhere is no block of the support path.
    if (name.trimmed().isEmpty() || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char(':')) || name == QLatin1String("..") || name == QLatin1String("."))
        return {};
    const QString file = name + QStringLiteral(".DWG");
    // Without a directory that holds it there is no file: never one of that name at a drive root.
    const QString directory = GETFILEPATH(directories, file, QStringLiteral("DWG"));
    return directory.isEmpty() ? QString() : core::MAKEFULLPATHNAME(directory) + file;
}

QList<DWGENTRY> DWGFILES(const QStringList& directories)
{
    QList<DWGENTRY> entries;
    // A folder the path names twice (in another letter case, with or without a trailing
    // backslash) is one folder: its drawings are listed once.
    QSet<QString> listed;
    for (const QString& directory : directories) {
        const QString folder = core::MAKEFULLPATHNAME(directory);
        if (listed.contains(folder.toUpper()))
            continue;
        listed.insert(folder.toUpper());
        for (const maker::MYDIRROW& row : maker::MyDir(folder + QStringLiteral("*.DWG")))
            entries.append({row.name, directory, folder});
    }
    // Upper-cased once per entry, not once per comparison.
    QList<QPair<QString, int>> keys;
    keys.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i)
        keys.append({entries.at(i).fileName.toUpper(), i});
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QPair<QString, int>& a, const QPair<QString, int>& b) { return a.first < b.first; });
    QList<DWGENTRY> sorted;
    sorted.reserve(entries.size());
    for (const auto& k : std::as_const(keys))
        sorted.append(entries.at(k.second));
    return sorted;
}

// ---- WDLGDWGCHOICE_VO ------------------------------------------------------------------------------

const DialogResource& WDLGDWGCHOICE_VO::resource()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("wdlgdwgChoice_VO");
        d.caption = kTitle;
        d.w = 442;
        d.h = 209;
        d.fontFamily = QStringLiteral("MS Sans Serif");
        d.fontPointSize = 8;
        // The frames first, so that they lie beneath the thumbnails they surround.
        d.controls = {
            {100, ControlKind::ListView, QStringLiteral("LVDWG"), QString(), 5, 5, 180, 198, style::NoHeaderSort},
            {103, ControlKind::GroupBox, QStringLiteral("GRBVORANSICHT"), QStringLiteral("Voransicht"), 190, 2, 248,
             184},
        };
        const int frameIds[] = {126, 127, 128, 129, 132, 133, 125, 130, 131};
        const int textIds[] = {114, 115, 116, 117, 118, 119, 120, 121, 122};
        for (int n = 1; n <= kDwgGridSize; ++n) {
            const int x = kGridX + ((n - 1) % 3) * kCellW;
            const int y = kGridY + ((n - 1) / 3) * kCellH;
            d.controls.push_back({frameIds[n - 1], ControlKind::GroupBox, numbered("GRB", n), QString(), x - 2, y + 6,
                                  kThumbW + 4, kThumbH + 5});
            d.controls.push_back({textIds[n - 1], ControlKind::StaticText, numbered("FTDWG", n),
                                  QStringLiteral("Fixed Text"), x, y, kThumbW, 8, style::Hidden | style::NoWordWrap});
        }
        d.controls.push_back(
            {123, ControlKind::StaticText, QStringLiteral("FTMAX"), QStringLiteral("Max:"), 196, 189, 60, 8, style::Hidden});
        d.controls.push_back(
            {124, ControlKind::StaticText, QStringLiteral("FTVAL"), QStringLiteral("Wert:"), 260, 189, 60, 8, style::Hidden});
        d.controls.push_back({102, ControlKind::PushButton, QStringLiteral("PBOK"), QStringLiteral("OK"), 326, 191, 53, 13,
                              style::DefaultButton});
        d.controls.push_back(
            {101, ControlKind::PushButton, QStringLiteral("PBABBRUCH"), QStringLiteral("Abbrechen"), 385, 191, 53, 13});
        return d;
    }();
    return r;
}

WDLGDWGCHOICE_VO::WDLGDWGCHOICE_VO(QWidget* owner) : MYDIALOGWINDOW(owner, resource(), true)
{
    setObjectName(QStringLiteral("WDLGDWGCHOICE_VO"));
    setWindowTitle(kTitle);
}

// ---- WDLGDWGCHOICE ---------------------------------------------------------------------------------

WDLGDWGCHOICE::WDLGDWGCHOICE(QWidget* owner, const QStringList& directories) : WDLGDWGCHOICE_VO(owner)
{
    setObjectName(QStringLiteral("WDLGDWGCHOICE"));
    // 1. The owner shows the wait pointer while the list is read.
    QPointer<QWidget> pointerOwner(owner);
    const bool ownerHadCursor = owner && owner->testAttribute(Qt::WA_SetCursor);
    const QCursor ownerCursor = owner ? owner->cursor() : QCursor();
    if (owner)
        owner->setCursor(Qt::WaitCursor);

    // 2. The parts the resource cannot describe: the scroll bar at the grid's right edge.
    m_list = control<ListView>(QStringLiteral("LVDWG"));
    const DialogUnits& u = built().units;
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName(QStringLiteral("VSCDWG"));
    m_scroll->setProperty("controlId", 113);
    m_scroll->setGeometry(u.toPixels(kGridX + 3 * kCellW - 2, 12, 10, 170));
    for (int n = 1; n <= kDwgGridSize; ++n) {
        auto* f = control<QGroupBox>(numbered("GRB", n));
        f->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The frame marks the chosen drawing: in the colour of a selection, so that it is seen.
        f->setStyleSheet(QStringLiteral("QGroupBox { border: 2px solid palette(highlight); }"));
        m_frames.append(f);
        m_names.append(control<QLabel>(numbered("FTDWG", n)));
    }

    // 3. and 4. The drawing files of every directory, sorted by name.
    m_entries = DWGFILES(directories);

    // 5. The texts stay hidden; the thumbnails carry the names as their tool tips.
    for (const char* name : {"FTMAX", "FTVAL"})
        if (QWidget* w = control(QString::fromLatin1(name)))
            w->hide();
    for (QLabel* l : std::as_const(m_names))
        l->hide();

    // 6. The list.
    BUILDLISTVIEWCOLUMNS();
    BUILDLISTVIEWITEMS();

    // 7. The scroll bar pages through the list.
    m_scroll->setRange(1, std::max<int>(1, int(m_entries.size())));
    m_scroll->setSingleStep(1);
    m_scroll->setPageStep(kDwgGridSize);
    m_scroll->setValue(1);
    m_scroll->setEnabled(m_entries.size() > 1);

    // 8. and 9. The nine previews; without them the dialog ends at once, choosing nothing.
    if (createThumbnails()) {
        connect(m_scroll, &QScrollBar::valueChanged, this, [this] { VERTICALSCROLL(); });
        connect(m_list, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* item) { LISTVIEWMOUSEBUTTONDOWN(item); });
        // The keyboard moves through the list as the mouse does.
        connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
            if (!m_selecting && item)
                LISTVIEWMOUSEBUTTONDOWN(item);
        });
        connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
            LISTVIEWMOUSEBUTTONDOWN(item);
            PBOK();
        });
        // 10. The first page; 11. its first file is chosen.
        SHOWPREVIEW();
        HIDEGROUPBOX();
        thumbnailClicked(1);
    } else {
        m_failed = true;
        setResult(0);
    }

    // 12.
    if (pointerOwner) {
        if (ownerHadCursor)
            pointerOwner->setCursor(ownerCursor);
        else
            pointerOwner->unsetCursor();
    }
}

WDLGDWGCHOICE::~WDLGDWGCHOICE() = default;

bool WDLGDWGCHOICE::createThumbnails()
{
    // When the component is missing it is registered once more and tried again; the dialog goes on
    // when that second attempt succeeds.
    bool available = core::PREVIEWCOMPONENTAVAILABLE();
    if (!available) {
        core::REGISTEROCX(core::gcDBKPath + QStringLiteral("dwgthumbnail.ocx"));
        available = core::PREVIEWCOMPONENTAVAILABLE();
    }
    if (!available) {
        warningBox(this, QStringLiteral("DWG-Voransicht - Systemfehler"),
                   QStringLiteral("Die Voransicht für Zeichnungen kann nicht angezeigt werden!\r\nDas erforderliche "
                                  "OCX-Control ist nicht in der Windows-Registrierungsdatenbank eingetragen\r\nHinweis "
                                  "zur Fehlerbehebung:\r\nÖffnen Sie eine MS-DOS-Eingabeaufforderung, wechseln Sie in "
                                  "das Verzeichnis ")
                       + core::gcDBKPath + QStringLiteral(" und geben Sie folgenden Befehl ein:") + QStringLiteral("\r\n")
                       + QStringLiteral("'regsvr32 dwgthumbnail.ocx' und drücken Sie dann die Eingabe-Taste")
                       + QStringLiteral("\r\n")
                       + QStringLiteral("Wenn Sie die Voransicht dennoch nicht anzeigen können, installieren Sie bitte "
                                        "Orbiplan neu"));
        return false;
    }
    const DialogUnits& u = built().units;
    const int ids[] = {110, 111, 112, 107, 108, 109, 104, 106, 105};
    for (int n = 1; n <= kDwgGridSize; ++n) {
        auto* t = new preview::AUTOCADDWGTHUMBNAIL(this);
        t->setObjectName(numbered("OCXDWG", n));
        t->setProperty("controlId", ids[n - 1]);
        t->setGeometry(u.toPixels(kGridX + ((n - 1) % 3) * kCellW, kGridY + ((n - 1) / 3) * kCellH + 9, kThumbW,
                                  kThumbH));
        t->setNoMagnify(false);
        t->installEventFilter(this);
        t->show();
        m_thumbnails.append(t);
    }
    return true;
}

int WDLGDWGCHOICE::SHOW()
{
    if (m_failed)
        return 0;
    return WDLGDWGCHOICE_VO::SHOW();
}

void WDLGDWGCHOICE::showEvent(QShowEvent* event)
{
    WDLGDWGCHOICE_VO::showEvent(event);
    // Run by a caller that did not ask SHOW: a dialog without previews still ends at once.
    if (m_failed)
        QTimer::singleShot(0, this, [this] { ENDDIALOG(0); });
}

QString WDLGDWGCHOICE::DWG() const
{
    if (m_chosen.isEmpty())
        return {};
    return catalogue::BLOCKNAME(m_chosen);
}

void WDLGDWGCHOICE::PBOK() { ENDDIALOG(1); }

void WDLGDWGCHOICE::PBABBRUCH()
{
    m_chosen.clear();
    m_chosenEntry = 0;
    ENDDIALOG(2);
}

void WDLGDWGCHOICE::reject() { PBABBRUCH(); }

int WDLGDWGCHOICE::pageStart() const { return m_scroll ? m_scroll->value() : 1; }

void WDLGDWGCHOICE::setPageStart(int position)
{
    if (m_scroll)
        m_scroll->setValue(position);
}

preview::AUTOCADDWGTHUMBNAIL* WDLGDWGCHOICE::thumbnail(int n) const
{
    return n >= 1 && n <= m_thumbnails.size() ? m_thumbnails.at(n - 1) : nullptr;
}

QGroupBox* WDLGDWGCHOICE::frame(int n) const { return n >= 1 && n <= m_frames.size() ? m_frames.at(n - 1) : nullptr; }

void WDLGDWGCHOICE::VERTICALSCROLL()
{
    if (auto* val = control<QLabel>(QStringLiteral("FTVAL")))
        val->setText(QStringLiteral("SCBar-Wert: ") + QString::number(m_scroll->value()));
    if (auto* max = control<QLabel>(QStringLiteral("FTMAX")))
        max->setText(QStringLiteral("SCBar-Max: ") + QString::number(m_scroll->maximum()));
    SHOWPREVIEW();
}

void WDLGDWGCHOICE::SHOWPREVIEW()
{
    const int start = pageStart();
    for (int k = 0; k < kDwgGridSize; ++k) {
        const int position = start + k;
        const QString file = position >= 1 && position <= m_entries.size() ? m_entries.at(position - 1).path()
                                                                            : QString();
        if (preview::AUTOCADDWGTHUMBNAIL* t = thumbnail(k + 1)) {
            t->setDwgFileName(file);
            t->setToolTip(file.isEmpty() ? QString() : m_entries.at(position - 1).fileName);
            t->update();
        }
        if (QLabel* l = m_names.value(k))
            l->setText(file);
    }
}

void WDLGDWGCHOICE::BUILDLISTVIEWCOLUMNS()
{
    if (!m_list)
        return;
    m_list->addColumn(QStringLiteral("Name"), QStringLiteral("Name"), 25);
    m_list->addColumn(QStringLiteral("Pfad"), QStringLiteral("Pfad"), 25);
    m_list->addColumn(QStringLiteral("Nummer"), QString(), 0);
    m_list->addColumn(QStringLiteral("Dummy"), QStringLiteral("Dummy"), 2);
    // "Nummer" has no width: it is the entry's number, not for the eye.
    m_list->setColumnHidden(kNummer, true);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
}

void WDLGDWGCHOICE::BUILDLISTVIEWITEMS()
{
    if (!m_list)
        return;
    QList<QTreeWidgetItem*> items;
    items.reserve(m_entries.size());
    for (int i = 0; i < m_entries.size(); ++i)
        items.append(new QTreeWidgetItem(
            QStringList{m_entries.at(i).fileName, m_entries.at(i).directory, QString::number(i + 1)}));
    m_list->addTopLevelItems(items);
}

void WDLGDWGCHOICE::LISTVIEWMOUSEBUTTONDOWN(QTreeWidgetItem* item)
{
    if (!item)
        return;
    HIDEGROUPBOX();
    if (QGroupBox* f = frame(1))
        f->show();
    m_chosen = item->text(kName);
    m_chosenEntry = item->text(kNummer).toInt();
    // The file becomes the first thumbnail; the page follows through the scroll bar.
    const int number = m_chosenEntry;
    if (pageStart() != number)
        setPageStart(number);
    else
        SHOWPREVIEW();
}

void WDLGDWGCHOICE::HIDEGROUPBOX()
{
    for (QGroupBox* f : std::as_const(m_frames))
        f->hide();
}

void WDLGDWGCHOICE::thumbnailClicked(int n)
{
    HIDEGROUPBOX();
    if (QGroupBox* f = frame(n))
        f->show();
    const preview::AUTOCADDWGTHUMBNAIL* t = thumbnail(n);
    m_chosen = t ? t->DwgFileName() : QString();
    m_chosenEntry = m_chosen.isEmpty() ? 0 : pageStart() + n - 1;
    SELECTINLISTVIEW();
}

void WDLGDWGCHOICE::SELECTINLISTVIEW()
{
    if (!m_list)
        return;
    m_selecting = true;
    for (QTreeWidgetItem* item : m_list->selectedItems())
        item->setSelected(false);
    QTreeWidgetItem* found = nullptr;
    // The entry itself when the thumbnail tells it; else the first item of that name.
    if (m_chosenEntry >= 1 && m_chosenEntry <= m_list->topLevelItemCount())
        found = m_list->topLevelItem(m_chosenEntry - 1);
    if (!found && !m_chosen.isEmpty()) {
        const QString name = m_chosen.mid(m_chosen.lastIndexOf(QLatin1Char('\\')) + 1);
        for (int i = 0; i < m_list->topLevelItemCount() && !found; ++i)
            if (m_list->topLevelItem(i)->text(kName).compare(name, Qt::CaseInsensitive) == 0)
                found = m_list->topLevelItem(i);
    }
    if (found) {
        m_list->setCurrentItem(found);
        found->setSelected(true);
        m_list->scrollToItem(found);
    }
    m_selecting = false;
}

bool WDLGDWGCHOICE::eventFilter(QObject* watched, QEvent* event)
{
    const int n = int(m_thumbnails.indexOf(static_cast<preview::AUTOCADDWGTHUMBNAIL*>(watched))) + 1;
    if (n >= 1) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                thumbnailClicked(n);
            return true;
        case QEvent::MouseButtonDblClick:
            thumbnailClicked(n);
            if (!m_chosen.isEmpty())
                PBOK();
            return true;
        case QEvent::Wheel:
            // The wheel over the grid pages as the scroll bar does.
            QApplication::sendEvent(m_scroll, event);
            return true;
        default:
            break;
        }
    }
    return WDLGDWGCHOICE_VO::eventFilter(watched, event);
}

// ---- callers -----------------------------------------------------------------------------------------

QString DWGSEARCH(QWidget* owner, const QStringList& directories)
{
    WDLGDWGCHOICE dialog(owner, directories);
    dialog.SHOW();
    return dialog.DWG();
}

void REGISTERBLOCKCHOOSER()
{
    ClassRegistry::instance().registerClass(QStringLiteral("WDLGDWGCHOICE"),
                                            [](QWidget* owner, const QVariantList& args) -> QObject* {
                                                return new WDLGDWGCHOICE(owner, args.value(0).toStringList());
                                            });
}

} // namespace orbi::catalogue_pages
