#pragma once
// The catalogue record: one record of a catalogue table (the standard table "OPNT" and one table
// per object profile) says how one planning object is drawn in AutoCAD. Every window, page and
// balance that reads or writes the catalogue names its fields through the constants here and
// writes values in the forms below:
//   - flags in text fields are "1" and "0"; a few edge-signature flags "T" and "F", or "T" and
//     one blank;
//   - AutoCAD colour indexes are three characters, right-aligned ("  7", " 12", "256");
//   - numbers the system writes itself are text ("1", "1.0", "2");
//   - blocks are bare block names (no folder, no ".DWG");
//   - black-and-white and colour twins are paired fields (suffix _SW, SW or none against _F or
//     F; the offset polylines and polyline widths number them 2 and 1).
// Text fields are stored padded to their width; a value compared with a literal is compared
// without its trailing blanks.
#include "platform/xbase/dbf.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace orbi::catalogue {

// ---- field names ----
namespace field {
// key and identity
inline const QString CODE_NR = QStringLiteral("CODE_NR");
inline const QString TYPUS = QStringLiteral("TYPUS");
inline const QString USERMOD = QStringLiteral("USERMOD");
inline const QString ALT_CODE = QStringLiteral("ALT_CODE");
inline const QString OBJ_ID = QStringLiteral("OBJ_ID");
// topology and representation
inline const QString FLAECHE = QStringLiteral("FLAECHE");
inline const QString MODE = QStringLiteral("MODE");
inline const QString MITSYMB = QStringLiteral("MITSYMB");
inline const QString INSEL_KENN = QStringLiteral("INSEL_KENN");
inline const QString DARST_N_SW = QStringLiteral("DARST_N_SW");
inline const QString DARST_N_F = QStringLiteral("DARST_N_F");
// layers: groups G (area boundaries), S (black and white), F (colour), N (neutral)
inline const QString L_G_NAM = QStringLiteral("L_G_NAM");
inline const QString L_S_NAM = QStringLiteral("L_S_NAM");
inline const QString L_F_NAM = QStringLiteral("L_F_NAM");
inline const QString L_N_NAM = QStringLiteral("L_N_NAM");
inline const QString L_G_FAR = QStringLiteral("L_G_FAR");
inline const QString L_S_FAR = QStringLiteral("L_S_FAR");
inline const QString L_F_FAR = QStringLiteral("L_F_FAR");
inline const QString L_N_FAR = QStringLiteral("L_N_FAR");
inline const QString L_G_LTP = QStringLiteral("L_G_LTP");
inline const QString L_S_LTP = QStringLiteral("L_S_LTP");
inline const QString L_F_LTP = QStringLiteral("L_F_LTP");
inline const QString L_N_LTP = QStringLiteral("L_N_LTP");
inline const QString L_G_LSTARK = QStringLiteral("L_G_LSTARK");
inline const QString L_S_LSTARK = QStringLiteral("L_S_LSTARK");
inline const QString L_F_LSTARK = QStringLiteral("L_F_LSTARK");
inline const QString L_N_LSTARK = QStringLiteral("L_N_LSTARK");
inline const QString L_G_PLOT = QStringLiteral("L_G_PLOT");
inline const QString L_S_PLOT = QStringLiteral("L_S_PLOT");
inline const QString L_F_PLOT = QStringLiteral("L_F_PLOT");
inline const QString L_N_PLOT = QStringLiteral("L_N_PLOT");
inline const QString LTSCALE = QStringLiteral("LTSCALE");
inline const QString LTSCALE_S = QStringLiteral("LTSCALE_S");
inline const QString LTSCALE_F = QStringLiteral("LTSCALE_F");
inline const QString LTSCALE_N = QStringLiteral("LTSCALE_N");
// symbol
inline const QString SYMB = QStringLiteral("SYMB");
inline const QString S_WIN = QStringLiteral("S_WIN");
inline const QString M_SCAL = QStringLiteral("M_SCAL");
inline const QString MITDLG = QStringLiteral("MITDLG");
inline const QString MITTBOX = QStringLiteral("MITTBOX");
inline const QString S_X_FACT = QStringLiteral("S_X_FACT");
inline const QString S_Y_FACT = QStringLiteral("S_Y_FACT");
// offset polyline and polyline widths (2 black and white, 1 colour)
inline const QString RS_VSZP2 = QStringLiteral("RS_VSZP2");
inline const QString RS_VSZP1 = QStringLiteral("RS_VSZP1");
inline const QString RS_PW_2 = QStringLiteral("RS_PW_2");
inline const QString RS_PW_1 = QStringLiteral("RS_PW_1");
// wide and narrow representation
inline const QString RS_BLK = QStringLiteral("RS_BLK");
inline const QString RS_BLK_F = QStringLiteral("RS_BLK_F");
inline const QString BS_LIN_SW = QStringLiteral("BS_LIN_SW");
inline const QString BS_LIN_F = QStringLiteral("BS_LIN_F");
// edge signature with polyline sections
inline const QString RSPOLYRI = QStringLiteral("RSPOLYRI");
inline const QString RSPOLYRI_F = QStringLiteral("RSPOLYRI_F");
inline const QString RS_VSZ = QStringLiteral("RS_VSZ");
inline const QString RS_VSZ_F = QStringLiteral("RS_VSZ_F");
inline const QString RS_EINH = QStringLiteral("RS_EINH");
inline const QString RS_EINH_F = QStringLiteral("RS_EINH_F");
inline const QString RSPOLYLT = QStringLiteral("RSPOLYLT");
inline const QString RSPOLYLT_F = QStringLiteral("RSPOLYLT_F");
// edge signature with blocks
inline const QString RS_MIN = QStringLiteral("RS_MIN");
inline const QString RS_MIN_F = QStringLiteral("RS_MIN_F");
inline const QString RS_ABST0 = QStringLiteral("RS_ABST0");
inline const QString RS_ABST0_F = QStringLiteral("RS_ABST0_F");
inline const QString RSNB1ECKE = QStringLiteral("RSNB1ECKE");
inline const QString RSNB1ECKEF = QStringLiteral("RSNB1ECKEF");
inline const QString RS_EBLK_SW = QStringLiteral("RS_EBLK_SW");
inline const QString RS_EBLK_F = QStringLiteral("RS_EBLK_F");
inline const QString RSECKDREH = QStringLiteral("RSECKDREH");
inline const QString RSECKDREHF = QStringLiteral("RSECKDREHF");
// hatch
inline const QString HPNAME = QStringLiteral("HPNAME");
inline const QString HPNAME_F = QStringLiteral("HPNAME_F");
inline const QString HPANG = QStringLiteral("HPANG");
inline const QString HPANG_F = QStringLiteral("HPANG_F");
inline const QString HPSCALE = QStringLiteral("HPSCALE");
inline const QString HPSCALE_F = QStringLiteral("HPSCALE_F");
inline const QString HPCOLOR = QStringLiteral("HPCOLOR");
inline const QString HPCOLOR_F = QStringLiteral("HPCOLOR_F");
// line representation
inline const QString RSFP1ABR = QStringLiteral("RSFP1ABR");
inline const QString RSFP1BREIT = QStringLiteral("RSFP1BREIT");
inline const QString RSFP1VSZ = QStringLiteral("RSFP1VSZ");
inline const QString RSFP3ABR = QStringLiteral("RSFP3ABR");
inline const QString RSFP3BREIT = QStringLiteral("RSFP3BREIT");
inline const QString RSFP3VSZ = QStringLiteral("RSFP3VSZ");
inline const QString SYMB2 = QStringLiteral("SYMB2");
// legend and balance values
inline const QString RECHT = QStringLiteral("RECHT");
inline const QString RECHT2 = QStringLiteral("RECHT2");
inline const QString LEGSATZUNG = QStringLiteral("LEGSATZUNG");
inline const QString LEGPUTSATZ = QStringLiteral("LEGPUTSATZ");
inline const QString LEGBLOCK = QStringLiteral("LEGBLOCK");
inline const QString LEGPUTBLK = QStringLiteral("LEGPUTBLK");
inline const QString BESCHR = QStringLiteral("BESCHR");
inline const QString WERT1 = QStringLiteral("WERT1");
inline const QString WERT2 = QStringLiteral("WERT2");
inline const QString WERT3 = QStringLiteral("WERT3");
// stencil
inline const QString SCHAB_SYMB = QStringLiteral("SCHAB_SYMB");
inline const QString SCHAB_FACT = QStringLiteral("SCHAB_FACT");
} // namespace field

