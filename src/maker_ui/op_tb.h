#pragma once
// The Topobase link (module OP_TB of the maker): the export dialog WDLGTBEXPORT, the
// display-model dialog WDLGTBDA and CreateTBDWT, which makes the drawing template's list.
//
// Topobase itself is a GIS of its own. What the link hands it is written to an exchange file,
// an XML document (UTF-8) that a Topobase import reads:
//
//   <TopobaseAustausch version="1" art="Export|Darstellungsmodell|Zeichnungsvorlage" erstellt="...">
//     <Quelle arbeitsverzeichnis="C:\...\DBK\" profil="Standard" tabelle="C:\...\DBK\OPNT0001.DBF"/>
//     <Objekt schluessel="01100" bezeichnung="..." topologie="Fläche|Linie|Punkt" symbol="...">
//       <Darstellung version="sw|farbig" code="HA" schraffur="ANSI31,_I" winkel="0" massstab="1.0"
//                    farbe="  7" block="..." neutral="1"/>
//       <Layer gruppe="G|S|F|N" name="..." farbe="  7" linientyp="..." linienstaerke="..."
//              plot="1" linientypfaktor="..."/>
//     </Objekt>                                   (one per area, line or point object)
//     <Zeichnung datei="BAUM.DWG" block="BAUM" groesse="1234"/>   (the drawing template's list)
//   </TopobaseAustausch>
//
// Values are the catalogue's as stored, without trailing blanks; a field a table lacks is left
// out. The Topobase password each dialog is given is never shown, written or kept beyond the
// dialog: the dialog only says that one was given.
#include "platform/base/service.h"
#include "platform/ui/dialogbase.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace orbi::maker {

class MYSERVER;

// The folder the display-model dialog writes its exchange file into when its caller names none
// (the program sets the active project's attribute-data directory); unset or empty: the folder
// of the catalogue table.
using TOPOBASEFOLDER = std::function<QString()>;
Service<TOPOBASEFOLDER>& topobaseFolder();

inline const QString kTbExportFile = QStringLiteral("TBEXPORT.XML");
inline const QString kTbDisplayModelFile = QStringLiteral("TBDARST.XML");
inline const QString kTbTemplateFile = QStringLiteral("TBDWT.XML");

// The exchange documents. Each returns an empty text on success, else the reason (German).
// objects: the catalogue's area, line and point objects with their layers and representations.
QString WRITETBOBJECTS(const QString& exchangeFile, const QString& kind, MYSERVER& catalogue,
                       const QString& workDirectory, const QString& profile, int* written = nullptr);
// drawings: every "*.DWG" of a folder, as the template takes them in as blocks.
QString WRITETBDRAWINGS(const QString& exchangeFile, const QString& folder, int* written = nullptr);

// The layout and behaviour the three dialogs share: what they were given, the exchange file
// (with "..." to choose another), "&Schreiben" and "&Abbrechen".
class WDLGTOPOBASE : public orbi::ui::DialogBase {
    Q_OBJECT
public:
    static const orbi::ui::DialogResource& resource();
    // The exchange file the dialog writes (virtual path).
    QString ZIELDATEI() const;
    void setZIELDATEI(const QString& file);
    // The lines of what the dialog was given, as shown.
    QStringList INFO() const;
    // After PBSCHREIBEN: what was written, and the reason when it failed.
    int written() const { return m_written; }
    const QString& failure() const { return m_failure; }

    // "...": another exchange file, chosen in the save dialog.
    Q_INVOKABLE void PBZIEL();
    // "&Schreiben": writes the exchange file, says so, and ends the dialog (1); a failure is
    // reported and the dialog stays.
    Q_INVOKABLE void PBSCHREIBEN();
    Q_INVOKABLE void PBABBRUCH();

protected:
    WDLGTOPOBASE(QWidget* owner, bool modal, const QString& caption, const QString& defaultFile);
    void setInfo(const QStringList& lines);
    // Writes the file; empty text or the reason.
    virtual QString write(const QString& file, int* written) = 0;
    // The confirmation once written.
    virtual QString doneText(const QString& file, int written) const = 0;

private:
    QString m_caption;
    int m_written = -1;
    QString m_failure;
};

// The export to Topobase of the project window: the current profile's objects of the work
// directory. Modeless; it deletes itself when it closes.
class WDLGTBEXPORT : public WDLGTOPOBASE {
    Q_OBJECT
public:
    WDLGTBEXPORT(QWidget* owner, const QString& password, const QString& workDirectory,
                 const QString& targetFolder);

    QString catalogueFile() const { return m_table; }

protected:
    QString write(const QString& file, int* written) override;
    QString doneText(const QString& file, int written) const override;

private:
    QString m_workDirectory;
    QString m_table;
    QString m_profile;
};

// The display models of the catalogue window: the objects of the catalogue table it shows.
// Modal.
class WDLGTBDA : public WDLGTOPOBASE {
    Q_OBJECT
public:
    WDLGTBDA(QWidget* owner, const QString& catalogueFile, const QString& password, const QString& targetFolder = {});

protected:
    QString write(const QString& file, int* written) override;
    QString doneText(const QString& file, int written) const override;

private:
    QString m_table;
};

// The drawing template's list of the "GFK" folder. Modal.
class WDLGTBDWT : public WDLGTOPOBASE {
    Q_OBJECT
public:
    WDLGTBDWT(QWidget* owner, const QString& gfkDirectory, const QString& targetFolder);

protected:
    QString write(const QString& file, int* written) override;
    QString doneText(const QString& file, int written) const override;

private:
    QString m_folder;
};

// CreateTBDWT(GFK folder): shows WDLGTBDWT; its result.
int CreateTBDWT(QWidget* owner, const QString& gfkDirectory, const QString& targetFolder);

} // namespace orbi::maker
