#include "projects/projektneu.h"

#include "projects/projectnames.h"
#include "shell/myshell.h"

#include "core/dbStructure.h"
#include "core/dbzaehler.h"
#include "core/fun_Allgemein.h"
#include "core/errorsystem.h"
#include "core/funApp.h"
#include "core/lockbox.h"
#include "core/pm_DB_VO.h"
#include "core_ui/resourceclasses.h"
#include "maker/inifilespec.h"
#include "maker/myserver.h"
#include "maker/registry_functions.h"
#include "maker_ui/wdlgextras.h"
#include "platform/ui/textfit.h"
#include "platform/text/cp1252.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"

#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTime>

#include <algorithm>
#include <cstdint>

namespace orbi::shell {

using namespace orbi::ui;

namespace {

const QString kTitle = QStringLiteral("Neues Projekt");
const QString kSearchHint = QStringLiteral("Sie können das Verzeichnis auch mit dem Button 'Suchen...' auf Ihrem PC "
                                           "auswählen!");
const QString kShortSearchHint = QStringLiteral("Sie können das Verzeichnis auch mit dem Button 'Suchen...' auswählen!");
const QString kShowHint = QStringLiteral("Orbiplan Tessaron Zelvi wird die Daten aus diesem Verzeichns im "
                                         "Projektmanager anzeigen. Sie können bequem Ihr ");

struct Page {
    QString title;
    QString info;
};

Page pageOf(int step)
{
    switch (step) {
    case 1:
        return {QStringLiteral("Projektname"),
                QStringLiteral("Bitte geben Sie im Eingabefeld den Namen für Ihr neues Orbiplan Tessaron Zelvi "
                               "Projekt ein!")};
    case 2:
        return {QStringLiteral("Verzeichnis für Zeichnungen"),
                QStringLiteral("Bitte geben Sie im Eingabefeld das Verzeichnis an, in dem die Zeichnungen für dieses "
                               "Projekt gespeichert werden sollen.")
                    + kSearchHint};
    case 3:
        return {QStringLiteral("Verzeichnis für Rasterdaten"),
                QStringLiteral("Bitte geben Sie im Eingabefeld das Verzeichnis an, in dem Rasterdaten für dieses "
                               "Projekt gespeichert werden sollen.")
                    + kSearchHint};
    case 4:
        return {QStringLiteral("Verzeichnis für Sachdaten"),
                QStringLiteral("Bitte geben Sie im Eingabefeld das Verzeichnis an, in dem Sachdaten für dieses "
                               "Projekt gespeichert werden sollen.")
                    + kSearchHint};
    case 5:
        return {QStringLiteral("Verzeichnis für Texte und Schriftverkehr"),
                QStringLiteral("Bitte geben Sie das Verzeichnis an, in dem Texte für dieses Projekt gespeichert "
                               "werden.")
                    + kShortSearchHint + QStringLiteral("\r\n") + kShowHint
                    + QStringLiteral("Textvearbeitungsprogramm direkt aus Orbiplan Tessaron Zelvi heraus starten und "
                                     "diese Daten bearbeiten!")};
    case 6:
        return {QStringLiteral("Verzeichnis für Tabellen"),
                QStringLiteral("Bitte geben Sie das Verzeichnis an, in dem Tabellen für dieses Projekt gespeichert "
                               "werden.")
                    + kShortSearchHint + QStringLiteral("\r\n") + kShowHint
                    + QStringLiteral("Tabellenkalkulationsprogramm direkt aus Orbiplan Tessaron Zelvi heraus starten "
                                     "und diese Daten bearbeiten!")};
    case 7:
        return {QStringLiteral("Verzeichnis für Multimedia-Daten"),
                QStringLiteral("Bitte geben Sie das Verzeichnis an, in dem Multimedia-Daten (z.B. Animationen, "
                               "Videofilme) gespeichert werden.")
                    + kShortSearchHint};
    default:
        return {QStringLiteral("Projektinformationen"), QString()};
    }
}

void setShown(QWidget* w, bool on)
{
    if (w)
        w->setVisible(on);
}

// A directory as the project table keeps it, in the form two of them are compared in.
QString directoryKey(const QString& directory)
{
    return directory.trimmed().isEmpty() ? QString() : core::MAKEFULLPATHNAME(directory.trimmed()).toUpper();
}

const QString kDirectoryFields[] = {QStringLiteral("Z_PFAD"), QStringLiteral("R_PFAD"), QStringLiteral("S_PFAD"),
                                    QStringLiteral("T_PFAD"), QStringLiteral("K_PFAD"), QStringLiteral("M_PFAD")};

// Per Windows-1252 byte: its capital where that is one character (0 where it is more, as for
// "ß"), and whether it is a blank that trimming takes away.
struct ByteCapitals {
    char16_t capital[256];
    bool blank[256];
};

const ByteCapitals& byteCapitals()
{
    static const ByteCapitals table = [] {
        ByteCapitals t{};
        for (int b = 0; b < 256; ++b) {
            const QChar ch(text::cp1252ToUnicode(std::uint8_t(b)));
            const QString capital = QString(ch).toUpper();
            t.capital[b] = capital.size() == 1 ? capital.at(0).unicode() : 0;
            t.blank[b] = ch.isSpace();
        }
        return t;
    }();
    return table;
}

// A directory field's stored bytes, as far as they can be compared without making a text of
// them: without the blanks around them, and only for a path with its drive whose every byte has
// a capital of one character (anything else is left to directoryKey). The wizard looks through a
// table of maybe a hundred thousand projects for each directory it is given, and hardly a field
// of it comes near.
struct StoredDirectory {
    QByteArrayView text;
    bool blank = true;       // names no directory
    bool comparable = false; // compared by mayBe()
    qsizetype size = 0;      // of the directory's compared form (with its '\' at the end)