// The layer groups in the order the layer page shows them, with their five fields.
struct LAYERGROUP {
    QChar letter; // G, S, F, N
    QString prefix; // the name a new record gets: "bg-", "bs-", "bf-", "bn-"
    QString name, colour, lineType, lineWeight, plot, lineTypeScale;
};
const QList<LAYERGROUP>& LAYERGROUPS();

// Black-and-white field and its colour twin.
const QList<QPair<QString, QString>>& TWINFIELDS();
// The colour twin of a black-and-white field, or the other way round; "" when it has none.
QString TWINOF(const QString& fieldName);

// ---- the table ----
// Widths: the code as wide as the balance tables keep it (20), the designation as wide as their
// designation (220); names of layers, line types and blocks 128 characters (AutoCAD 2000 takes
// longer ones, but the record then passes the 4000 bytes older xBase tools read); colours 3;
// texts the system writes as numbers 10.
xbase::Structure CATALOGUESTRUCTURE();
inline constexpr int kCodeWidth = 20;
inline constexpr int kDesignationWidth = 220;
inline constexpr int kNameWidth = 128;

// The fields a later release added to the catalogue. A profile table of an older release lacks
// them and stays a profile: the update at start gives it the standard's structure, and the absence
// of ALT_CODE is how it knows the older code numbering.
const QStringList& LATERFIELDS();

