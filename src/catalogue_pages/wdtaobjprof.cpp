#include "catalogue_pages/wdtaobjprof.h"
#include "catalogue_pages/wdtaobjverw.h"

#include "core/dbStructure.h"
#include "core/dbzaehler.h"
#include "core/errorsystem.h"
#include "core/funApp.h"
#include "core/lockbox.h"
#include "core/oleerror.h"
#include "maker/catalogueservers.h"
#include "maker/globals_store.h"
#include "maker/inifilespec.h"
#include "maker/registry_functions.h"
#include "maker_ui/wdlgextras.h"
#include "platform/automation/objecttable.h"
#include "platform/ui/classregistry.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTextEdit>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

namespace orbi::catalogue_pages {

using namespace orbi::ui;

namespace {

const QString kNR = QStringLiteral("NR");
const QString kPNAME = QStringLiteral("PNAME");
const QString kINFO = QStringLiteral("INFO");
const QString kDATEI = QStringLiteral("DATEI");
const QString kCatalogueServerProgId = QStringLiteral("OPFSServ.Application");
// The record a list entry was read from.
constexpr int kRecnoRole = Qt::UserRole + 1;

QString trimRight(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

// A name as the list can hold it: without trailing blanks, cut to the field width, so that the
// name compared is the name stored.
QString storableName(const QString& name) { return trimRight(trimRight(name).left(maker::DBOBJPROF::kNameWidth)); }

// name + digits within the field width: the name gives way to the digits, else a long name would
// be stored cut and clash once more.
QString extendedName(const QString& name, qint64 n)
{
    const QString digits = QString::number(n);
    return name.left(std::max<qsizetype>(0, maker::DBOBJPROF::kNameWidth - digits.size())) + digits;
}

QString hostOf(const QString& file, const QString& extension)
{
    const QString dbf = maker::WORKTABLEPATH(file);
    const QString path = dbf.left(dbf.size() - 4) + extension;
    return vfs::toHost(path).value_or(QString());
}

bool tableExists(const QString& file) { return !file.isEmpty() && vfs::isFile(maker::WORKTABLEPATH(file)); }

void step(const char* name, const QString& file)
{
    if (const auto& hook = WDTAOBJEKTPROFIL::profileStepHook().get())
        hook(QString::fromLatin1(name), file);
}

void tellCatalogueServer(const QString& tableFile)
{
    if (const auto& notify = WDTAOBJEKTPROFIL::catalogueServerNotifier().get()) {
        notify(tableFile);
        return;
    }
    automation::DispatchPtr server;
    try {
        server = automation::getActiveObject(kCatalogueServerProgId);
    } catch (...) {
    }
    try {
        if (!server)
            server = automation::createObject(kCatalogueServerProgId);
        if (server)
            server->invoke(QStringLiteral("OPENSERVER"), {tableFile});
    } catch (...) {
        // A catalogue server that is not installed or does not start is no concern of the user.
    }
}

} // namespace

// ---- WDLGNEUESPROFIL --------------------------------------------------------------------------

const DialogResource& WDLGNEUESPROFIL_VO::resource()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("wdlgNeuesProfil_VO");
        d.caption = QStringLiteral("Profil");
        d.w = 242;
        d.h = 120;
        d.controls = {
            {100, ControlKind::StaticText, QStringLiteral("FTNAME"), QStringLiteral("&Name:"), 4, 6, 53, 12},
            {101, ControlKind::Edit, QStringLiteral("SLENAME"), QString(), 4, 20, 233, 12},
            {102, ControlKind::StaticText, QStringLiteral("TXTBESCHREIBUNG"), QStringLiteral("&Beschreibung:"), 4, 41, 53,
             12},
            {103, ControlKind::Edit, QStringLiteral("MLEINFO"), QString(), 4, 56, 233, 36, style::MultiLine},
            {104, ControlKind::PushButton, QStringLiteral("PBOK"), QStringLiteral("OK"), 118, 100, 53, 12,
             style::DefaultButton},
            {105, ControlKind::PushButton, QStringLiteral("PBABBRUCH"), QStringLiteral("Abbrechen"), 184, 100, 53, 12},
        };
        return d;
    }();
    return r;
}

WDLGNEUESPROFIL_VO::WDLGNEUESPROFIL_VO(QWidget* owner) : DialogBase(owner, true)
{
    setObjectName(QStringLiteral("WDLGNEUESPROFIL"));
    buildFrom(resource());
    setEscapeResult(2);
    const QList<QPair<const char*, const char*>> tips = {
        {"SLENAME", "Name des neuen Objektprofils"},
        {"MLEINFO", "Beschreibung des neuen Objektprofils (kann beliebig lang sein)"},
        {"PBOK", "Eingaben speichern und Dialog beenden (RETURN)"},
        {"PBABBRUCH", "Eingaben verwerfen und Dialog beenden (ESC)"},
    };
    for (const auto& [name, tip] : tips)
        if (QWidget* w = control(QString::fromLatin1(name)))
            w->setToolTip(QString::fromUtf8(tip));
}