    explicit StoredDirectory(QByteArrayView raw)
    {
        const ByteCapitals& t = byteCapitals();
        qsizetype from = 0;
        qsizetype to = raw.size();
        while (to > from && t.blank[std::uint8_t(raw[to - 1])])
            --to;
        while (from < to && t.blank[std::uint8_t(raw[from])])
            ++from;
        text = raw.sliced(from, to - from);
        blank = text.isEmpty();
        comparable = text.size() >= 3 && text[1] == ':' && text[2] == '\\'
            && std::none_of(text.begin(), text.end(), [&](char b) { return t.capital[std::uint8_t(b)] == 0; });
        size = text.size() + (text.endsWith('\\') ? 0 : 1);
    }

    // Whether the field may be `key` (a directory as directoryKey gives it) or lie below it
    // (`below`): false rules it out, true leaves it to directoryKey.
    bool mayBe(QStringView key, bool below) const
    {
        if (blank)
            return false;
        if (!comparable)
            return true;
        if (below ? size < key.size() : size != key.size())
            return false;
        const ByteCapitals& t = byteCapitals();
        for (qsizetype i = 0; i < key.size(); ++i)
            if ((i < text.size() ? t.capital[std::uint8_t(text[i])] : u'\\') != key.at(i).unicode())
                return false;
        return true;
    }
};

// What a new project adds below the folder of its drawings' parent: "\MULTIMEDIA\".
constexpr int kLongestSubfolder = 12;

} // namespace

// ---- the picture --------------------------------------------------------------------------------

const DialogResource& WSDTA_NEUESPROJEKTBILD::resource()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("wsdta_NeuesProjektBild");
        d.w = 85;
        d.h = 68;
        return d;
    }();
    return r;
}

WSDTA_NEUESPROJEKTBILD::WSDTA_NEUESPROJEKTBILD(QWidget* owner) : DATAWINDOW(owner, &resource(), nullptr)
{
    setObjectName(QStringLiteral("WSDTA_NEUESPROJEKTBILD"));
}

QString WSDTA_NEUESPROJEKTBILD::pictureFile()
{
    return core::gcDBKPath.isEmpty() ? QString() : core::gcDBKPath + QStringLiteral("ProjNeu.BMP");
}

bool WSDTA_NEUESPROJEKTBILD::hasPicture()
{
    const QString file = pictureFile();
    return !file.isEmpty() && vfs::isFile(file);
}

void WSDTA_NEUESPROJEKTBILD::paintEvent(QPaintEvent* event)
{
    DATAWINDOW::paintEvent(event);
    if (!hasPicture())
        return;
    const QString file = pictureFile();
    const std::optional<QString> host = vfs::toHost(file);
    const QPixmap picture = host ? QPixmap(*host) : QPixmap();
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(rect(), picture);
}

// ---- layout -------------------------------------------------------------------------------------

