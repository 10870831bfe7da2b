/*
 * Turns a catalogue table or a folder of drawings into an XML document and puts three dialogs in
 * front of that work. A dialog's constructor fills in the target file and the info lines;
 * PBSCHREIBEN in the shared base class then calls the subclass's write(), which ends in
 * WRITETBOBJECTS or WRITETBDRAWINGS. Both of these pass a callback to writeDocument, which owns
 * the file, the root element and the commit. Errors travel back the same way as German text, and
 * an empty text means success.
 */
#include "maker_ui/op_tb.h"

#include "maker/catalogueservers.h"
#include "maker/myserver.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace orbi::maker {

using namespace orbi::ui;

namespace {

const QString kRoot = QStringLiteral("TopobaseAustausch");

// Strips trailing spaces and no leading ones: "  7  " becomes "  7". Values whose characters count
// by position, such as MODE, depend on the front staying as it is.
QString rtrim(QString s)
{
    while (!s.isEmpty() && s.back() == QLatin1Char(' '))
        s.chop(1);
    return s;
}

// An empty folder stays empty. Adding the separator would turn "no folder given" into the root
// directory "\".
QString withBackslash(QString dir)
{
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('\\');
    return dir;
}

// A field of the current record as the exchange file carries it; nullopt when the table has no
// such field.
std::optional<QString> fieldValue(MYSERVER& t, const QString& name)
{
    // FIELDPOS counts from 1, with 0 or less taken as "no such field", while fieldRaw counts from
    // 0; hence the pos - 1 below.
    const int pos = t.FIELDPOS(name);
    if (pos <= 0)
        return std::nullopt;
    // A number never written is blank in the record, not 0.
    if (xbase::Table* table = t.table(); table && table->fieldRaw(pos - 1).trimmed().isEmpty())
        return QString();
    const QVariant v = t.FIELDGET(pos);
    if (v.typeId() == QMetaType::QString)
        return rtrim(v.toString());
    // Up to 15 significant digits and no padding: 2.50 gives "2.5". From 1e15 upwards the 'g'
    // format switches to exponent notation.
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// Writes the attribute only if the field exists and holds something, so a missing field and a
// blank one look the same to the reader. It must be called straight after the start tag or another
// attribute, before any child element or text.
void attribute(QXmlStreamWriter& xml, MYSERVER& t, const char* attr, const char* field)
{
    if (const std::optional<QString> v = fieldValue(t, QLatin1String(field)); v && !v->isEmpty())
        xml.writeAttribute(QLatin1String(attr), *v);
}

// toInt gives 0 for blank or non-numeric text, which lands in the default case. The empty result
// is what makes WRITETBOBJECTS pass over the record.
QString topology(const QString& flaeche)
{
    switch (flaeche.trimmed().toInt()) {
    case 1:
        return QStringLiteral("Fläche");
    case 2:
        return QStringLiteral("Linie");
    case 3:
        return QStringLiteral("Punkt");
    default:
        return {};
    }
}

// Writes a document through `body` into the file (virtual path), beside and renamed into place:
// a failed write leaves the old file as it was.
QString writeDocument(const QString& exchangeFile, const QString& kind,
                      const std::function<QString(QXmlStreamWriter&)>& body)
{
    // Callers use virtual paths, and Qt's file classes need the host's path. The messages keep the
    // virtual form, which is the one the user typed.
    const std::optional<QString> host = vfs::toHost(exchangeFile);
    if (!host)
        return QStringLiteral("Der Pfad %1 liegt auf keinem bekannten Laufwerk.").arg(exchangeFile);
    // QSaveFile puts its temporary file into the target's directory, so that directory must exist
    // before open(). Checking here gives a message that names the directory.
    if (!QFileInfo(QFileInfo(*host).path()).isDir())
        return QStringLiteral("Das Verzeichnis %1 gibt es nicht.").arg(vfs::directoryOf(exchangeFile));
    QSaveFile file(*host);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(kRoot);
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("art"), kind);
    // Local time to the second, without a zone offset.
    xml.writeAttribute(QStringLiteral("erstellt"), QDateTime::currentDateTime().toString(Qt::ISODate));
    // The body runs inside the open root element and must close each element it starts, because
    // the writeEndElement below is meant for the root.
    const QString problem = body(xml);
    // A problem reported by the body drops the partly written temporary file, so a body may fail
    // at any point without harming an existing target.
    if (!problem.isEmpty()) {
        file.cancelWriting();
        return problem;
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // With a writer error commit() is not called at all, and QSaveFile discards its temporary file
    // when it is destroyed. Only a successful commit replaces the target.
    if (xml.hasError() || !file.commit())
        return file.errorString();
    return {};
}

// The profile whose catalogue table the file is (its name in the profile list), or empty.
QString profileOf(const QString& tableFile)
{
    // The comparison uses the bare name up to the first dot in upper case: "C:\DBK\Opnt0001.dbf"
    // gives "OPNT0001". DATEI must therefore hold the name without folder or extension to match.
    const QString name = vfs::fileNameOf(tableFile).section(QLatin1Char('.'), 0, 0).toUpper();
    const QString path = WORKTABLEPATH(QStringLiteral("OBJPROF"));
    if (name.isEmpty() || !vfs::isFile(path))
        return {};
    MYSERVER list(path, true, true);
    if (!list.USED())
        return {};
    // The first matching record wins if several name the same file. A missing or unopened list and
    // a search without a match all give the empty text, which the dialogs show as "(unbekannt)".
    for (list.GOTOP(); !list.EOF_(); list.SKIP(1)) {
        if (rtrim(list.FIELDGET(QStringLiteral("DATEI")).toString()).toUpper() == name)
            return rtrim(list.FIELDGET(QStringLiteral("PNAME")).toString());
    }
    return {};
}

// Only whether a password was given goes into the line, never the password itself. One made of
// blanks counts as none.
QString givenPasswordLine(const QString& password)
{
    return QStringLiteral("Topobase-Passwort: ")
           + (password.trimmed().isEmpty() ? QStringLiteral("keines") : QStringLiteral("eingegeben (wird nicht angezeigt)"));
}

} // namespace

Service<TOPOBASEFOLDER>& topobaseFolder()
{
    // A function-local static is built on the first call, so the slot can be used from other
    // static initialisers regardless of their order. Each caller gets the same slot.
    static Service<TOPOBASEFOLDER> slot;
    return slot;
}

// ---- the exchange documents ------------------------------------------------------------------------

QString WRITETBOBJECTS(const QString& exchangeFile, const QString& kind, MYSERVER& catalogue,
                       const QString& workDirectory, const QString& profile, int* written)
{
    // Counted inside the callback through the reference capture, and passed on only after
    // writeDocument has succeeded.
    int count = 0;
    const QString problem = writeDocument(exchangeFile, kind, [&](QXmlStreamWriter& xml) -> QString {
        // This runs once the target has been opened, so a bad path is reported before an unopened
        // table. Nothing has moved in the table yet, so this return has no position to restore.
        if (!catalogue.USED())
            return QStringLiteral("Die Katalogtabelle %1 ist nicht geöffnet.").arg(catalogue.FULLPATH());
        xml.writeStartElement(QStringLiteral("Quelle"));
        xml.writeAttribute(QStringLiteral("arbeitsverzeichnis"), workDirectory);
        xml.writeAttribute(QStringLiteral("profil"), profile);
        xml.writeAttribute(QStringLiteral("tabelle"), catalogue.FULLPATH());
        xml.writeEndElement();
        // The loop moves the caller's own table. The record number is kept here and set again
        // after the loop, so the caller finds its position unchanged.
        const int recno = catalogue.RECNO();
        for (catalogue.GOTOP(); !catalogue.EOF_(); catalogue.SKIP(1)) {
            // A table without CODE_NR or FLAECHE gives empty texts here, so its records are
            // skipped rather than reported as an error.
            const QString code = fieldValue(catalogue, QStringLiteral("CODE_NR")).value_or(QString()).trimmed();
            const QString topo = topology(fieldValue(catalogue, QStringLiteral("FLAECHE")).value_or(QString()));
            // Groups of the catalogue have no representation of their own.
            if (code.isEmpty() || topo.isEmpty())
                continue;
            xml.writeStartElement(QStringLiteral("Objekt"));
            xml.writeAttribute(QStringLiteral("schluessel"), code);
            attribute(xml, catalogue, "bezeichnung", "TYPUS");
            xml.writeAttribute(QStringLiteral("topologie"), topo);
            attribute(xml, catalogue, "symbol", "SYMB");
            // MODE of an area: characters 1 and 2 the black-and-white code, 4 and 5 the colour
            // code; of a line: its line mode ("MARKI2") for both versions.
            const QString mode = fieldValue(catalogue, QStringLiteral("MODE")).value_or(QString());
            // Only an area's MODE is cut by position. "HA VO" gives "HA" for sw and "VO" for
            // farbig, with the character between them ignored. The text must not be trimmed at the
            // front before the cut: "   VO" means no sw code and "VO" for farbig. A short value
            // such as "HA" yields an empty farbig code, which is then left out.
            const bool area = topo == QStringLiteral("Fläche");
            struct Version {
                const char* name;
                QString code;
                const char *hatch, *angle, *scale, *colour, *block, *neutral;
            };
            // One row for each version, pairing its code with the names of the fields that hold
            // its values. The names go to attribute(), so a field the table lacks just drops its
            // attribute.
            const Version versions[] = {
                {"sw", area ? mode.mid(0, 2).trimmed() : mode.trimmed(), "HPNAME", "HPANG", "HPSCALE", "HPCOLOR", "RS_BLK",
                 "DARST_N_SW"},
                {"farbig", area ? mode.mid(3, 2).trimmed() : mode.trimmed(), "HPNAME_F", "HPANG_F", "HPSCALE_F", "HPCOLOR_F",
                 "RS_BLK_F", "DARST_N_F"},
            };
            // Both elements are written for each object, even when nothing but the version
            // attribute is left.
            for (const Version& v : versions) {
                xml.writeStartElement(QStringLiteral("Darstellung"));
                xml.writeAttribute(QStringLiteral("version"), QLatin1String(v.name));
                if (!v.code.isEmpty())
                    xml.writeAttribute(QStringLiteral("code"), v.code);
                attribute(xml, catalogue, "schraffur", v.hatch);
                attribute(xml, catalogue, "winkel", v.angle);
                attribute(xml, catalogue, "massstab", v.scale);
                attribute(xml, catalogue, "farbe", v.colour);
                attribute(xml, catalogue, "block", v.block);
                attribute(xml, catalogue, "neutral", v.neutral);
                xml.writeEndElement();
            }
            // The layers: area boundary, black and white, colour, neutral.
            for (const char* group : {"G", "S", "F", "N"}) {
                const QString g = QLatin1String(group);
                // The group letter is part of the field name: "S" reads L_S_NAM, L_S_FAR and so
                // on. A group without a layer name gets no element, whatever its other fields
                // hold.
                const QString name = fieldValue(catalogue, QStringLiteral("L_%1_NAM").arg(g)).value_or(QString());
                if (name.trimmed().isEmpty())
                    continue;
                xml.writeStartElement(QStringLiteral("Layer"));
                xml.writeAttribute(QStringLiteral("gruppe"), g);
                xml.writeAttribute(QStringLiteral("name"), name);
                // attribute() takes plain char pointers, so the assembled names are held in local
                // byte arrays that outlive the calls below.
                const QByteArray far = QStringLiteral("L_%1_FAR").arg(g).toLatin1();
                const QByteArray ltp = QStringLiteral("L_%1_LTP").arg(g).toLatin1();
                const QByteArray lstark = QStringLiteral("L_%1_LSTARK").arg(g).toLatin1();
                const QByteArray plot = QStringLiteral("L_%1_PLOT").arg(g).toLatin1();
                // The line type factor breaks the naming pattern: group G uses LTSCALE without a
                // suffix, while S uses LTSCALE_S.
                const QByteArray scale = g == QLatin1String("G") ? QByteArray("LTSCALE") : "LTSCALE_" + g.toLatin1();
                attribute(xml, catalogue, "farbe", far.constData());
                attribute(xml, catalogue, "linientyp", ltp.constData());
                attribute(xml, catalogue, "linienstaerke", lstark.constData());
                attribute(xml, catalogue, "plot", plot.constData());
                attribute(xml, catalogue, "linientypfaktor", scale.constData());
                xml.writeEndElement();
            }
            xml.writeEndElement();
            ++count;
        }
        catalogue.GOTO(recno);
        return {};
    });
    // The caller may pass null if it does not need the count. After a failure the count is 0, even
    // if objects had already gone into the discarded file.
    if (written)
        *written = problem.isEmpty() ? count : 0;
    return problem;
}

QString WRITETBDRAWINGS(const QString& exchangeFile, const QString& folder, int* written)
{
    int count = 0;
    const QString dir = withBackslash(folder);
    const QString problem = writeDocument(exchangeFile, QStringLiteral("Zeichnungsvorlage"), [&](QXmlStreamWriter& xml) -> QString {
        // Checks the folder being listed; writeDocument has already checked the one being written
        // to. A folder without drawings is no error and gives a document with only the Quelle
        // element and a count of 0.
        if (!vfs::isDirectory(dir))
            return QStringLiteral("Das Verzeichnis %1 gibt es nicht.").arg(dir);
        xml.writeStartElement(QStringLiteral("Quelle"));
        xml.writeAttribute(QStringLiteral("verzeichnis"), dir);
        xml.writeEndElement();
        for (const vfs::DirEntry& e : vfs::list(dir + QStringLiteral("*.DWG"))) {
            QString block = e.name;
            // Only the last extension is cut: "A.B.DWG" becomes block "A.B". The test for dot > 0
            // keeps a name that starts with its only dot from becoming empty.
            const qsizetype dot = block.lastIndexOf(QLatin1Char('.'));
            if (dot > 0)
                block.truncate(dot);
            xml.writeStartElement(QStringLiteral("Zeichnung"));
            xml.writeAttribute(QStringLiteral("datei"), e.name);
            xml.writeAttribute(QStringLiteral("block"), block);
            xml.writeAttribute(QStringLiteral("groesse"), QString::number(e.size));
            xml.writeEndElement();
            ++count;
        }
        return {};
    });
    if (written)
        *written = problem.isEmpty() ? count : 0;
    return problem;
}

// ---- the dialogs -----------------------------------------------------------------------------------

const DialogResource& WDLGTOPOBASE::resource()
{
    // Built once and shared by the three dialogs. The control names are the keys that control() is
    // asked for below, and the ids 1 and 2 equal the results that PBSCHREIBEN and PBABBRUCH end
    // the dialog with.
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("WDLGTOPOBASE");
        d.caption = QStringLiteral("Topobase");
        d.w = 280;
        d.h = 128;
        d.controls = {
            {100, ControlKind::StaticText, QStringLiteral("FTINFO"), QString(), 7, 7, 266, 60},
            {101, ControlKind::StaticText, QStringLiteral("FTZIEL"), QStringLiteral("&Austauschdatei:"), 7, 74, 60, 10},
            {102, ControlKind::Edit, QStringLiteral("SLEZIEL"), QString(), 7, 86, 244, 12},
            {103, ControlKind::PushButton, QStringLiteral("PBZIEL"), QStringLiteral("..."), 255, 86, 18, 12},
            {1, ControlKind::PushButton, QStringLiteral("PBSCHREIBEN"), QStringLiteral("&Schreiben"), 168, 107, 50, 14,
             style::DefaultButton},
            {2, ControlKind::PushButton, QStringLiteral("PBABBRUCH"), QStringLiteral("&Abbrechen"), 223, 107, 50, 14},
        };
        return d;
    }();
    return r;
}