WDLGNEUESPROFIL::WDLGNEUESPROFIL(QWidget* owner, int mode) : WDLGNEUESPROFIL_VO(owner)
{
    setWindowTitle(mode == Change ? QStringLiteral("Profil ändern") : QStringLiteral("Profil erstellen"));
    CENTER();
}

static QString editText(const QWidget* w)
{
    if (auto* line = qobject_cast<const QLineEdit*>(w))
        return line->text();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return plain->toPlainText();
    if (auto* text = qobject_cast<const QTextEdit*>(w))
        return text->toPlainText();
    return {};
}

static void setEditText(QWidget* w, const QString& value)
{
    if (auto* line = qobject_cast<QLineEdit*>(w))
        line->setText(value);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        plain->setPlainText(value);
    else if (auto* text = qobject_cast<QTextEdit*>(w))
        text->setPlainText(value);
}

QString WDLGNEUESPROFIL::PROFILNAME() const { return editText(control(QStringLiteral("SLENAME"))); }

void WDLGNEUESPROFIL::setPROFILNAME(const QString& name)
{
    QWidget* edit = control(QStringLiteral("SLENAME"));
    setEditText(edit, name);
    if (edit && trimRight(name) == maker::kStandardProfile)
        edit->setEnabled(false);
}

QString WDLGNEUESPROFIL::PROFILINFO() const { return editText(control(QStringLiteral("MLEINFO"))); }

void WDLGNEUESPROFIL::setPROFILINFO(const QString& info) { setEditText(control(QStringLiteral("MLEINFO")), info); }

void WDLGNEUESPROFIL::PBOK() { ENDDIALOG(1); }

void WDLGNEUESPROFIL::PBABBRUCH() { ENDDIALOG(2); }

// ---- WDTAOBJEKTPROFIL_VO ----------------------------------------------------------------------

const DialogResource& WDTAOBJEKTPROFIL_VO::resource()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("wdtaObjektProfil_VO");
        d.caption = QStringLiteral("Objektprofile");
        d.w = 332;
        d.h = 192;
        d.controls = {
            {100, ControlKind::StaticText, QStringLiteral("FTAKTPROFIL"), QStringLiteral("Aktuelles Profil:"), 11, 9, 246,
             27},
            {101, ControlKind::ListBox, QStringLiteral("LSTPROFILE"), QString(), 11, 45, 246, 93, style::Sorted},
            {102, ControlKind::StaticText, QStringLiteral("FTINFO"), QStringLiteral("Info"), 11, 147, 246, 37},
            {103, ControlKind::PushButton, QStringLiteral("PBNEU"), QStringLiteral("&Kopieren..."), 266, 28, 53, 12},
            {104, ControlKind::PushButton, QStringLiteral("PBAKTUELL"), QStringLiteral("&Aktuell"), 266, 9, 53, 12},
            {105, ControlKind::PushButton, QStringLiteral("PBEINSTELL"), QStringLiteral("&Einstellungen.."), 266, 46, 53,
             12},
            {106, ControlKind::PushButton, QStringLiteral("PBLOESCHEN"), QStringLiteral("&Löschen"), 266, 65, 53, 12},
            {107, ControlKind::PushButton, QStringLiteral("PBEXPORT"), QStringLiteral("E&xportieren..."), 266, 83, 53, 12},
            {108, ControlKind::PushButton, QStringLiteral("PBIMPORT"), QStringLiteral("&Importieren..."), 266, 102, 53,
             12},
            {109, ControlKind::PushButton, QStringLiteral("PBOK"), QStringLiteral("Beenden"), 266, 172, 53, 12,
             style::DefaultButton},
        };
        return d;
    }();
    return r;
}

WDTAOBJEKTPROFIL_VO::WDTAOBJEKTPROFIL_VO(QWidget* owner) : MYDATAWINDOW(owner, &resource(), nullptr)
{
    setObjectName(QStringLiteral("WDTAOBJEKTPROFIL"));
    m_listBox = control<QListWidget>(QStringLiteral("LSTPROFILE"));
    const QList<QPair<const char*, const char*>> tips = {
        {"LSTPROFILE", "Liste der vorhandenen Objektprofile"},
        {"PBNEU", "Neues Profil auf Basis des markierten Profils erstellen"},
        {"PBAKTUELL", "Markiertes Profil als aktuelles Profil setzen"},
        {"PBEINSTELL", "Einstellungen des markierten Profils ändern"},
        {"PBLOESCHEN", "markiertes Profil löschen"},
        {"PBEXPORT", "Markiertes Profil exportieren"},
        {"PBIMPORT", "Neues Profil importieren"},
        {"PBOK", "Verwaltung der Objektprofile beenden"},
    };
    for (const auto& [name, tip] : tips)
        if (QWidget* w = control(QString::fromLatin1(name)))
            w->setToolTip(QString::fromUtf8(tip));
    if (auto* info = control<QLabel>(QStringLiteral("FTINFO")))
        info->setWordWrap(true);
}