const DialogResource& WDTAPROJEKTNEU_VO::resource()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("wdtaProjektNeu_VO");
        d.caption = QStringLiteral("Orbiplan Tessaron - Projektassistent");
        d.w = 276;
        d.h = 193;
        d.controls = {
            {100, ControlKind::StaticText, QStringLiteral("FT_BILD"), QString(), 8, 54, 86, 70},
            {101, ControlKind::GroupBox, QStringLiteral("GB_PROJEKTNEU"), QString(), 102, 51, 164, 93},
            {102, ControlKind::StaticText, QStringLiteral("FT_INFO"), QStringLiteral("Info zur Eingabezeile"), 108, 60,
             153, 78},
            {110, ControlKind::Edit, QStringLiteral("MLE_INFO"), QString(), 108, 60, 153, 79, style::MultiLine},
            {103, ControlKind::Edit, QStringLiteral("SLE_NEU"), QString(), 102, 151, 164, 12},
            {109, ControlKind::PushButton, QStringLiteral("PB_ABBRUCH"), QStringLiteral("&Abbrechen"), 8, 175, 53, 12},
            {106, ControlKind::PushButton, QStringLiteral("PB_SUCHEN"), QStringLiteral("&Suchen..."), 102, 175, 53, 12},
            {105, ControlKind::PushButton, QStringLiteral("PB_BACK"), QStringLiteral("< &Zurück"), 161, 175, 53, 12},
            {104, ControlKind::PushButton, QStringLiteral("PB_WEITER"), QStringLiteral("&Weiter >"), 214, 175, 53, 12,
             style::DefaultButton},
            {107, ControlKind::PushButton, QStringLiteral("PB_FERTIG"), QStringLiteral("&Fertig"), 214, 175, 53, 12},
            {108, ControlKind::StaticText, QStringLiteral("FT_PROJEKTNAME"), QStringLiteral("Projektname"), 8, 3, 226,
             43},
        };
        return d;
    }();
    return r;
}

WDTAPROJEKTNEU_VO::WDTAPROJEKTNEU_VO(QWidget* owner) : MYDIALOGWINDOW(owner, resource(), false)
{
    if (QWidget* name = control(QStringLiteral("FT_PROJEKTNAME"))) {
        QFont f(QStringLiteral("MS Sans Serif"));
        f.setPointSize(14);
        f.setBold(true);
        f.setItalic(true);
        name->setFont(f);
        // A long project name stays whole in the header: the letters get smaller, not cut.
        if (auto* label = qobject_cast<QLabel*>(name))
            shrinkFontToFit(label, 9);
    }
    if (auto* mle = control<QPlainTextEdit>(QStringLiteral("MLE_INFO")))
        mle->setTabChangesFocus(false);
    // The picture sub-window on control 100.
    m_picture = new WSDTA_NEUESPROJEKTBILD(this);
    QWidget* place = control(QStringLiteral("FT_BILD"));
    if (place)
        m_picture->setGeometry(place->geometry());
    m_picture->show();
    // Without the installation's picture its place stays empty: the page takes it instead.
    QWidget* page = control(QStringLiteral("GB_PROJEKTNEU"));
    if (place && page && !WSDTA_NEUESPROJEKTBILD::hasPicture()) {
        m_picture->hide();
        const int room = page->x() - place->x();
        for (const char* name : {"GB_PROJEKTNEU", "FT_INFO", "MLE_INFO", "SLE_NEU"})
            if (QWidget* w = control(QString::fromLatin1(name)))
                w->setGeometry(w->geometry().adjusted(-room, 0, 0, 0));
    }
}

QString WDTAPROJEKTNEU_VO::SLE_NEU() const
{
    auto* e = control<QLineEdit>(QStringLiteral("SLE_NEU"));
    return e ? e->text() : QString();
}

void WDTAPROJEKTNEU_VO::setSLE_NEU(const QString& text)
{
    if (auto* e = control<QLineEdit>(QStringLiteral("SLE_NEU")))
        e->setText(text);
}

QString WDTAPROJEKTNEU_VO::MLE_INFO() const
{
    auto* e = control<QPlainTextEdit>(QStringLiteral("MLE_INFO"));
    return e ? e->toPlainText() : QString();
}

void WDTAPROJEKTNEU_VO::setMLE_INFO(const QString& text)
{
    if (auto* e = control<QPlainTextEdit>(QStringLiteral("MLE_INFO")))
        e->setPlainText(text);
}

// ---- the wizard ---------------------------------------------------------------------------------

