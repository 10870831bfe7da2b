/*
 * Fills the about box and composes the memory report, both reached through free functions that
 * take the owner window. The box is built in two steps: WDTAINFO_VO lays out the controls, enters
 * the contact texts and creates the placeholder sub-window, then WDTAINFO adds version, details
 * and notice and puts an animation in the placeholder's place. File dates supply the CAD part of
 * the details line and the internal build number, and both go through DATETEXT. The memory report
 * reads the C library's heap counters and is shown before the heap is trimmed.
 */
#include "shell/wdtainfo.h"

#include "shell/installtexts.h"

#include "core_ui/animation.h"
#include "core/funApp.h"
#include "core_ui/resourceclasses.h"

#include "maker/mydir.h"

#include "platform/ui/listview.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"

#include <QDate>
#include <QLabel>

#include <malloc.h>

namespace orbi::shell {

using namespace orbi::ui;

namespace {

// gcPRGPath / gcDBKPath once the start-up globals exist, else derived from the program file.
QString prgPath()
{
    // The global wins as soon as it is filled; until then the path comes from the program file's
    // location, so the function also works early in the start-up.
    return !core::gcPRGPath.isEmpty() ? core::gcPRGPath : core::SIBLINGPATH(core::GETEXEPATH(), QStringLiteral("PRG"));
}

QString dbkPath() { return !core::gcDBKPath.isEmpty() ? core::gcDBKPath : core::GETEXEPATH(); }

} // namespace

QString DATETEXT(const QDate& date)
{
    // The blank text is as long as a real date, ten characters, so the surrounding line keeps its
    // length.
    if (!date.isValid())
        return QStringLiteral("  .  .    ");
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// ---- sub-window ---------------------------------------------------------------------------------

const DialogResource& SUBLOGO::resource()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("SUBLOGO");
        d.caption = QStringLiteral("DataWindow Caption");
        d.w = 101;
        d.h = 93;
        return d;
    }();
    return r;
}

SUBLOGO::SUBLOGO(QWidget* owner) : DATAWINDOW(owner, &resource()) {}

// ---- layout -------------------------------------------------------------------------------------

const DialogResource& WDTAINFO_VO::resource()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("WDTAINFO_VO");
        d.caption = QStringLiteral("Über...");
        d.w = 392;
        d.h = 149;
        // The order here is not the order on screen: by their y values TXT9 (52) stands on top,
        // followed by FT_1 (63), FT_2 (73), FT_3 (83) and FT_4 (94). Other code finds the controls
        // by name or, for FT_LOGO, by id 109, so both must be kept when the layout changes.
        d.controls = {
            {100, ControlKind::PushButton, QStringLiteral("PBOK"), QStringLiteral("OK"), 328, 132, 53, 13,
             style::DefaultButton},
            {101, ControlKind::GroupBox, QStringLiteral("GB_2"), QString(), 222, 45, 158, 81},
            {102, ControlKind::StaticText, QStringLiteral("FT_VERSION"), QStringLiteral("Version: "), 233, 7, 147, 12},
            {103, ControlKind::StaticText, QStringLiteral("FT_3"), QString(), 233, 83, 147, 9},
            {104, ControlKind::StaticText, QStringLiteral("FT_1"), QString(), 233, 63, 147, 9},
            {105, ControlKind::StaticText, QStringLiteral("FT_4"), QString(), 233, 94, 147, 9},
            {106, ControlKind::StaticText, QStringLiteral("FT_2"), QString(), 233, 73, 147, 9},
            {107, ControlKind::StaticText, QStringLiteral("FT_COPYRIGHT"), QStringLiteral("Copyright"), 233, 29, 147, 12},
            {108, ControlKind::GroupBox, QStringLiteral("GRB1"), QString(), 223, 0, 158, 43},
            {109, ControlKind::StaticText, QStringLiteral("FT_LOGO"), QString(), 6, 3, 213, 123},
            {110, ControlKind::StaticText, QStringLiteral("FTDETAIL"), QStringLiteral("Details"), 233, 17, 147, 12},
            {111, ControlKind::StaticText, QStringLiteral("FTINTERNET"), QStringLiteral("Internet: "), 233,
             104, 147, 12},
            {112, ControlKind::StaticText, QStringLiteral("FTEMAIL"), QStringLiteral("e-mail: "), 233, 115,
             147, 12},
            {113, ControlKind::StaticText, QStringLiteral("TXT9"), QString(), 233, 52, 112, 12},
        };
        return d;
    }();
    return r;
}

WDTAINFO_VO::WDTAINFO_VO(QWidget* owner) : MYDIALOGWINDOW(owner, resource(), true)
{
    // The contact block is a text of the installation.
    const MakerContact c = MAKERCONTACT();
    const QList<QPair<const char*, QString>> texts = {
        {"FT_1", c.street},
        {"FT_2", c.town},
        {"FT_3", c.phone},
        {"FT_4", c.fax},
        {"FTINTERNET", QStringLiteral("Internet: ") + c.internet},
        {"FTEMAIL", QStringLiteral("e-mail: ") + c.email},
        {"TXT9", c.authors},
    };
    // A name without a matching label is skipped, so a control can leave the layout without
    // breaking the constructor.
    for (const auto& [name, text] : texts)
        if (auto* l = control<QLabel>(QString::fromLatin1(name)))
            l->setText(text);
    // Created here in the base class because the WDTAINFO constructor, which runs afterwards,
    // reads its position and size.
    m_subLogo = new SUBLOGO(this);
    if (QWidget* place = built().byId.value(109))
        m_subLogo->move(place->pos());
    m_subLogo->show();
}