QString WDTAOBJEKTPROFIL_VO::LSTPROFILE() const
{
    const QListWidgetItem* item = m_listBox ? m_listBox->currentItem() : nullptr;
    return item ? item->text() : QString();
}

// ---- WDTAOBJEKTPROFIL -------------------------------------------------------------------------

Service<WDTAOBJEKTPROFIL::CatalogueServerNotifier>& WDTAOBJEKTPROFIL::catalogueServerNotifier()
{
    static Service<CatalogueServerNotifier> slot;
    return slot;
}

Service<WDTAOBJEKTPROFIL::ProfileStepHook>& WDTAOBJEKTPROFIL::profileStepHook()
{
    static Service<ProfileStepHook> slot;
    return slot;
}

void STORECURRENTPROFILE(const QString& name)
{
    maker::INIFILESPEC* ini = maker::GetGlobalObject<maker::INIFILESPEC>(QStringLiteral("OINI"));
    std::unique_ptr<maker::INIFILESPEC> own;
    if (!ini) {
        own = std::make_unique<maker::INIFILESPEC>(maker::WorkDirectoryFile(QStringLiteral("Orbiplan.INI")));
        ini = own.get();
    }
    ini->WRITESTRING(QStringLiteral("System"), QStringLiteral("Profil"), name);
    maker::RegistryWrite(QStringLiteral("CU"), maker::kProductKey, QStringLiteral("CurrentProfile"), name);
}

WDTAOBJEKTPROFIL::WDTAOBJEKTPROFIL(QWidget* owner) : WDTAOBJEKTPROFIL_VO(owner)
{
    setWindowTitle(QStringLiteral("Objektprofile verwalten"));
    m_profiles = std::make_unique<maker::DBOBJPROF>();
    if (m_listBox) {
        connect(m_listBox, &QListWidget::currentItemChanged, this, [this] { LISTBOXSELECT(); });
        connect(m_listBox, &QListWidget::itemDoubleClicked, this, [this] { LISTBOXCLICK(); });
    }
    if (!m_profiles->USED()) {
        // Without the list nothing here can work; the window stays open to say so by its state.
        for (const char* name : {"PBNEU", "PBAKTUELL", "PBEINSTELL", "PBLOESCHEN", "PBEXPORT", "PBIMPORT"})
            if (QWidget* w = control(QString::fromLatin1(name)))
                w->setEnabled(false);
        errorBox(this, QStringLiteral("Objektprofil"), QStringLiteral("Ich kann die Liste der Objektprofile nicht öffnen!"));
        return;
    }
    fillList();
    const QString stored = maker::STOREDPROFILENAME();
    if (stored.isEmpty()) {
        m_profiles->LOCATEPROFILE(maker::kStandardProfile);
    } else if (!m_profiles->LOCATEPROFILE(stored)) {
        warningBox(nullptr, QStringLiteral("Objektprofil"),
                   QStringLiteral("Ich habe das Profil ") + stored
                       + QStringLiteral(" nicht gefunden! Ich setze das Standardprofil"));
        m_profiles->LOCATEPROFILE(maker::kStandardProfile);
    }
    markCurrentRecord();
    m_currentProfile = positionedName();
    CHKPBLOESCHEN();
    REFRESHINFOS();
}

WDTAOBJEKTPROFIL::~WDTAOBJEKTPROFIL()
{
    if (m_profiles)
        m_profiles->CLOSE();
}

QString WDTAOBJEKTPROFIL::positionedName() const
{
    if (!m_profiles || !m_profiles->USED() || m_profiles->EOF_())
        return {};
    return trimRight(m_profiles->FIELDGET(kPNAME).toString());
}

void WDTAOBJEKTPROFIL::fillList()
{
    if (!m_listBox || !m_profiles)
        return;
    QSignalBlocker block(m_listBox);
    m_listBox->clear();
    for (m_profiles->GOTOP(); !m_profiles->EOF_(); m_profiles->SKIP(1)) {
        // A record without its table is no profile: one another workstation is entering right now
        // (its values follow at once), or one a process ended in the middle left for the next
        // start to take away.
        const QString file = m_profiles->FIELDGETTRIM(kDATEI).toString().trimmed();
        if (m_profiles->DELETED() || file.isEmpty())
            continue;
        auto* item = new QListWidgetItem(trimRight(m_profiles->FIELDGET(kPNAME).toString()));
        item->setData(Qt::UserRole, file);
        item->setData(kRecnoRole, m_profiles->RECNO());
        m_listBox->addItem(item);
    }
}