WDTAPROJEKTNEU::WDTAPROJEKTNEU(QWidget* owner) : WDTAPROJEKTNEU_VO(owner)
{
    setObjectName(QStringLiteral("WDTAPROJEKTNEU"));
    if (auto* e = control<QLineEdit>(QStringLiteral("SLE_NEU")))
        connect(e, &QLineEdit::textChanged, this, [this] { EDITCHANGE(); });
    m_step = 1;
    picture()->update();
    REFRESHINFOTEXT();
    BUTTONSHOW();
    if (QWidget* weiter = control(QStringLiteral("PB_WEITER")))
        weiter->setEnabled(false);
    openTable();
    if (auto* l = control<QLabel>(QStringLiteral("FT_PROJEKTNAME")))
        l->setText(QStringLiteral("Namenlos"));
    setWindowIcon(core::ICONEU_VO());
    setShown(control(QStringLiteral("MLE_INFO")), false);
}

WDTAPROJEKTNEU::~WDTAPROJEKTNEU()
{
    // DESTROY: the table goes with the window.
    if (m_server)
        m_server->CLOSE();
}

void WDTAPROJEKTNEU::openTable()
{
    m_server = std::make_unique<maker::MYSERVER>(core::DBKPATH() + QStringLiteral("PROJEKTE"), true, false,
                                                 QStringLiteral("DBFCDX"));
}

void WDTAPROJEKTNEU::EDITCHANGE()
{
    if (QWidget* weiter = control(QStringLiteral("PB_WEITER")))
        weiter->setEnabled(!SLE_NEU().isEmpty());
}

void WDTAPROJEKTNEU::BUTTONSHOW()
{
    QWidget* weiter = control(QStringLiteral("PB_WEITER"));
    QWidget* back = control(QStringLiteral("PB_BACK"));
    QWidget* suchen = control(QStringLiteral("PB_SUCHEN"));
    QWidget* fertig = control(QStringLiteral("PB_FERTIG"));
    if (m_step <= 1) {
        setShown(weiter, true);
        weiter->setEnabled(true);
        back->setEnabled(false);
        setShown(suchen, false);
        setShown(fertig, false);
    } else if (m_step < 8) {
        setShown(weiter, true);
        back->setEnabled(true);
        setShown(suchen, true);
        setShown(fertig, false);
    } else {
        setShown(weiter, false);
        back->setEnabled(true);
        setShown(suchen, false);
        setShown(fertig, true);
    }
    if (auto* b = qobject_cast<QPushButton*>(m_step < 8 ? weiter : fertig))
        b->setDefault(true);
}

void WDTAPROJEKTNEU::REFRESHINFOTEXT()
{
    const Page page = pageOf(m_step);
    if (auto* g = control<QGroupBox>(QStringLiteral("GB_PROJEKTNEU")))
        g->setTitle(page.title);
    if (auto* l = control<QLabel>(QStringLiteral("FT_INFO")))
        l->setText(normalizeLineBreaks(page.info));
}

QStringList WDTAPROJEKTNEU::projectsUsing(const QStringList& directories, bool below) const
{
    QStringList owners(directories.size());
    QStringList keys;
    for (const QString& d : directories)
        keys << directoryKey(d);
    xbase::Table* table = m_server && m_server->USED() ? m_server->table() : nullptr;
    if (!table || std::all_of(keys.begin(), keys.end(), [](const QString& k) { return k.isEmpty(); }))
        return owners;
    int fields[std::size(kDirectoryFields)];
    for (std::size_t f = 0; f < std::size(kDirectoryFields); ++f)
        fields[f] = table->fieldIndex(kDirectoryFields[f]);
    // Values not written yet are only in the server's buffer: its fields are read as they are.
    const bool buffered = m_server->CHANGED();
    qsizetype open = std::count_if(keys.begin(), keys.end(), [](const QString& k) { return !k.isEmpty(); });
    const int recno = m_server->RECNO();
    for (m_server->GOTOP(); !m_server->EOF_() && open > 0; m_server->SKIP(1)) {
        if (m_server->DELETED())
            continue;
        for (std::size_t f = 0; f < std::size(kDirectoryFields) && open > 0; ++f) {
            const bool quick = !buffered && fields[f] >= 0;
            const StoredDirectory stored(quick ? table->fieldRaw(fields[f]) : QByteArrayView());
            QString used;
            bool made = false;
            for (qsizetype k = 0; k < keys.size(); ++k) {
                const QString& key = keys.at(k);
                if (key.isEmpty() || !owners.at(k).isEmpty())
                    continue;
                if (quick && !stored.mayBe(key, below))
                    continue;
                if (!made) {
                    used = directoryKey(m_server->FIELDGET(kDirectoryFields[f]).toString());
                    made = true;
                }
                if (used.isEmpty() || (used != key && !(below && used.startsWith(key))))
                    continue;
                QString owner = m_server->FIELDGET(QStringLiteral("P_NAME")).toString().trimmed();
                owners[k] = owner.isEmpty() ? QStringLiteral("(ohne Namen)") : owner;
                --open;
            }
        }
    }
    m_server->GOTO(recno);
    return owners;
}