// How a table's fields stand against the catalogue's: the catalogue fields it lacks (those of
// LATERFIELDS aside), those it carries with another type or in another size, and the names it
// carries more than once. Names are compared trimmed and without regard to case; "N" and "F" are
// both numbers. Length and decimals of a text or number field are the room of its values: a
// table with every field keeps them through the update at start, which would cut the standard's
// codes and texts to them; no release had other sizes, so only the catalogue's are taken. The
// width of a logical, date or memo field only says how the type is stored (a memo pointer of four
// bytes reads as well as one of ten) and is not compared. Further fields of a table's own are
// allowed: the update keeps them.
struct LAYOUTMISMATCH {
    QString name;
    char have = 0;
    char want = 0;
};
struct LAYOUTSIZE {
    xbase::FieldDef have;
    xbase::FieldDef want;
};
struct LAYOUTCHECK {
    QStringList missing;               // in the catalogue's field order
    QList<LAYOUTMISMATCH> wrongTypes;  // in the catalogue's field order
    QList<LAYOUTSIZE> wrongSizes;      // in the catalogue's field order
    QStringList duplicates;            // in the table's field order, each once
    bool ok() const
    {
        return missing.isEmpty() && wrongTypes.isEmpty() && wrongSizes.isEmpty() && duplicates.isEmpty();
    }
};
// A field's type and size as a dBASE user writes it: C(20), N(3,0), L.
QString FIELDSIZETEXT(const xbase::FieldDef& field);
LAYOUTCHECK CHECKCATALOGUELAYOUT(const xbase::Structure& structure);