void WDTAOBJEKTPROFIL::markCurrentRecord()
{
    if (!m_listBox)
        return;
    const QString name = positionedName();
    QSignalBlocker block(m_listBox);
    for (int i = 0; i < m_listBox->count(); ++i) {
        if (m_listBox->item(i)->text() == name) {
            m_listBox->setCurrentRow(i);
            return;
        }
    }
    m_listBox->setCurrentRow(-1);
}

bool WDTAOBJEKTPROFIL::markEntry(const QString& name)
{
    if (!m_listBox)
        return false;
    for (int i = 0; i < m_listBox->count(); ++i) {
        if (m_listBox->item(i)->text() == name) {
            m_listBox->setCurrentRow(i);
            return true;
        }
    }
    return false;
}

void WDTAOBJEKTPROFIL::showInfo()
{
    if (auto* info = control<QLabel>(QStringLiteral("FTINFO")))
        info->setText(m_profiles && m_profiles->USED() && !m_profiles->EOF_()
                          ? normalizeLineBreaks(m_profiles->FIELDGET(kINFO).toString())
                          : QString());
}

bool WDTAOBJEKTPROFIL::positionOnMarked()
{
    // The record the entry was read from while it is that profile still, else the profile of
    // that name (a name may be empty: it is a profile all the same).
    const Entry entry = markedEntry();
    return m_profiles && entry.recno > 0
        && (changedElsewhere(entry, false).isEmpty() || m_profiles->LOCATEPROFILE(entry.name));
}

WDTAOBJEKTPROFIL::Entry WDTAOBJEKTPROFIL::markedEntry() const
{
    const QListWidgetItem* item = m_listBox ? m_listBox->currentItem() : nullptr;
    if (!item)
        return {};
    return {item->text(), item->data(Qt::UserRole).toString(), item->data(kRecnoRole).toInt()};
}

QString WDTAOBJEKTPROFIL::changedElsewhere(const Entry& entry, bool nameCounts)
{
    // The record the entry was read from, read anew: still the profile of that table, not
    // deleted, and under that name.
    const bool there = m_profiles && m_profiles->USED() && entry.recno > 0 && m_profiles->GOTO(entry.recno)
        && !m_profiles->EOF_() && !m_profiles->DELETED()
        && m_profiles->FIELDGETTRIM(kDATEI).toString().trimmed().compare(entry.file, Qt::CaseInsensitive) == 0;
    if (!there)
        return QStringLiteral("Das Profil ") + entry.name.trimmed()
            + QStringLiteral(" wurde an einem anderen Arbeitsplatz gelöscht.");
    const QString name = positionedName();
    if (!nameCounts || name == entry.name)
        return {};
    return QStringLiteral("Das Profil ") + entry.name.trimmed() + QStringLiteral(" wurde an einem anderen Arbeitsplatz in ")
        + name.trimmed() + QStringLiteral(" umbenannt.");
}

void WDTAOBJEKTPROFIL::sayChangedElsewhere(const QString& title, const QString& text, const Entry& entry)
{
    core::LOGGING(title + QStringLiteral(": ") + text);
    warningBox(this, title, text);
    // The list as the table holds it now.
    fillList();
    if (changedElsewhere(entry, false).isEmpty())
        markCurrentRecord();
    else if (!markEntry(m_currentProfile))
        markEntry(maker::kStandardProfile);
    positionOnMarked();
    showInfo();
    CHKPBLOESCHEN();
}

bool WDTAOBJEKTPROFIL::positionForCommand(const QString& title)
{
    const Entry entry = markedEntry();
    if (!m_profiles || !m_profiles->USED() || entry.recno <= 0)
        return false;
    const QString changed = changedElsewhere(entry);
    if (changed.isEmpty())
        return true;
    sayChangedElsewhere(title, changed, entry);
    return false;
}

void WDTAOBJEKTPROFIL::REFRESHVIEW()
{
    if (!m_profiles || !m_profiles->USED())
        return;
    const int recno = m_profiles->RECNO();
    fillList();
    m_profiles->GOTO(recno);
    showInfo();
    markCurrentRecord();
    CHKPBLOESCHEN();
}

void WDTAOBJEKTPROFIL::CHKPBLOESCHEN()
{
    const QString marked = LSTPROFILE();
    const bool protectedProfile = markedEntry().recno <= 0 || marked == m_currentProfile
        || marked.compare(maker::kStandardProfile, Qt::CaseInsensitive) == 0;
    if (QWidget* button = control(QStringLiteral("PBLOESCHEN")))
        button->setEnabled(!protectedProfile);
}