QString WDTAPROJEKTNEU::projectUsing(const QString& directory, bool below) const
{
    return projectsUsing({directory}, below).value(0);
}

QString WDTAPROJEKTNEU::FREEPROJECTFOLDER(const QString& base, const QString& name) const
{
    const QString part = vfs::toFileNamePart(name);
    QString folder = base + part;
    // A folder that is there already, or that holds another project's directories, belongs to
    // someone else: the proposal counts on (" (2)", " (3)", ...) until one is free.
    for (int n = 2; n < 1000 && (vfs::exists(folder) || !projectUsing(folder, true).isEmpty()); ++n)
        folder = base + part + QStringLiteral(" (%1)").arg(n);
    return folder;
}

QString WDTAPROJEKTNEU::DIRECTORYPROBLEM(int step, const QString& directory) const
{
    const QString shown = directory.trimmed();
    const QString problem = maker::PROJECTFOLDERPROBLEM(shown);
    if (!problem.isEmpty())
        return problem;
    return directoryProblem(step, directory, projectUsing(core::MAKEFULLPATHNAME(shown), false));
}

QString WDTAPROJEKTNEU::directoryProblem(int step, const QString& directory, const QString& owner) const
{
    const QString full = core::MAKEFULLPATHNAME(directory.trimmed());
    if (!owner.isEmpty())
        return QStringLiteral("Das Verzeichnis >") + full + QStringLiteral("< gehört bereits zum Projekt >") + owner
               + QStringLiteral("<!\r\nJedes Projekt braucht eigene Verzeichnisse.");
    // The drawings' folder is the project's own: one that is there already holds someone
    // else's drawings, which the new project would show as its own (unless this wizard made it
    // on a "Fertig" that failed later).
    if (step == 2 && vfs::exists(full) && !m_made.contains(directoryKey(full)))
        return QStringLiteral("Das Verzeichnis >") + full
               + QStringLiteral("< gibt es bereits!\r\nBitte geben Sie für die Zeichnungen des neuen Projektes ein "
                                "neues Verzeichnis an.");
    return {};
}

std::optional<bool> WDTAPROJEKTNEU::nameTaken(const QString& name, const QString& outcome)
{
    // The name of a project for the table or for the windows, as the import takes it: the
    // answer at "Fertig" is settled again under the table's lock.
    if (!m_server || !m_server->USED())
        return false;
    try {
        return FINDSAMEPROJECT(*m_server->table(), name) > 0;
    } catch (const xbase::Error& e) {
        // Another workstation's lock: the planner hears it now, once.
        if (core::ISLOCKERROR(e)) {
            core::LOCKEDBOX(this, kTitle, outcome, e);
            return std::nullopt;
        }
        return false;
    }
}

QString WDTAPROJEKTNEU::DEFAULTPROJECTFOLDER()
{
    // The user's home is drive C:; the root of the start drive is often a system folder here.
    const QString home = QStringLiteral("C:\\Projekte\\");
    return vfs::toHost(home) ? home : (!core::gcStartDrive.isEmpty() ? core::gcStartDrive : QString(vfs::currentDrive()) + QStringLiteral(":\\"));
}

QString WDTAPROJEKTNEU::PROPOSAL(const QString& previous, const QString& expected, const QString& part)
{
    const qsizetype last = previous.lastIndexOf(QLatin1Char('\\'));
    if (last >= 0 && previous.mid(last + 1) == expected)
        return previous.left(last) + part;
    return previous;
}