// ---- the about box ------------------------------------------------------------------------------

QString WDTAINFO::detailText()
{
    // Without the file the list is empty and the default QDate is invalid, which DATETEXT turns
    // into its blank text; rows.first() must not be called on an empty list.
    const QList<maker::MYDIRROW> rows = maker::MyDir(prgPath() + QStringLiteral("TESSARON.VLX"));
    const QDate date = rows.isEmpty() ? QDate() : rows.first().date;
    return QStringLiteral("DB: 15.18.05 CAD: ") + DATETEXT(date);
}

WDTAINFO::WDTAINFO(QWidget* owner) : WDTAINFO_VO(owner)
{
    setWindowTitle(QStringLiteral("Über Orbiplan Tessaron Zelvi"));
    setWindowIcon(core::ICOINFO());
    core::LOGGING(QStringLiteral("Show wdtaInfo"));
    // The directory listing runs between two log entries, so a hang in it leaves the first entry
    // without the one ending in "x".
    const QString detail = detailText();
    core::LOGGING(QStringLiteral("Show wdtaInfo - x"));
    if (auto* l = control<QLabel>(QStringLiteral("FT_VERSION")))
        l->setText(QStringLiteral("Version: ") + core::GETVERSION());
    if (auto* l = control<QLabel>(QStringLiteral("FTDETAIL")))
        l->setText(detail);
    if (auto* l = control<QLabel>(QStringLiteral("FT_COPYRIGHT")))
        l->setText(NOTICELINE());
    core::LOGGING(QStringLiteral("Show wdtaInfo - y"));

    // The placeholder must already be moved when its geometry is copied; it is hidden only after
    // the animation has taken over its rectangle.
    SUBLOGO* place = subLogo();
    m_animation = new core::AnimationWidget(this);
    m_animation->setObjectName(QStringLiteral("ANIMATION"));
    m_animation->setGeometry(QRect(place->pos(), place->size()));
    const QString file = core::WORKDIRECTORY() + QStringLiteral("BRENMO.AVI");
    // When the virtual path has no host counterpart, the path itself is passed on.
    m_animation->open(vfs::toHost(file).value_or(file));
    m_animation->show();
    place->hide();
}

void WDTAINFO::PBOK() { ENDDIALOG(1); }

int SHOWINFO(QWidget* owner)
{
    // The box lives on the stack, so it and its child widgets are gone when this returns; that
    // relies on SHOW() blocking until the dialog ends.
    WDTAINFO box(owner);
    return box.SHOW();
}

void BRENMO_INFO(QWidget* mainWindow) { SHOWINFO(mainWindow); }

// ---- memory information -------------------------------------------------------------------------

namespace {

QString buildPart(const QString& mask)
{
    // No match and several matches both give "000". For a single file dated 14.03.2024 the dots
    // are removed and "14032024" remains.
    const QList<maker::MYDIRROW> rows = maker::MyDir(mask);
    if (rows.size() != 1)
        return QStringLiteral("000");
    return DATETEXT(rows.first().date).remove(QLatin1Char('.'));
}

} // namespace

QString INTERNALBUILD()
{
    // The program's own file in the work directory, under the name it has here (the running
    // program's, "opnt14"); its date is its build's, which the installation keeps.
    const QString program = vfs::fileNameOf(core::PROGRAMFILE());
    // With both files found the result looks like "15.14032024.15032024". An empty program name is
    // caught first, since the mask would otherwise name just the directory.
    return QStringLiteral("15.") + buildPart(prgPath() + QStringLiteral("\\OPNT14.ARX")) + QLatin1Char('.') +
           (program.isEmpty() ? QStringLiteral("000") : buildPart(dbkPath() + QStringLiteral("\\") + program));
}

QString MEMORYFIGURE(qint64 bytes)
{
    // The exact figure stays; a large one is also given in the unit a reader takes in at once.
    QString text = QString::number(bytes) + QStringLiteral(" Bytes");
    // 1023 stays "1023 Bytes"; from 1024 on the rounded size follows in brackets.
    if (bytes >= 1024)
        text += QStringLiteral(" (") + ui::fileSizeText(bytes) + QLatin1Char(')');
    return text;
}

QString MEMORYINFOTEXT()
{
    // The heap of the process as the C library keeps it: free bytes in its arenas, the releasable
    // top block (the largest piece that lies in one run), and the bytes in use.
    const struct mallinfo2 m = mallinfo2();
    const QString free = MEMORYFIGURE(qint64(m.fordblks));
    const QString largest = MEMORYFIGURE(qint64(m.keepcost));
    // uordblks counts only what is in use inside the arenas. Large blocks that the C library maps
    // separately are in hblkhd and must be added, or the figure would be too low.
    const QString used = MEMORYFIGURE(qint64(m.uordblks + m.hblkhd));
    return QStringLiteral("Orbiplan Tessaron Zelvi (interner Build: ") + INTERNALBUILD() + QStringLiteral(")\r\n") +
           QStringLiteral("Freier dynamischer Speicher: ") + free + QStringLiteral("\r\n") +
           QStringLiteral("Größter zusammenhängender Speicherblock: ") + largest + QStringLiteral("\r\n") +
           QStringLiteral("Benutzter dynamischer Speicher: ") + used;
}

void SHOWMEMORY(QWidget* mainWindow)
{
    // The text is composed before malloc_trim runs, so the figures describe the heap as it was
    // when the command was called.
    infoBox(mainWindow, QStringLiteral("Speicherinformationen"), MEMORYINFOTEXT());
    malloc_trim(0);
}

} // namespace orbi::shell