void WDTAOBJEKTPROFIL::REFRESHINFOS()
{
    m_currentProfile = positionedName();
    if (auto* label = control<QLabel>(QStringLiteral("FTAKTPROFIL")))
        label->setText(normalizeLineBreaks(QStringLiteral("Aktuelles Profil:\r\n") + m_currentProfile));
    showInfo();
}

void WDTAOBJEKTPROFIL::LISTBOXSELECT()
{
    CHKPBLOESCHEN();
    positionOnMarked();
    showInfo();
}

void WDTAOBJEKTPROFIL::LISTBOXCLICK() { PBAKTUELL(); }

void WDTAOBJEKTPROFIL::PBOK() { ENDWINDOW(); }

qint64 WDTAOBJEKTPROFIL::freeProfileNumber()
{
    // The counter hands out the numbers; but a counter table that was reset, or no counter at all
    // (a start without one), must not make a new profile share the number and the table of an
    // existing one.
    qint64 highest = 0;
    QSet<qint64> taken;
    QSet<QString> files;
    for (m_profiles->GOTOP(); !m_profiles->EOF_(); m_profiles->SKIP(1)) {
        const qint64 nr = m_profiles->FIELDGET(kNR).toLongLong();
        taken.insert(nr);
        highest = std::max(highest, nr);
        files.insert(m_profiles->FIELDGETTRIM(kDATEI).toString().trimmed().toUpper());
    }
    auto isFree = [&](qint64 n) {
        const QString file = maker::PROFILETABLENAME(n);
        return n > 0 && n < 10000 && !taken.contains(n) && !files.contains(file.toUpper()) && !tableExists(file)
            && !QFileInfo::exists(hostOf(file, QStringLiteral(".FPT")));
    };
    qint64 n = 0;
    if (core::DBAUTOINC* counter = core::DBZAEHLEROBJECT()) {
        // A counter that cannot give a number (its table on a full disk, its record held at
        // another workstation past the bound) has said so in the words of the command: the
        // profile is not made, as no project and no schema is made without a number of the
        // counter.
        std::optional<core::ErrorObject> refused;
        const core::ErrorHandler handler = core::errorHandler();
        {
            const core::ErrorHandlerScope heard([&](const core::ErrorObject& e) {
                refused = e;
                return handler(e);
            });
            n = counter->NEWID(QStringLiteral("OBJPROF"));
        }
        if (n <= 0) {
            // The command ends with the error that ended the counter's work, said by its box.
            if (refused && core::recoveryDepth() > 0)
                core::breakOut(*refused);
            return 0;
        }
    }
    if (isFree(n))
        return n;
    for (n = highest + 1; n < 10000; ++n)
        if (isFree(n))
            return n;
    for (n = 1; n < 10000; ++n)
        if (isFree(n))
            return n;
    return 0;
}

std::optional<WDTAOBJEKTPROFIL::NewProfile> WDTAOBJEKTPROFIL::reserveProfile(const QString& name)
{
    if (!m_profiles || !m_profiles->USED())
        return std::nullopt;
    QString newName = storableName(name);
    for (qint64 n = 1; m_profiles->LOCATEPROFILE(newName); ++n) {
        newName = extendedName(newName, n);
        infoBox(this, QStringLiteral("Neues Objektprofil"),
                QStringLiteral("Der von Ihnen eingegebene Name ist bereits vorhanden!\r\nIch ändere den Namen zu ")
                    + newName);
    }
    const qint64 number = freeProfileNumber();
    if (number <= 0)
        return std::nullopt;
    step("reserved", maker::PROFILETABLENAME(number));
    return NewProfile{newName, maker::PROFILETABLENAME(number), number};
}

QString WDTAOBJEKTPROFIL::APPENDPROFILE(const QString& name, const QString& description)
{
    const std::optional<NewProfile> profile = reserveProfile(name);
    if (!profile || !m_profiles->APPEND())
        return {};
    m_profiles->FIELDPUT(kNR, double(profile->number));
    m_profiles->FIELDPUT(kPNAME, profile->name);
    m_profiles->FIELDPUT(kINFO, description);
    m_profiles->FIELDPUT(kDATEI, profile->file);
    return profile->file;
}