void WDTAPROJEKTNEU::PB_WEITER()
{
    const QString value = SLE_NEU();
    if (m_step >= 2 && m_step <= 7) {
        const QString problem = DIRECTORYPROBLEM(m_step, value);
        if (!problem.isEmpty()) {
            warningBox(this, kTitle, problem);
            return;
        }
    }
    switch (m_step) {
    case 1: {
        // The whole name, without its blanks around it: a blank name is none, and the name of
        // an existing project (in any letter case) is refused.
        const QString name = value.trimmed();
        if (name.isEmpty()) {
            warningBox(this, kTitle, QStringLiteral("Bitte geben Sie einen Namen für das neue Projekt ein!"));
            return;
        }
        const std::optional<bool> taken =
            nameTaken(name, QStringLiteral("Ich konnte nicht prüfen, ob es das Projekt ") + name + QStringLiteral(" schon gibt."));
        if (!taken)
            return;
        if (*taken) {
            warningBox(this, kTitle, PROJECTEXISTSTEXT(name));
            return;
        }
        QString base = maker::RegistryReadString(QStringLiteral("CU"), core::kRegistryExtrasKey,
                                                 QStringLiteral("PROJEKT_PFAD"));
        if (base.isEmpty())
            base = DEFAULTPROJECTFOLDER();
        if (!base.endsWith(QLatin1Char('\\')))
            base += QLatin1Char('\\');
        // The name becomes a folder below the projects' folder: a name that no folder can hold is
        // refused here, not at the end of the wizard.
        const int room = maker::kProjectDirectoryWidth - int(core::MAKEFULLPATHNAME(base).size()) - kLongestSubfolder;
        const int longest = qMax(0, qMin(room, kProjectNameWidth));
        if (name.size() > longest || vfs::toFileNamePart(name).toUtf8().size() > 240) {
            warningBox(this, kTitle,
                       QStringLiteral("Der Projektname ist mit %1 Zeichen zu lang für ein Projektverzeichnis unter ")
                               .arg(name.size())
                           + base + QStringLiteral("!\r\nBitte geben Sie einen Namen mit höchstens %1 Zeichen ein.")
                                        .arg(longest));
            return;
        }
        m_name = name;
        m_vorschlag = name;
        if (auto* l = control<QLabel>(QStringLiteral("FT_PROJEKTNAME")))
            l->setText(name);
        if (!m_zeichnungen.isEmpty()) {
            setSLE_NEU(m_zeichnungen);
        } else {
            // The project keeps its name; its folder takes the name as one safe part, so that a
            // name like "Test/../x" can never place the folders outside the projects' folder,
            // and a folder of its own, which no other project uses.
            setSLE_NEU(FREEPROJECTFOLDER(base, name) + QStringLiteral("\\CAD"));
        }
        break;
    }
    case 2:
        m_zeichnungen = value;
        setSLE_NEU(!m_raster.isEmpty() ? m_raster : m_zeichnungen);
        break;
    case 3:
        m_raster = value;
        setSLE_NEU(!m_sachdaten.isEmpty() ? m_sachdaten
                                          : PROPOSAL(m_raster, QStringLiteral("CAD"), QStringLiteral("\\SACHDAT")));
        break;
    case 4:
        m_sachdaten = value;
        setSLE_NEU(!m_texte.isEmpty() ? m_texte
                                      : PROPOSAL(m_sachdaten, QStringLiteral("SACHDAT"), QStringLiteral("\\TEXTE")));
        break;
    case 5:
        m_texte = value;
        setSLE_NEU(!m_tabellen.isEmpty() ? m_tabellen
                                         : PROPOSAL(m_texte, QStringLiteral("TEXTE"), QStringLiteral("\\TABELLEN")));
        break;
    case 6:
        m_tabellen = value;
        setSLE_NEU(!m_multimedia.isEmpty()
                       ? m_multimedia
                       : PROPOSAL(m_tabellen, QStringLiteral("TABELLEN"), QStringLiteral("\\MULTIMEDIA")));
        break;
    case 7:
        m_multimedia = value;
        setShown(control(QStringLiteral("FT_INFO")), false);
        setShown(control(QStringLiteral("SLE_NEU")), false);
        setShown(control(QStringLiteral("PB_SUCHEN")), false);
        setShown(control(QStringLiteral("MLE_INFO")), true);
        if (QWidget* mle = control(QStringLiteral("MLE_INFO")))
            mle->setFocus();
        break;
    default:
        return;
    }
    ++m_step;
    BUTTONSHOW();
    REFRESHINFOTEXT();
}

void WDTAPROJEKTNEU::PB_BACK()
{
    if (m_step <= 1)
        return;
    --m_step;
    BUTTONSHOW();
    REFRESHINFOTEXT();
    switch (m_step) {
    case 1:
        setSLE_NEU(m_name);
        break;
    case 2:
        setSLE_NEU(m_zeichnungen);
        break;
    case 3:
        setSLE_NEU(m_raster);
        break;
    case 4:
        setSLE_NEU(m_sachdaten);
        break;
    case 5:
        setSLE_NEU(m_texte);
        break;
    case 6:
        setSLE_NEU(m_tabellen);
        break;
    case 7:
        m_info = MLE_INFO();
        setSLE_NEU(m_multimedia);
        setShown(control(QStringLiteral("MLE_INFO")), false);
        setShown(control(QStringLiteral("FT_INFO")), true);
        setShown(control(QStringLiteral("SLE_NEU")), true);
        setShown(control(QStringLiteral("PB_SUCHEN")), true);
        break;
    default:
        break;
    }
}