WDLGTOPOBASE::WDLGTOPOBASE(QWidget* owner, bool modal, const QString& caption, const QString& defaultFile)
    : DialogBase(owner, modal), m_caption(caption)
{
    // The controls must exist before setZIELDATEI here and setInfo in the subclass constructors
    // look them up.
    buildFrom(resource());
    setWindowTitle(caption);
    // Escape gives the same result as PBABBRUCH.
    setEscapeResult(2);
    setZIELDATEI(defaultFile);
}

// Trimmed, so an edit holding only blanks counts as empty in PBSCHREIBEN.
QString WDLGTOPOBASE::ZIELDATEI() const { return control<QLineEdit>(QStringLiteral("SLEZIEL"))->text().trimmed(); }

void WDLGTOPOBASE::setZIELDATEI(const QString& file) { control<QLineEdit>(QStringLiteral("SLEZIEL"))->setText(file); }

QStringList WDLGTOPOBASE::INFO() const
{
    // Splitting an empty label still gives one empty line, not an empty list.
    return control<QLabel>(QStringLiteral("FTINFO"))->text().split(QLatin1Char('\n'));
}

void WDLGTOPOBASE::setInfo(const QStringList& lines)
{
    control<QLabel>(QStringLiteral("FTINFO"))->setText(lines.join(QLatin1Char('\n')));
}