void WDTAOBJEKTPROFIL::PBNEU()
{
    const QString title = QStringLiteral("Neues Objektprofil");
    if (!m_profiles || !positionForCommand(title))
        return;
    const QString source = m_profiles->FIELDGETTRIM(kDATEI).toString().trimmed();
    WDLGNEUESPROFIL dialog(this, WDLGNEUESPROFIL::Create);
    if (dialog.SHOW() != 1)
        return;
    // A profile without a name could be neither chosen nor told apart in the list.
    if (dialog.PROFILNAME().trimmed().isEmpty()) {
        warningBox(this, title, QStringLiteral("Bitte geben Sie einen Namen für das neue Objektprofil ein!"));
        return;
    }
    const QString notMade = QStringLiteral("Ich konnte das Profil ") + dialog.PROFILNAME().trimmed()
        + QStringLiteral(" nicht anlegen!");
    std::optional<NewProfile> profile;
    // An error the handler ends the counter's work with has been said in the words of the copy.
    if (!core::TABLEACTION(this, title, notMade, [&] { profile = reserveProfile(dialog.PROFILNAME()); }))
        return;
    const auto markedAgain = [&] {
        m_profiles->LOCATEPROFILE(LSTPROFILE());
        REFRESHVIEW();
    };
    if (!profile) {
        core::SETSTATUSBARTEXT(QStringLiteral("Profil nicht erzeugt!"));
        const QString text = notMade + QStringLiteral("\r\nEs ist keine Profilnummer mehr frei.");
        core::ERRORLOG(title + QStringLiteral(": ") + text);
        warningBox(this, title, text);
        markedAgain();
        return;
    }
    // The source table as the marked profile names it; a profile whose table is gone (or the
    // standard table missing) has nothing to copy, and that is the reason the box gives.
    const QString sourcePath = maker::WORKTABLEPATH(source);
    const QString sourceHost = source.isEmpty() ? QString() : vfs::toHost(sourcePath).value_or(QString());
    // The table first, the record after it: a process ended in between leaves a table that no
    // record names, which the next start takes away, never a record without its table.
    xbase::File held;
    std::optional<xbase::Error> why;
    if (sourceHost.isEmpty() || !QFileInfo::exists(sourceHost))
        why = xbase::Error(xbase::EG_OPEN, QStringLiteral("Open error"), source.isEmpty() ? QString() : sourcePath, ENOENT);
    else
        why = copyIntoProfile(sourceHost, profile->file, held);
    if (why) {
        core::SETSTATUSBARTEXT(profile->file + QStringLiteral(" nicht erzeugt!"));
        core::REFUSEDBOX(this, title, notMade, *why);
        markedAgain();
        return;
    }
    if (!enterProfile(*profile, dialog.PROFILINFO(), title)) {
        core::SETSTATUSBARTEXT(profile->file + QStringLiteral(" nicht erzeugt!"));
        markedAgain();
        return;
    }
    held.close();
    core::SETSTATUSBARTEXT(profile->file + QStringLiteral(" wurde aus ") + source + QStringLiteral(" erzeugt!"));
    REFRESHVIEW();
}

bool WDTAOBJEKTPROFIL::enterProfile(const NewProfile& profile, const QString& description, const QString& title)
{
    const QString outcome = QStringLiteral("Ich konnte das Profil ") + profile.name
        + QStringLiteral(" nicht in die Profilliste eintragen!");
    bool appended = false;
    bool saved = false;
    // The values go in with the append, and the record is saved at once: the blank record an
    // append writes is the profile's for no longer than that (and locked for it).
    const bool ran = core::TABLEACTION(this, title, outcome, [&] {
        appended = m_profiles->APPEND();
        if (!appended)
            return;
        step("appended", profile.file);
        m_profiles->FIELDPUT(kNR, double(profile.number));
        m_profiles->FIELDPUT(kPNAME, profile.name);
        m_profiles->FIELDPUT(kINFO, description);
        m_profiles->FIELDPUT(kDATEI, profile.file);
        saved = m_profiles->SAVERECORD();
    });
    if (saved) {
        step("entered", profile.file);
        return true;
    }
    const std::optional<xbase::Error> why = m_profiles->STATUS();
    if (appended) {
        // The appended record goes again: dropped, blanked and marked deleted, under its own lock.
        m_profiles->REFRESH();
        const QString left = QStringLiteral("Ich konnte den angefangenen Eintrag ") + profile.file
            + QStringLiteral(" nicht wieder aus der Profilliste entfernen!");
        bool deleted = false;
        const bool ranDelete = core::TABLEACTION(this, title, left, [&] { deleted = m_profiles->DELETE(); });
        if (!deleted && ranDelete)
            core::REFUSEDBOX(this, title, left, *m_profiles);
    }
    // A table no record names is no profile: it goes with the record, before the box says why.
    removeProfileTable(profile.file);
    if (ran) {
        if (why)
            core::REFUSEDBOX(this, title, outcome, *why);
        else {
            core::ERRORLOG(title + QStringLiteral(": ") + outcome);
            warningBox(this, title, outcome);
        }
    }
    return false;
}

void WDTAOBJEKTPROFIL::removeProfileTable(const QString& file)
{
    if (!maker::ISPROFILETABLENAME(file))
        return;
    // The table file first: without it the rest is no table any more.
    for (const char* ext : {".DBF", ".FPT", ".CDX"}) {
        const QString host = hostOf(file, QString::fromLatin1(ext));
        if (!host.isEmpty() && QFileInfo::exists(host))
            QFile::remove(host);
    }
}