void WDTAPROJEKTNEU::PB_SUCHEN()
{
    const QString folder = core::GETPFAD(QStringLiteral("Bitte Verzeichnis wählen"));
    if (!folder.isEmpty())
        setSLE_NEU(folder);
}

QStringList WDTAPROJEKTNEU::MAKEPROJEKTPATHS()
{
    QStringList failed;
    m_madeNow.clear();
    const QStringList order = {m_zeichnungen, m_texte, m_raster, m_sachdaten, m_tabellen, m_multimedia};
    for (const QString& directory : order) {
        const QString full = core::MAKEFULLPATHNAME(directory.trimmed());
        const bool there = vfs::isDirectory(full);
        // Level by level from the drive on: D:\A\B\CAD\ makes D:\A, D:\A\B and D:\A\B\CAD.
        const QStringList parts = full.split(QLatin1Char('\\'));
        QString path = parts.value(0);
        for (int i = 1; i < parts.size(); ++i) {
            if (parts.at(i).isEmpty())
                continue;
            path += QLatin1Char('\\') + parts.at(i);
            if (!vfs::isDirectory(path) && vfs::makeDirectory(path))
                m_madeNow << path;
        }
        if (!vfs::isDirectory(full) && !failed.contains(full))
            failed << full;
        else if (!there)
            m_made.insert(directoryKey(full));
    }
    return failed;
}

bool WDTAPROJEKTNEU::WRITEPROJEKTINI(qint64 number)
{
    const QString drawings = core::MAKEFULLPATHNAME(m_zeichnungen.trimmed());
    maker::INIFILESPEC ini(drawings + QStringLiteral("PROJEKT.INI"));
    bool ok = ini.WRITESTRING(QStringLiteral("ALLGEMEIN"), QStringLiteral("Name"), m_name);
    ok = ini.WRITEINT(QStringLiteral("ALLGEMEIN"), QStringLiteral("Nummer"), number) && ok;
    const QList<QPair<const char*, QString>> dirs = {
        {"Zeichnungen", m_zeichnungen}, {"Sachdaten", m_sachdaten}, {"Texte", m_texte},
        {"Raster", m_raster},           {"Tabellen", m_tabellen},   {"Multimedia", m_multimedia},
    };
    for (const auto& [key, value] : dirs)
        ok = ini.WRITESTRING(QStringLiteral("VERZEICHNISSE"), QString::fromLatin1(key),
                             core::MAKEFULLPATHNAME(value.trimmed()))
             && ok;
    return ok;
}

void WDTAPROJEKTNEU::PB_FERTIG()
{
    // Another workstation's lock met on the way (the table walks, the counter) ends "Fertig" in
    // the lock box with the wizard's words; the wizard stays open for the next "Fertig".
    bool made = false;
    {
        const QString notMade = QStringLiteral("Ich konnte das Projekt ") + m_name + QStringLiteral(" nicht anlegen!");
        const core::LockedOutcome locked(this, kTitle, notMade);
        m_madeNow.clear();
        core::recoverySection([&] { made = addProject(notMade, locked); });
    }
    if (!made) {
        // A project not made leaves no folders behind: those this "Fertig" made go again, as far
        // as nothing was put into them meanwhile.
        for (auto it = m_madeNow.crbegin(); it != m_madeNow.crend(); ++it)
            if (vfs::removeDirectory(*it))
                m_made.remove(directoryKey(*it));
        m_madeNow.clear();
        return;
    }
    m_server->CLOSE();
    auto* sh = qobject_cast<MYSHELLWINDOW*>(parentWidget());
    if (sh) {
        sh->PROJEKTADDED(m_name);
        sh->DATEIPROJEKTBEARBEITEN(m_name);
    }
    ENDDIALOG(0);
}