void WDLGTOPOBASE::PBZIEL()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Austauschdatei für die Topobase");
    const QString current = ZIELDATEI();
    // The save dialog works on host paths. If the current text cannot be mapped, it opens without
    // a suggested folder or name.
    if (const std::optional<QString> host = vfs::toHost(current)) {
        request.directory = QFileInfo(*host).path();
        request.fileName = QFileInfo(*host).fileName();
    }
    request.filters = {{QStringLiteral("*.XML"), QStringLiteral("Topobase-Austauschdateien")}};
    const FileDialogResult chosen = saveFileDialog(this, request);
    if (!chosen.accepted || chosen.path.isEmpty())
        return;
    // The choice is turned back into a virtual path for the edit. A place outside the known drives
    // is refused, and the edit keeps its old text.
    if (const std::optional<QString> file = vfs::toVirtual(chosen.path))
        setZIELDATEI(*file);
    else
        errorBox(this, m_caption, QStringLiteral("Der Pfad %1 liegt auf keinem bekannten Laufwerk.").arg(chosen.path));
}

void WDLGTOPOBASE::PBSCHREIBEN()
{
    const QString file = ZIELDATEI();
    int count = 0;
    // An empty file name never reaches write(). The path is read once above, so the file written
    // and the one named in the message are the same.
    m_failure = file.isEmpty() ? QStringLiteral("Es ist keine Austauschdatei angegeben.") : write(file, &count);
    if (!m_failure.isEmpty()) {
        // -1 marks "nothing written", as distinct from a successful file with 0 objects.
        m_written = -1;
        errorBox(this, m_caption,
                 QStringLiteral("Ich kann die Austauschdatei für die Topobase nicht schreiben.\r\n") + m_failure);
        return;
    }
    m_written = count;
    // Shown before ENDDIALOG, while the dialog still exists as the message's owner; the export
    // dialog deletes itself on closing.
    infoBox(this, m_caption, doneText(file, count));
    ENDDIALOG(1);
}

