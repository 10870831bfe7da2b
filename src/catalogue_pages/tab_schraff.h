#pragma once
// The hatch page, fifth tab of the catalogue window: the hatch of an area object, once for the
// black-and-white and once for the colour version: a pattern name with its hatch-style suffix
// (",_I" ignore, ",_O" outer, ",_N" normal), angle, scale and AutoCAD colour index.
//
// The page lists the pattern files (".PAT") of AutoCAD's support path and the patterns of the
// file chosen; a click on a pattern writes it into the version the group "Schraffurmusterdatei"
// serves and shows it in that version's preview, drawn at the version's angle and scale.
//
// Opening the window writes nothing: a stored name without a style shows "äußerer" (the style
// the drawing side takes for it), and the name is given its suffix only when the user clicks a
// style or a pattern.
#include "catalogue_pages/objverwpage.h"
#include "platform/hatch/patlist.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>

class QButtonGroup;
class QListWidget;

namespace orbi::hatch {
class HatchPreview;
}

namespace orbi::catalogue_pages {

class WINKELCOMBO;

class WDTAOBJVERWSCHRAFF_VO : public OBJVERWPAGE {
    Q_OBJECT
public:
    WDTAOBJVERWSCHRAFF_VO(QWidget* owner, int controlId = 0);
    static const orbi::ui::DialogResource& resource();

    // The version the pattern list serves: "1" black and white, "2" colour, "" none.
    QVariant RBGMUSTER() const;
    QVariant setRBGMUSTER(const QVariant& value);

    QListWidget* LSTFILES() const;
    QListWidget* LSTMUSTER() const;

protected:
    QButtonGroup* m_version = nullptr;
    QButtonGroup* m_styleSw = nullptr;
    QButtonGroup* m_styleF = nullptr;
};

class WDTAOBJVERWSCHRAFF : public WDTAOBJVERWSCHRAFF_VO {
    Q_OBJECT
public:
    explicit WDTAOBJVERWSCHRAFF(QWidget* owner, int controlId = 0);
    ~WDTAOBJVERWSCHRAFF() override;

    void NOTIFY(int code, const QString& description = QString()) override;
    void CHKCONTROLS() override;
    // A click on a style button, by the control's name.
    void BUTTONCLICK(const QString& control);
    // The pattern files of AutoCAD's support path, read afresh.
    Q_INVOKABLE void FILLFILELIST();
    Q_INVOKABLE void PBLISTE();
    // A file was chosen in the file list.
    void LISTBOXSELECT();
    // Fills the pattern list from a pattern file (full path).
    void READSCHRAFFMUSTER(const QString& path);
    // A pattern was clicked in the pattern list.
    void LISTBOXCLICK();
    Q_INVOKABLE void PBOPGEN();
    Q_INVOKABLE void PBCOLOR();
    Q_INVOKABLE void PBCOLOR_F();
    // Lets go of the previews; runs once.
    void DESTROY();

    // The pattern file chosen last (directory and file name).
    QString MUSTERDATEI() const { return m_musterdatei; }
    // A version's preview ("SW" or "F"), nullptr without previews.
    hatch::HatchPreview* previewOf(const QString& version) const;

    // The controls of each version's group that the rules switch off.
    static const QStringList& blackWhiteGroup();
    static const QStringList& colourGroup();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void embedPreviews();
    void showStyle(QButtonGroup* group, const QString& name, bool olderForms);
    void writeName(bool blackWhite, const QString& text);
    void chooseColour(bool blackWhite);
    void followAngleAndScale(bool blackWhite);
    // Each preview shows the record's own pattern (nothing when it has none or no listed file
    // holds it), and the pattern list marks the pattern of the version being edited.
    void showRecordPatterns();
    void markRecordPattern();
    // The listed pattern file that holds a pattern, "" when none does.
    QString fileOfPattern(const QString& pattern);
    // The patterns of a file, read again only when the file changed since it was last read.
    const QList<hatch::PatternListEntry>& patternsOf(const QString& file);

    struct ReadPatterns {
        QDateTime modified;
        QList<hatch::PatternListEntry> entries;
    };
    QString m_musterdatei;
    QHash<QString, ReadPatterns> m_patterns; // by pattern file
    QPointer<hatch::HatchPreview> m_previewSw;
    QPointer<hatch::HatchPreview> m_previewF;
};

} // namespace orbi::catalogue_pages