// ---- value conventions ----
QString FLAGTEXT(bool on); // "1" / "0"
bool FLAGON(const QVariant& value); // trimmed text "1"
QString TFTEXT(bool on); // "T" / "F"
bool TFON(const QVariant& value); // trimmed, upper-cased text "T"
QString TBLANKTEXT(bool on); // "T" / " "
// "  7" for 7; "" for an index outside 0..256.
QString COLOURTEXT(int index);
// The index of a colour text ("  7", "7", " 12"); -1 when it holds none in 0..256.
int COLOURINDEX(const QVariant& value);
// A block name as the block chooser gives it: no folder, upper case, without a final ".DWG".
QString BLOCKNAME(const QString& drawingFile);

// Edge-signature contour: the pair RS_ABST0 / RSNB1ECKE (and their colour twins).
enum class CONTOUR { Closed, WithCorner, WithoutCorner };
QPair<QString, int> CONTOURVALUES(CONTOUR contour); // ("T", 0), ("F", 1), ("F", 0)
CONTOUR READCONTOUR(const QVariant& abst0, const QVariant& corner);

// Hatch: pattern name, a comma and the style code "_I", "_O" or "_N" (older records "I", "O",
// "N"). Style letters are I (ignore), O (outer), N (normal).
QString HATCHTEXT(const QString& pattern, QChar style);
struct HATCH {
    QString pattern;
    QChar style; // 'I', 'O', 'N' or null when none is given
};
HATCH READHATCH(const QVariant& value);

// ---- the code key ----
enum class CODELEVEL { Group, Subgroup, Object };
// Characters 3 to 5 "000": group; else characters 4 and 5 "00": subgroup; else object. The code
// is taken without its trailing blanks.
CODELEVEL LEVELOF(const QString& code);
// The group number in characters 1 and 2 (0 when they are no number).
int GROUPOF(const QString& code);
// The form a code is sought in the order on UPPER(CODE_NR): trimmed, upper case (Windows-1252).
QString CODEKEY(const QString& code);

// ---- topology ----
enum TOPOLOGY { TopologyNone = 0, TopologyArea = 1, TopologyLine = 2, TopologyPoint = 3 };

// ---- the representation code MODE ----
// Area codes and the captions the area-representation page shows them under.
struct AREACODE {
    QString code; // "KO", "UM", ...
    QString caption;
};
const QList<AREACODE>& AREACODES();
bool ISAREACODE(const QString& code);
// The line representations in list order: "MARKI", "MARKI2", "MARKI3", "MARKI6", "MARKI9".
const QStringList& LINEMODES();
inline const QString kModeNew = QStringLiteral("MARKI");
inline const QString kModeArea = QStringLiteral("HA_FL");
inline const QString kModeLine = QStringLiteral("MARKI");
inline const QString kModePoint = QStringLiteral("PUNKT");
// The MODE a topology choice writes: "HA_FL", "MARKI", "PUNKT"; "MARKI" for anything else.
QString MODEFORTOPOLOGY(int topology);
// An area MODE: black-and-white code, "_", colour code.
QString AREAMODE(const QString& blackWhite, const QString& colour);

struct MODEREADING {
    QString blackWhite; // area code of characters 1-2, "" when they are none
    QString colour; // area code of characters 4-5, "" when they are none
    bool hatchBlackWhite = false; // "HA" or "HF"
    bool hatchColour = false;
    bool edgeSignatureBlackWhite = false; // "RS", or MODE begins with "MARKI6"
    bool edgeSignatureColour = false; // colour code "RS"
    int lineRepresentation = 0; // 1-5 in LINEMODES order, 0 when none begins with MODE
};
MODEREADING READMODE(const QString& mode);

// ---- a new record ----
// The values a new record gets besides its code, in field order; every other field starts as
// the table gives a new record (blank, 0, false).
const QList<QPair<QString, QVariant>>& NEWRECORDVALUES();

} // namespace orbi::catalogue