void WDLGTOPOBASE::PBABBRUCH() { ENDDIALOG(2); }

// ---- the export ----

WDLGTBEXPORT::WDLGTBEXPORT(QWidget* owner, const QString& password, const QString& workDirectory,
                           const QString& targetFolder)
    : WDLGTOPOBASE(owner, false, QStringLiteral("Export in die Topobase"), withBackslash(targetFolder) + kTbExportFile),
      m_workDirectory(withBackslash(workDirectory))
{
    setObjectName(QStringLiteral("WDLGTBEXPORT"));
    // Because the dialog deletes itself, it must be created with new, and a pointer to it is
    // invalid once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    // Table and profile are fixed when the dialog opens. As it is modeless, the current profile
    // may change meanwhile, yet write() still exports the table shown in the info lines.
    m_table = GetCurrentProfile(true);
    m_profile = profileOf(m_table);
    setInfo({QStringLiteral("Arbeitsverzeichnis: ") + m_workDirectory,
             QStringLiteral("Objektprofil: ") + (m_profile.isEmpty() ? QStringLiteral("(unbekannt)") : m_profile),
             QStringLiteral("Katalogtabelle: ") + (m_table.isEmpty() ? QStringLiteral("(keine)") : m_table),
             givenPasswordLine(password)});
}