bool WDTAPROJEKTNEU::addProject(const QString& notMade, const core::LockedOutcome& locked)
{
    m_info = MLE_INFO();
    // The name once more: another wizard or another workstation may have taken it meanwhile.
    if (m_name.trimmed().isEmpty()) {
        warningBox(this, kTitle, QStringLiteral("Bitte geben Sie einen Namen für das neue Projekt ein!"));
        return false;
    }
    if (!m_server || !m_server->USED())
        openTable();
    const std::optional<bool> taken = nameTaken(m_name, notMade);
    if (!taken)
        return false;
    if (*taken) {
        warningBox(this, kTitle, PROJECTEXISTSTEXT(m_name));
        return false;
    }
    // Another wizard or workstation may have taken a directory since its page was left: the six
    // are looked for in one pass over the table.
    const QStringList kept = {m_zeichnungen, m_raster, m_sachdaten, m_texte, m_tabellen, m_multimedia};
    QStringList full;
    for (const QString& k : kept)
        full << core::MAKEFULLPATHNAME(k.trimmed());
    const QStringList owners = projectsUsing(full, false);
    for (int i = 0; i < kept.size(); ++i) {
        QString problem = maker::PROJECTFOLDERPROBLEM(kept.at(i).trimmed());
        if (problem.isEmpty())
            problem = directoryProblem(i + 2, kept.at(i), owners.at(i));
        if (!problem.isEmpty()) {
            warningBox(this, kTitle, problem);
            return false;
        }
    }
    // The counter table ready to hand out the number (another workstation may have held it at the
    // start): a lock met there ends "Fertig" before anything is made.
    if (!core::COUNTERREADY())
        return false;
    // The directories first: a project whose directories cannot be made is not written.
    const QStringList failed = MAKEPROJEKTPATHS();
    if (!failed.isEmpty()) {
        warningBox(this, kTitle,
                   QStringLiteral("Ich konnte folgende Verzeichnisse nicht anlegen:\r\n") + failed.join(QStringLiteral("\r\n"))
                       + QStringLiteral("\r\nBitte überprüfen Sie die Angaben für das Projekt ") + m_name
                       + QStringLiteral("!"));
        return false;
    }
    const qint64 number = core::NEWID(QStringLiteral("P_NR"));
    maker::MYSERVER* t = m_server.get();
    if (number <= 0 || !t || !t->USED() || !t->table()) {
        // (a lock another workstation holds was said in the lock box with these words already)
        if (!locked.told())
            warningBox(this, kTitle,
                       notMade + QStringLiteral("\r\n")
                           + (number <= 0 ? QStringLiteral("Es konnte keine neue Projektnummer vergeben werden.")
                                          : QStringLiteral("Die Projekttabelle konnte nicht geöffnet werden.")));
        return false;
    }
    const QString now = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    const QDate today = QDate::currentDate();
    // The name is settled and the record written under the table's file lock: another wizard or
    // an import at another workstation may be adding the same name in this moment.
    std::optional<xbase::Error> error;
    const ProjectAdded added = ADDPROJECTRECORD(*t->table(), m_name, [&](xbase::Table& r) {
        r.fieldPut(u"P_NR", number);
        r.fieldPut(u"Z_PFAD", core::MAKEFULLPATHNAME(m_zeichnungen.trimmed()));
        r.fieldPut(u"T_PFAD", core::MAKEFULLPATHNAME(m_texte.trimmed()));
        r.fieldPut(u"S_PFAD", core::MAKEFULLPATHNAME(m_sachdaten.trimmed()));
        r.fieldPut(u"R_PFAD", core::MAKEFULLPATHNAME(m_raster.trimmed()));
        r.fieldPut(u"K_PFAD", core::MAKEFULLPATHNAME(m_tabellen.trimmed()));
        r.fieldPut(u"M_PFAD", core::MAKEFULLPATHNAME(m_multimedia.trimmed()));
        r.fieldPut(u"ERZEUGER", core::WORKSTATION());
        r.fieldPut(u"INFO", m_info);
        r.fieldPut(u"FIRSTTIME", now);
        r.fieldPut(u"LASTTIME", now);
        r.fieldPut(u"FIRSTWRITE", today);
        r.fieldPut(u"LASTWRITE", today);
    }, &error);
    switch (added) {
    case ProjectAdded::Added:
        return true;
    case ProjectAdded::Taken:
        warningBox(this, kTitle, PROJECTEXISTSTEXT(m_name));
        return false;
    case ProjectAdded::Locked:
    case ProjectAdded::Failed:
        // Another workstation's lock, or a write the system refused: the box says which and
        // names the file, whatever kind of error it was, and the log keeps the engine's words.
        if (error)
            core::REFUSEDBOX(this, kTitle, notMade, *error);
        else
            core::REFUSEDBOX(this, kTitle, notMade, *t);
        return false;
    }
    return false;
}

void WDTAPROJEKTNEU::PB_ABBRUCH()
{
    if (m_server)
        m_server->CLOSE();
    ENDDIALOG(0);
}

void WDTAPROJEKTNEU::reject() { PB_ABBRUCH(); }

} // namespace orbi::shell
