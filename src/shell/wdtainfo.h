#pragma once
// The about box and the information commands of the help menu: the about box with version,
// details line, the maker's contact block and an animation (`SHOWINFO`, menu command
// `BRENMO_INFO`), and the memory information with the internal build number (`SHOWMEMORY`).
// The menu commands are methods of the main window in the original; here they take the owner
// window, so the main window forwards its methods to them.
#include "core_ui/animation.h"
#include "core_ui/mydatawindow.h"

#include <QPointer>


namespace orbi::shell {

// Gives the about box's animation its place and size.
class SUBLOGO : public core::DATAWINDOW {
    Q_OBJECT
public:
    explicit SUBLOGO(QWidget* owner);
    static const orbi::ui::DialogResource& resource();
};

class WDTAINFO_VO : public core::MYDIALOGWINDOW {
    Q_OBJECT
public:
    explicit WDTAINFO_VO(QWidget* owner);
    static const orbi::ui::DialogResource& resource();
    SUBLOGO* subLogo() const { return m_subLogo; }

private:
    SUBLOGO* m_subLogo = nullptr;
};

class WDTAINFO : public WDTAINFO_VO {
    Q_OBJECT
public:
    explicit WDTAINFO(QWidget* owner);
    Q_INVOKABLE void PBOK();
    core::AnimationWidget* animation() const { return m_animation; }

    // "DB: 15.18.05 CAD: " + the date of the AutoCAD-side application file "TESSARON.VLX" in the
    // PRG directory; the blank date text without it.
    static QString detailText();

private:
    QPointer<core::AnimationWidget> m_animation;
};

// Creates the about box on the owner and shows it modally; the result of the dialog.
int SHOWINFO(QWidget* owner);
// Menu command "Über &Orbiplan Tessaron" (5084) of the main window.
void BRENMO_INFO(QWidget* mainWindow);

// "15." + the date of OPNT14.ARX in the PRG directory as eight digits (else "15.000"), then
// "." + the date of the program file (the running program's name, "opnt14", in the work
// directory; else ".000"); a file counts only when the listing finds exactly one.
QString INTERNALBUILD();
// The text of the memory-information box.
QString MEMORYINFOTEXT();
// One figure of that box: "7457 Bytes (7,3 KB)".
QString MEMORYFIGURE(qint64 bytes);
// Menu command "Speicher&informationen" (5090) of the main window: the information box
// "Speicherinformationen", then unused heap memory is given back to the system.
void SHOWMEMORY(QWidget* mainWindow);

// The program's German date text with a four-digit year ("dd.mm.yyyy"); a null date gives the
// blank date text "  .  .    ".
QString DATETEXT(const QDate& date);

} // namespace orbi::shell