QString WDLGTBEXPORT::write(const QString& file, int* written)
{
    if (m_table.isEmpty())
        return QStringLiteral("Ich finde die Katalogtabelle des aktuellen Profils nicht.");
    // Opened anew for each attempt and local to this call, so a retry after a failure starts with
    // a new table object.
    MYSERVER catalogue(m_table, true, true);
    return WRITETBOBJECTS(file, QStringLiteral("Export"), catalogue, m_workDirectory, m_profile, written);
}

QString WDLGTBEXPORT::doneText(const QString& file, int written) const
{
    // The profile and file go in through one two-argument arg(), which replaces both markers in a
    // single pass. A "%3" inside the profile name is therefore not taken for a marker.
    return QStringLiteral("%1 Objekte des Profils %2 sind für die Topobase in\r\n%3\r\ngeschrieben.")
        .arg(written)
        .arg(m_profile, file);
}

// ---- the display models ----

namespace {

// Picks the first non-blank folder: the caller's, then the one from the topobaseFolder() slot,
// then the catalogue table's own. The slot's function is tested first, because calling an empty
// std::function throws.
QString displayModelFolder(const QString& catalogueFile, const QString& targetFolder)
{
    if (!targetFolder.trimmed().isEmpty())
        return targetFolder;
    if (topobaseFolder().get()) {
        const QString folder = topobaseFolder().get()();
        if (!folder.trimmed().isEmpty())
            return folder;
    }
    return vfs::directoryOf(catalogueFile);
}

} // namespace