std::optional<xbase::Error> WDTAOBJEKTPROFIL::copyIntoProfile(const QString& sourceHost, const QString& target,
                                                              xbase::File& held)
{
    // Only a profile's table name is ever made (and later erased) as one.
    if (!maker::ISPROFILETABLENAME(target))
        return xbase::Error(xbase::EG_ARG, QStringLiteral("Not a profile table: ") + target);
    const QString targetHost = hostOf(target, QStringLiteral(".DBF"));
    if (targetHost.isEmpty())
        return xbase::Error(xbase::EG_CREATE, QStringLiteral("Open error: the drive is not mapped"),
                            maker::WORKTABLEPATH(target));
    // A table of that name that stands already is another's and stays.
    if (QFileInfo::exists(targetHost))
        return xbase::Error(xbase::EG_CREATE, QStringLiteral("Create error: the table exists"), targetHost, EEXIST);
    const QStringList companions{hostOf(target, QStringLiteral(".FPT")), hostOf(target, QStringLiteral(".CDX"))};
    QStringList before;
    for (const QString& f : companions)
        if (QFileInfo::exists(f))
            before << f;
    std::optional<xbase::Error> why;
    if (maker::COPYCATALOGUETABLE(sourceHost, targetHost, nullptr, &why, &held) && tableExists(target)) {
        step("copied", target);
        return std::nullopt;
    }
    held.close();
    if (!why)
        why = xbase::Error(xbase::EG_CREATE, QStringLiteral("Create error: the table was not made"), targetHost);
    // Nothing of a copy that did not come into being stays (its table file is put in place last).
    for (const QString& f : companions)
        if (!before.contains(f))
            QFile::remove(f);
    return why;
}

void WDTAOBJEKTPROFIL::PBEINSTELL()
{
    const QString title = QStringLiteral("Objektprofil-Eigenschaften");
    if (!m_profiles || !positionForCommand(title))
        return;
    const Entry entry = markedEntry();
    const int recno = m_profiles->RECNO();
    const QString oldName = positionedName();
    const bool standard = oldName == maker::kStandardProfile;
    WDLGNEUESPROFIL dialog(this, WDLGNEUESPROFIL::Change);
    dialog.setPROFILNAME(oldName);
    dialog.setPROFILINFO(m_profiles->FIELDGET(kINFO).toString());
    if (dialog.SHOW() != 1)
        return;
    // The delivered profile keeps its name whatever reached the field.
    const QString newName = standard ? oldName : storableName(dialog.PROFILNAME());
    for (m_profiles->GOTOP(); !m_profiles->EOF_(); m_profiles->SKIP(1)) {
        if (m_profiles->RECNO() != recno && !m_profiles->DELETED()
            && trimRight(m_profiles->FIELDGET(kPNAME).toString()) == newName) {
            m_profiles->GOTO(recno);
            warningBox(this, title,
                       QStringLiteral("Der Name '") + newName.trimmed() + QStringLiteral("' ist bereits vergeben!"));
            return;
        }
    }
    // A profile deleted elsewhere while the dialog was open gets no record written into it; one
    // renamed meanwhile takes the name entered here, the later of the two.
    if (const QString gone = changedElsewhere(entry, false); !gone.isEmpty()) {
        sayChangedElsewhere(title, gone, entry);
        return;
    }
    m_profiles->FIELDPUT(kPNAME, newName);
    m_profiles->FIELDPUT(kINFO, dialog.PROFILINFO());
    const QString outcome = QStringLiteral("Ich konnte das Profil ") + oldName + QStringLiteral(" nicht ändern!");
    bool saved = false;
    const bool ran = core::TABLEACTION(this, title, outcome, [&] { saved = m_profiles->SAVERECORD(); });
    if (!saved) {
        m_profiles->REFRESH();
        if (ran)
            core::REFUSEDBOX(this, title, outcome, *m_profiles);
        // The list as the table holds it: a profile that went is no longer offered.
        REFRESHVIEW();
        return;
    }
    if (oldName == m_currentProfile) {
        m_currentProfile = newName;
        STORECURRENTPROFILE(newName);
        if (auto* label = control<QLabel>(QStringLiteral("FTAKTPROFIL")))
            label->setText(normalizeLineBreaks(QStringLiteral("Aktuelles Profil:\r\n") + m_currentProfile));
    }
    REFRESHVIEW();
    // An open catalogue window names its profile in its caption.
    WDTAOBJVERW::FOLLOWCURRENTPROFILE();
}

