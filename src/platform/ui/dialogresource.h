#pragma once
// Dialog resources as declarative tables: each layout class (<NAME>_VO) lists its controls with
// id, kind, name, caption, position and size in dialog units and style, and the builder turns the
// table into Qt widgets.
#include <QFont>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace orbi::ui {

enum class ControlKind {
    PushButton,
    Edit,        // single line; multi-line, password, read-only by style
    StaticText,  // a label ("FT" fixed texts)
    GroupBox,
    CheckBox,
    RadioButton,
    ComboBox,    // drop-down list; editable with style::ComboEditable
    ListBox,
    ListView,    // orbi::ui::ListView (columns, captions, auto size)
    TreeView,    // QTreeWidget
    TabControl,  // QTabWidget
    ProgressBar,
    Custom,      // a window class from the class registry (ControlDef::className), else a placeholder
};

// Control styles (bit flags).
namespace style {
inline constexpr unsigned MultiLine = 1u << 0;     // edit
inline constexpr unsigned Password = 1u << 1;      // edit
inline constexpr unsigned ReadOnly = 1u << 2;      // edit, combo (editable)
inline constexpr unsigned ComboEditable = 1u << 3; // combo: drop-down with an edit field
inline constexpr unsigned DefaultButton = 1u << 4; // push button
inline constexpr unsigned Disabled = 1u << 5;
inline constexpr unsigned Hidden = 1u << 6;
inline constexpr unsigned AlignRight = 1u << 7;    // static text, edit
inline constexpr unsigned AlignCenter = 1u << 8;   // static text, edit
inline constexpr unsigned Sorted = 1u << 9;        // list box, combo box
inline constexpr unsigned Uppercase = 1u << 10;    // edit
inline constexpr unsigned Number = 1u << 11;       // edit: digits only
inline constexpr unsigned NoWordWrap = 1u << 12;   // static text
inline constexpr unsigned Sunken = 1u << 13;       // static text with a sunken frame
inline constexpr unsigned MultiSelect = 1u << 14;  // list box, list view
inline constexpr unsigned TriState = 1u << 15;     // check box
inline constexpr unsigned NoTabStop = 1u << 16;
inline constexpr unsigned NoHeaderSort = 1u << 17; // list view: column headers that do not sort
inline constexpr unsigned Picture = 1u << 18;      // button showing a picture; the caption only names it
} // namespace style

struct ControlDef {
    int id = 0;
    ControlKind kind = ControlKind::StaticText;
    QString name;    // objectName; push buttons call the window's method of this name
    QString caption; // initial text ('&' marks a mnemonic, "&&" is one '&')
    int x = 0, y = 0, w = 0, h = 0; // dialog units
    unsigned style = 0;
    QString className; // ControlKind::Custom: the registered class to create
};

struct DialogResource {
    QString name;    // the resource name ("WDLGANIMATION_VO")
    QString caption; // window title
    int x = 0, y = 0, w = 0, h = 0; // dialog units; w x h is the client area
    QString fontFamily = QStringLiteral("MS Sans Serif");
    int fontPointSize = 8;
    std::vector<ControlDef> controls;
};

// Base units of a font as Windows measures them: the horizontal unit is the average width of
// "A".."Z" "a".."z" ((width / 26 + 1) / 2), the vertical unit the font's height. One horizontal
// dialog unit is baseX / 4 pixels, one vertical unit baseY / 8 pixels.
struct DialogUnits {
    int baseX = 6;
    int baseY = 13;

    static DialogUnits forFont(const QFont& font);
    int toPixelsX(int dlu) const;
    int toPixelsY(int dlu) const;
    QRect toPixels(int x, int y, int w, int h) const;
};

// Windows' MulDiv: a * b / c rounded half away from zero (0 when c is 0).
int mulDiv(int a, int b, int c);

// The Qt font that stands for a resource's font. Fonts of Windows that Linux lacks ("MS Sans
// Serif", "MS Shell Dlg") are looked for first and fall back to a sans-serif font of the same size.
// An application-wide override (setDialogFontOverride) replaces every resource font.
QFont dialogFont(const DialogResource& resource);
void setDialogFontOverride(std::optional<QFont> font);
std::optional<QFont> dialogFontOverride();

} // namespace orbi::ui