// The base class is constructed before m_table, so the target folder is worked out from the
// parameter catalogueFile and not from the member.
WDLGTBDA::WDLGTBDA(QWidget* owner, const QString& catalogueFile, const QString& password, const QString& targetFolder)
    : WDLGTOPOBASE(owner, true, QStringLiteral("Darstellungsmodelle für die Topobase"),
                   withBackslash(displayModelFolder(catalogueFile, targetFolder)) + kTbDisplayModelFile),
      m_table(catalogueFile)
{
    setObjectName(QStringLiteral("WDLGTBDA"));
    const QString profile = profileOf(catalogueFile);
    setInfo({QStringLiteral("Katalogtabelle: ") + catalogueFile,
             QStringLiteral("Objektprofil: ") + (profile.isEmpty() ? QStringLiteral("(unbekannt)") : profile),
             givenPasswordLine(password)});
}

QString WDLGTBDA::write(const QString& file, int* written)
{
    // There is no check for an empty name here; a table that did not open is caught by the USED()
    // test in WRITETBOBJECTS.
    MYSERVER catalogue(m_table, true, true);
    return WRITETBOBJECTS(file, QStringLiteral("Darstellungsmodell"), catalogue, vfs::directoryOf(m_table),
                          profileOf(m_table), written);
}

QString WDLGTBDA::doneText(const QString& file, int written) const
{
    // The file is filled in last, so a percent sign in its path cannot be mistaken for a later
    // marker.
    return QStringLiteral("Die Darstellungsmodelle von %1 Objekten sind für die Topobase in\r\n%2\r\ngeschrieben.")
        .arg(written)
        .arg(file);
}

// ---- the drawing template ----

WDLGTBDWT::WDLGTBDWT(QWidget* owner, const QString& gfkDirectory, const QString& targetFolder)
    : WDLGTOPOBASE(owner, true, QStringLiteral("Zeichnungsvorlage für die Topobase"),
                   withBackslash(targetFolder.trimmed().isEmpty() ? gfkDirectory : targetFolder) + kTbTemplateFile),
      m_folder(withBackslash(gfkDirectory))
{
    setObjectName(QStringLiteral("WDLGTBDWT"));
    // A count taken at opening, for display only. write() lists the folder again, so the final
    // message can give a different number if files came or went.
    const int drawings = vfs::isDirectory(m_folder) ? int(vfs::list(m_folder + QStringLiteral("*.DWG")).size()) : 0;
    setInfo({QStringLiteral("Verzeichnis der Blöcke: ") + m_folder,
             QStringLiteral("Zeichnungen: ") + QString::number(drawings)});
}

QString WDLGTBDWT::write(const QString& file, int* written) { return WRITETBDRAWINGS(file, m_folder, written); }

QString WDLGTBDWT::doneText(const QString& file, int written) const
{
    return QStringLiteral("Die Liste der %1 Zeichnungen aus %2 ist für die Topobase in\r\n%3\r\ngeschrieben.")
        .arg(written)
        .arg(m_folder, file);
}

int CreateTBDWT(QWidget* owner, const QString& gfkDirectory, const QString& targetFolder)
{
    // The dialog lives on the stack, which works because it is modal and SHOW returns after it has
    // ended. It must not be given WA_DeleteOnClose as WDLGTBEXPORT is.
    WDLGTBDWT dialog(owner, gfkDirectory, targetFolder);
    dialog.CENTER();
    return dialog.SHOW();
}

} // namespace orbi::maker