void WDTAOBJEKTPROFIL::PBLOESCHEN()
{
    const QString title = QStringLiteral("Profil löschen");
    const QString marked = LSTPROFILE();
    // The button is disabled for these; a call by name gets no further either.
    if (!m_profiles || markedEntry().recno <= 0 || marked == m_currentProfile
        || marked.compare(maker::kStandardProfile, Qt::CaseInsensitive) == 0)
        return;
    // Asked about a profile the list still holds under that name.
    if (!positionForCommand(title))
        return;
    const Entry entry = markedEntry();
    if (messageBox(this, title,
                   QStringLiteral("Wollen Sie das Profil ") + marked.trimmed() + QStringLiteral("\r\nwirklich löschen?"),
                   mb::YESNO | mb::ICONWARNING | mb::DEFBUTTON2)
        != id::YES)
        return;
    // The record's lock first; under it the record is read anew: another workstation may have
    // renamed or deleted the profile while the question was open.
    const QString outcome = QStringLiteral("Ich konnte das Profil ") + marked.trimmed() + QStringLiteral(" nicht löschen!");
    QString changed;
    bool deleted = false;
    std::optional<xbase::Error> inUse;
    QStringList left; // files of the deleted profile that could not be removed
    const bool ran = core::TABLEACTION(this, title, outcome, [&] {
        if (!m_profiles->RLOCK(entry.recno))
            return;
        changed = changedElsewhere(entry);
        if (!changed.isEmpty())
            return;
        const QString file = m_profiles->FIELDGETTRIM(kDATEI).toString().trimmed();
        // Only files of a profile's table are erased: a list naming another file (the standard
        // table, a path) loses the record, never that file. The table is held alone before
        // anything goes: a workstation that works with the profile keeps it open, and its work
        // must not go into files erased under it; then the profile stays whole.
        // Held alone as an exclusive opener holds it: every opener of the table takes its share
        // lock, so the refusal says that one has it open.
        xbase::File alone;
        const bool erase = maker::ISPROFILETABLENAME(file);
        if (erase) {
            const QString dbf = hostOf(file, QStringLiteral(".DBF"));
            if (!dbf.isEmpty() && QFileInfo::exists(dbf)) {
                try {
                    xbase::holdAlone(alone, dbf);
                } catch (const xbase::Error& e) {
                    inUse = e;
                    return;
                }
            }
        }
        // The record goes first: a profile whose record stays must keep its table.
        deleted = m_profiles->DELETE();
        if (deleted && erase) {
            for (const char* ext : {".DBF", ".FPT", ".CDX", ".NTX"}) {
                const QString host = hostOf(file, QString::fromLatin1(ext));
                if (host.isEmpty() || !QFileInfo::exists(host))
                    continue;
                QFile erased(host);
                if (!erased.remove()) {
                    core::LOGGING(title + QStringLiteral(": ") + host + QStringLiteral(" blieb stehen (") + erased.errorString()
                                  + QLatin1Char(')'));
                    left << core::SHOWNFILENAME(host);
                }
            }
        }
    });
    m_profiles->UNLOCK();
    if (!changed.isEmpty()) {
        sayChangedElsewhere(title, changed, entry);
        return;
    }
    if (inUse)
        core::REFUSEDBOX(this, title, outcome, *inUse);
    else if (!deleted && ran)
        core::REFUSEDBOX(this, title, outcome, *m_profiles);
    else if (!left.isEmpty())
        // The profile is gone from the list; what stays of its table is told, so that nobody
        // takes it for space freed.
        messageBox(this, title,
                   QStringLiteral("Ich habe das Profil ") + marked.trimmed()
                       + QStringLiteral(" gelöscht, konnte aber diese Dateien nicht entfernen:\r\n") + left.join(QStringLiteral("\r\n")),
                   mb::OK | mb::ICONWARNING);
    fillList();
    m_profiles->LOCATEPROFILE(maker::kStandardProfile);
    showInfo();
    markCurrentRecord();
    CHKPBLOESCHEN();
}

void WDTAOBJEKTPROFIL::PBAKTUELL()
{
    if (!m_profiles || !positionForCommand(QStringLiteral("Objektprofil")))
        return;
    QWidget* close = control(QStringLiteral("PBOK"));
    if (close)
        close->setEnabled(false);
    const QString name = positionedName();
    STORECURRENTPROFILE(name);
    m_currentProfile = LSTPROFILE();
    CHKPBLOESCHEN();
    REFRESHINFOS();
    tellCatalogueServer(maker::GetCurrentProfile(true));
    WDTAOBJVERW::FOLLOWCURRENTPROFILE();
    if (close)
        close->setEnabled(true);
}

void REGISTERPROFILEMANAGER()
{
    ClassRegistry::instance().registerWindowClass<WDTAOBJEKTPROFIL>(QStringLiteral("WDTAOBJEKTPROFIL"));
}

} // namespace orbi::catalogue_pages
