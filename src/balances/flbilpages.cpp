/*
 * Shows one balance table (areas, lengths or quantities) as a list page of the balance window and
 * hands the same rows to the clipboard, to an Excel sheet and to a report preview. One page class
 * serves the three kinds: a table of texts and a divisor, chosen by the kind, steers captions,
 * columns and titles, and the length and quantity pages add the closing of their own table. The
 * list is filled once in the constructor, while the copy and the Excel export read the table
 * afresh, group neighbouring rows of equal code into runs with a sum, and name values the sums
 * cannot hold. A click on a line looks up its code in the table, remembers the object id and may
 * send it to AutoCAD. List, outputs and clicks share the table's one record pointer, so the
 * outputs put it back to the top when they have read the rows.
 */
#include "balances/flbilpages.h"

#include "balances/balancerecords.h"
#include "balances/reportlayouts.h"
#include "balances/wdtaflbil.h"

#include "autocad/fundde_ole.h"
#include "core/errorsystem.h"
#include "maker/myserver.h"
#include "platform/automation/objecttable.h"
#include "platform/report/report.h"
#include "platform/ui/listview.h"
#include "platform/ui/uiservice.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>

#include <cmath>
#include <limits>

namespace orbi::balances {

using namespace orbi::ui;

namespace {

const QString kCRLF = QStringLiteral("\r\n");
const QChar kTab = QLatin1Char('\t');

// What tells the three kinds apart.
struct KindTexts {
    QString col3, col4;       // list captions of the measure and its quotient (col4 empty: none)
    int divisor;              // of the quotient (a power of ten); 0: none
    QString title;            // "Flächenbilanz": box, sheet, preview
    QString clipTitle;        // first line of the clipboard text
    QString detailTitle;      // clipboard
    QStringList detailHeading;
    QString cumulatedTitle;
    QStringList cumulatedHeading;
    // Read by the clipboard text alone; the Excel export writes the sums of a run for the
    // quantities as well.
    bool cumulatedSums;       // the cumulated lines carry the sums
    QString boxLine;          // first line of the copy confirmation
    int sheet;                // Excel worksheet position
    QString sheetTitle;       // row 1 prefix
    QString sheetDetailTitle;
    QStringList sheetHeading;
    QString sheetCumulatedTitle;
    QStringList sheetCumulatedHeading;
    int lastAutoFit;          // auto-fitted columns 2 to this
    QString layout;           // report layout in the work directory
    QString measure;          // what FLAECHE holds, for a message: "Fläche"
};

// The texts are built at the first call for any kind and live until the program ends, so callers
// may hold the reference. A kind outside the three named ones gets the area texts.
const KindTexts& textsOf(BalanceKind kind)
{
    // The values are matched to the members of KindTexts by position. A member added or moved
    // there needs the same change in all three blocks, and two neighbouring strings that swap
    // places still compile.
    static const KindTexts area{
        QStringLiteral("Fläche (m²)"),
        QStringLiteral("Fläche (ha)"),
        10000,
        QStringLiteral("Flächenbilanz"),
        QStringLiteral("Orbiplan Tessaron Zelvi-Flächenbilanz"),
        QStringLiteral("Einzelnachweis der Flächen (aufgelistet nach Schlüsselnummer)"),
        {QStringLiteral("SCHLÜSSEL"), QStringLiteral("BEZEICHNUNG"), QStringLiteral("GROESSE m²"), QStringLiteral("GROESSE ha"),
         QStringLiteral("NUMMER"), QStringLiteral("WERT1"), QStringLiteral("WERT2"), QStringLiteral("WERT3")},
        QStringLiteral("Kumulierter Nachweis der Flächen (aufgelistet nach Schlüsselnummer)"),
        {QStringLiteral("SCHLÜSSEL"), QStringLiteral("BEZEICHNUNG"), QStringLiteral("GROESSE m²"), QStringLiteral("GROESSE ha")},
        true,
        QStringLiteral("Das Ergebnis für die Flächenbilanz wurde"),
        1,
        QStringLiteral("Flächenbilanz für "),
        QStringLiteral("Einzelnachweis der Flächen (aufgelistet nach Schlüsselnummer)"),
        {QStringLiteral("Schlüssel"), QStringLiteral("Bezeichnung"), QStringLiteral("Größe m²"), QStringLiteral("Größe ha"),
         QStringLiteral("ID"), QStringLiteral("NUMMER"), QStringLiteral("WERT1"), QStringLiteral("WERT2"), QStringLiteral("WERT3")},
        QStringLiteral("Kumulierter Nachweis der Flächen (aufgelistet nach Schlüsselnummer)"),
        {QStringLiteral("Schlüssel"), QStringLiteral("Bezeichnung"), QStringLiteral("Größe m²"), QStringLiteral("Größe ha")},
        5,
        QStringLiteral("flbil.rpt"),
        QStringLiteral("Fläche"),
    };
    static const KindTexts length{
        QStringLiteral("Länge (m)"),
        QStringLiteral("Länge (km)"),
        1000,
        QStringLiteral("Längenbilanz"),
        QStringLiteral("Orbiplan Tessaron Zelvi-Längenbilanz"),
        QStringLiteral("Einzelnachweis der Längen (aufgelistet nach Schlüsselnummer)"),
        {QStringLiteral("SCHLÜSSEL"), QStringLiteral("BEZEICHNUNG"), QStringLiteral("LÄNGE m"), QStringLiteral("LÄNGE km"),
         QStringLiteral("NUMMER"), QStringLiteral("WERT1"), QStringLiteral("WERT2"), QStringLiteral("WERT3")},
        QStringLiteral("Kumulierter Nachweis der Längen (aufgelistet nach Schlüsselnummer)"),
        {QStringLiteral("SCHLÜSSEL"), QStringLiteral("BEZEICHNUNG"), QStringLiteral("LÄNGE m"), QStringLiteral("LÄNGE km")},
        true,
        QStringLiteral("Das Ergebnis für die Längenbilanz wurde"),
        2,
        QStringLiteral("Längenbilanz für "),
        QStringLiteral("Einzelnachweis der Längen (aufgelistet nach Schlüsselnummer)"),
        {QStringLiteral("Schlüssel"), QStringLiteral("Bezeichnung"), QStringLiteral("Länge m"), QStringLiteral("Länge km"),
         QStringLiteral("ID"), QStringLiteral("NUMMER"), QStringLiteral("WERT1"), QStringLiteral("WERT2"), QStringLiteral("WERT3")},
        QStringLiteral("Kumulierter Nachweis der Längen (aufgelistet nach Schlüsselnummer)"),
        {QStringLiteral("Schlüssel"), QStringLiteral("Bezeichnung"), QStringLiteral("Länge m"), QStringLiteral("Länge km")},
        5,
        QStringLiteral("Linbil.rpt"),
        QStringLiteral("Länge"),
    };
    // The empty quotient caption and the divisor 0 belong together: the caption decides whether
    // the list gets a quotient column, the divisor decides whether BalanceLines skips that column.
    // If just one of them changes, the cells after the measure stand under the wrong captions.
    static const KindTexts quantity{
        QStringLiteral("Anzahl"),
        QString(),
        0,
        QStringLiteral("Mengenbilanz"),
        QStringLiteral("Orbiplan Tessaron Zelvi-Mengenbilanz"),
        QStringLiteral("Einzelnachweis der Mengen (aufgelistet nach Schlüsselnummer)"),
        {QStringLiteral("SCHLÜSSEL"), QStringLiteral("BEZEICHNUNG"), QStringLiteral("ANZAHL"), QStringLiteral("NUMMER"),
         QStringLiteral("WERT1"), QStringLiteral("WERT2"), QStringLiteral("WERT3")},
        QStringLiteral("Kumulierter Nachweis der Mengen (aufgelistet nach Schlüsselnummer)"),
        {QStringLiteral("SCHLÜSSEL"), QStringLiteral("BEZEICHNUNG")},
        false,
        QStringLiteral("Das Ergebnis für die Mengenbilanz wurde"),
        3,
        QStringLiteral("Mengenbilanz für "),
        QStringLiteral("Einzelnachweis der Objekte (aufgelistet nach Schlüsselnummer)"),
        {QStringLiteral("Schlüssel"), QStringLiteral("Bezeichnung"), QStringLiteral("ID"), QStringLiteral("NUMMER"),
         QStringLiteral("WERT1"), QStringLiteral("WERT2"), QStringLiteral("WERT3")},
        QStringLiteral("Kumulierter Nachweis der Objekte (aufgelistet nach Schlüsselnummer)"),
        {QStringLiteral("Schlüssel"), QStringLiteral("Bezeichnung"), QStringLiteral("Anzahl")},
        3,
        QStringLiteral("Mengbil.rpt"),
        QStringLiteral("Anzahl"),
    };
    switch (kind) {
    case BalanceKind::LINIEN:
        return length;
    case BalanceKind::MENGEN:
        return quantity;
    case BalanceKind::FLAECHEN:
        break;
    }
    // Reached by the break of the area case; outside the switch it also gives the function a
    // result for an unlisted value.
    return area;
}

QString fieldText(const maker::MYSERVER& t, const char* name)
{
    return t.FIELDGET(QLatin1String(name)).toString();
}

// amount / divisor without rounding, for Excel: the divisors are powers of ten, so the quotient
// is the same digits at a larger scale. NaN when the amount is out of range.
double quotientNumber(const Amount& amount, int divisor)
{
    // sheetNumber turns the NaN into the "***" text, so the cell of an amount beyond the range
    // holds no number.
    if (amount.outOfRange)
        return std::numeric_limits<double>::quiet_NaN();
    // Counts the zeros at the end of the divisor: 10000 gives 4, 1000 gives 3, and 0 or 1 gives 0.
    int places = 0;
    for (int d = divisor; d > 1 && d % 10 == 0; d /= 10)
        ++places;
    // Moves the decimal point instead of dividing: 12345 units at scale 2 (123.45) divided by
    // 10000 become 12345 units at scale 6, which is 0.012345. The scale may not pass
    // kMaxAmountScale; beyond it the plain division below is used.
    if (divisor > 0 && amount.scale >= 0 && amount.scale + places <= kMaxAmountScale) {
        // Rebuilds the power of ten from the counted zeros to prove that the divisor is one. A
        // divisor of 2500 has two zeros, gives 100 here and so falls through to the division.
        int check = 1;
        for (int i = 0; i < places; ++i)
            check *= 10;
        if (check == divisor)
            return Amount{amount.units, amount.scale + places}.toDouble();
    }
    // A divisor of 0 means the kind has no quotient; the amount itself is returned rather than
    // divided by zero.
    return divisor ? amount.toDouble() / divisor : amount.toDouble();
}

// A number for a cell: one that is no finite double (beyond the range of the sums) goes as the
// text "***", as the list and the clipboard show it, never as a number Excel would sum.
QVariant sheetNumber(double value)
{
    return std::isfinite(value) ? QVariant(value) : QVariant(QString::fromLatin1(kOutOfRangeText));
}

// The rows of a balance whose measure is no number or lies beyond the range of the sums, or from
// which their run's sum does, named for the planner (record number, code and object id); empty
// when there are none.
QString rangeReport(const BalanceRecords& rows, const std::vector<BalanceRun>& runs, const KindTexts& t)
{
    using Field = BalanceRecords::BalanceField;
    // Keeps the message box readable for a badly damaged table: ten rows are named, the others are
    // counted in "more" and reported as one closing line.
    constexpr int kNamed = 10;
    QStringList named;
    int more = 0;
    bool noNumber = false, tooLarge = false;
    const auto name = [&](int row, const QString& what) {
        if (named.size() == kNamed) {
            ++more;
            return;
        }
        QString code = rows.text(row, Field::Code).trimmed();
        named << QStringLiteral("Datensatz %1 (Schlüssel %2, Objekt-ID %3): %4")
                     .arg(rows.record(row))
                     .arg(code.isEmpty() ? QStringLiteral("leer") : code)
                     .arg(rows.text(row, Field::Id).trimmed())
                     .arg(what);
    };
    // Index of the run that holds the current row. It moves forward along with the rows, so the
    // runs must come from runsOf on these same rows.
    std::size_t run = 0;
    for (int i = 0; i < rows.size(); ++i) {
        // Steps on while the next run has already begun. With runs starting at rows 0, 3 and 5,
        // row 4 belongs to run 1, because run 2 starts after it.
        while (run + 1 < runs.size() && runs[run + 1].firstRow <= i)
            ++run;
        const Amount measure = rows.storedAmount(i, Field::Measure);
        if (measure.noNumber) {
            noNumber = true;
            // Quotes the stored text, since an entry that is no number has no amount to show.
            name(i, QStringLiteral("%1 \"%2\" ist keine Zahl").arg(t.measure, rows.storedText(i, Field::Measure)));
        } else if (measure.outOfRange) {
            tooLarge = true;
            name(i, t.measure);
        } else if (run < runs.size() && runs[run].beyondRangeFrom == i) {
            // Reported at the one row where the sum of the run leaves the range, not at the rows
            // after it. If that row is faulty itself, a branch above has named it and the sum gets
            // no line of its own.
            tooLarge = true;
            name(i, QStringLiteral("Summe des Schlüssels ab diesem Datensatz"));
        }
    }
    if (named.isEmpty())
        return {};
    // The two flags cover the unnamed rows too only where they were set before the naming, which
    // is why they are raised ahead of each call of name.
    const QString which = !noNumber ? QStringLiteral("Einige Werte sind zu groß für die Bilanz.")
                          : !tooLarge ? QStringLiteral("Einige Werte sind keine Zahlen.")
                                      : QStringLiteral("Einige Werte sind keine Zahlen oder zu groß für die Bilanz.");
    QString text = which + QStringLiteral(" Sie und die Summen, in die sie eingehen, stehen als \"***\" in der Ausgabe:");
    for (const QString& line : std::as_const(named))
        text += kCRLF + line;
    if (more > 0)
        text += kCRLF + QStringLiteral("und %1 weitere").arg(more);
    return text + kCRLF + QStringLiteral("Bitte prüfen Sie die Bilanztabelle.");
}

// The title of the Excel sheet: the area table's path without the "FL_" of its file name and
// without ".DBF"; directory and drawing name stay as they are.
QString sheetSubject(const QString& areaTable)
{
    // Without a backslash the position is -1: the directory becomes empty and the whole text is
    // taken as the name. "C:\Daten\FL_Plan1.DBF" becomes "C:\Daten\Plan1".
    const int slash = areaTable.lastIndexOf(QLatin1Char('\\'));
    QString directory = areaTable.left(slash + 1);
    QString name = areaTable.mid(slash + 1);
    if (name.startsWith(QStringLiteral("FL_"), Qt::CaseInsensitive))
        name.remove(0, 3);
    if (name.endsWith(QStringLiteral(".DBF"), Qt::CaseInsensitive))
        name.chop(4);
    return directory + name;
}

} // namespace

// ---- layout -------------------------------------------------------------------------------------------------

const DialogResource& WDTAFLBILTABLE_VO::resource()
{
    // Built once and kept for the life of the program, because the constructor below passes its
    // address to the base class.
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("wdtaFlBilTable_VO");
        d.w = 335;
        d.h = 225;
        d.controls = {
            {100, ControlKind::PushButton, QStringLiteral("PBDRUCKEN"), QStringLiteral("&Drucken..."), 275, 202, 53, 12},
            {101, ControlKind::PushButton, QStringLiteral("PBKOPIEREN"), QStringLiteral("&Kopieren..."), 184, 203, 53, 12},
            {102, ControlKind::PushButton, QStringLiteral("PBEXCEL"), QStringLiteral("&Excel...."), 94, 203, 53, 12},
            {103, ControlKind::PushButton, QStringLiteral("PBZEIGEN"), QStringLiteral("&Zeigen..."), 3, 203, 53, 12},
            {104, ControlKind::ListView, QStringLiteral("LVBILANZ"), QString(), 5, 8, 323, 187, style::NoHeaderSort},
        };
        return d;
    }();
    return r;
}

WDTAFLBILTABLE_VO::WDTAFLBILTABLE_VO(QWidget* owner) : core::MYDATAWINDOW(owner, &resource()) {}

// ---- the area page ------------------------------------------------------------------------------------------

WDTAFLBILTABLE::WDTAFLBILTABLE(WDTAFLBIL* owner, int controlId, maker::MYSERVER* table, BalanceKind kind)
    : WDTAFLBILTABLE_VO(owner), m_owner(owner), m_table(table ? table : owner->areaTable()), m_kind(kind)
{
    // A page created without a table falls back to the area table of the window in the initialiser
    // above. That one may be null as well, hence the tests of m_table in the methods.
    Q_UNUSED(controlId);
    setObjectName(kind == BalanceKind::FLAECHEN ? QStringLiteral("WDTAFLBILTABLE")
                  : kind == BalanceKind::LINIEN ? QStringLiteral("WDTALINEBILTABLE")
                                                : QStringLiteral("WDTAMENGBILTABLE"));
    m_picked.clear();
    ListView* list = LVBILANZ();
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setRootIsDecorated(false);
    list->setAllColumnsShowFocus(true);
    // Qt delivers the mouse presses of an item view to its viewport, not to the view, so a filter
    // on the list itself would miss them.
    list->viewport()->installEventFilter(this);
    BUILDLISTVIEWCOLUMNS();
    BUILDLISTVIEWITEMS();
    // The button is hidden on the page; PBEXCEL itself does not depend on it and can still be
    // called.
    if (QWidget* excel = control(QStringLiteral("PBEXCEL")))
        excel->hide();
    // No object is picked yet, so this leaves the show button disabled until a click finds a row.
    CHKPBZEIGEN();
}

WDTAFLBILTABLE::~WDTAFLBILTABLE() = default;

ListView* WDTAFLBILTABLE::LVBILANZ() const { return control<ListView>(QStringLiteral("LVBILANZ")); }

// Takes the decimals from the structure of the open table, since they are chosen when the table is
// created. The field name is compared without regard to case because the structure spells it
// "Flaeche". Without a table or such a field the result is 0.
int WDTAFLBILTABLE::measureDecimals() const
{
    if (!m_table)
        return 0;
    for (const auto& f : m_table->DBSTRUCT()) {
        if (f.name.compare(QLatin1String("FLAECHE"), Qt::CaseInsensitive) == 0)
            return MEASUREDECIMALS(f.dec);
    }
    return 0;
}

int WDTAFLBILTABLE::divisor() const { return textsOf(m_kind).divisor; }

// The order of the columns must match the column numbers in BalanceLines::text. The names CODE_NR
// and OBJEKT_ID are looked up again when a line is clicked, so they may not change here alone.
void WDTAFLBILTABLE::BUILDLISTVIEWCOLUMNS()
{
    const KindTexts& t = textsOf(m_kind);
    ListView* list = LVBILANZ();
    list->addColumn(QStringLiteral("CODE_NR"), QStringLiteral("Schlüssel"), 5);
    list->addColumn(QStringLiteral("BEZEICHNUNG"), QStringLiteral("Bezeichnung"), 30);
    list->addColumn(QStringLiteral("AREA_M"), t.col3, 10, Qt::AlignRight);
    if (!t.col4.isEmpty())
        list->addColumn(QStringLiteral("AREA_HA"), t.col4, 10, Qt::AlignRight);
    list->addColumn(QStringLiteral("OBJEKT_ID"), QStringLiteral("Objekt-ID"), 10, Qt::AlignRight);
    list->addColumn(QStringLiteral("LFD_NUM"), QStringLiteral("Lfd. Nummer"), 5, Qt::AlignRight);
    list->addColumn(QStringLiteral("WERT1"), QStringLiteral("Wert 1"), 5, Qt::AlignRight);
    list->addColumn(QStringLiteral("WERT2"), QStringLiteral("Wert 2"), 5, Qt::AlignRight);
    list->addColumn(QStringLiteral("WERT3"), QStringLiteral("Wert 3"), 5, Qt::AlignRight);
    list->addColumn(QStringLiteral("Dummy"), QString(), 1);
    list->saveCaptions();
}

namespace {

// The list lines of a balance page, made from the page's rows when the view shows them.
class BalanceLines final : public ListRows {
public:
    using Field = BalanceRecords::BalanceField;

    // The decimals are those of the table's measure field and apply to the measure column; the
    // quotient is formatted from the divisor instead.
    BalanceLines(std::shared_ptr<const BalanceRecords> rows, int divisor, int decimals)
        : m_rows(std::move(rows)), m_divisor(divisor), m_decimals(decimals)
    {
    }

    int rowCount() const override { return m_rows->size(); }

    // For the quantities the column number is raised by one from the third on, as they have no
    // quotient: list column 3 is handled as 4 and shows the object id, list column 7 as 8 and
    // shows the third value.
    QString text(int row, int column) const override
    {
        // The columns: code, designation, measure, its quotient (where the kind has one), id,
        // number, three values, and the empty last one.
        if (m_divisor <= 0 && column >= 3)
            ++column;
        switch (column) {
        case 0:
            return m_rows->text(row, Field::Code);
        case 1:
            return m_rows->text(row, Field::Name);
        case 2:
            return AMOUNTTEXT(m_rows->storedAmount(row, Field::Measure), m_decimals);
        case 3:
            return QUOTIENTTEXT(m_rows->storedAmount(row, Field::Measure), m_divisor);
        case 4:
            return m_rows->text(row, Field::Id);
        // The field is computed as Number + column - 5, which counts on the number and the three
        // values standing next to each other in BalanceField: column 5 reads Number, column 8 the
        // third value.
        case 5:
        case 6:
        case 7:
        case 8:
            // Whole numbers, rounded half away from zero from their stored digits.
            return AMOUNTTEXT(m_rows->amount(row, Field::Number + column - 5, 0));
        default:
            return {};
        }
    }

private:
    // Shared, so that the rows stay alive as long as the list shows them, whoever else lets go of
    // them.
    std::shared_ptr<const BalanceRecords> m_rows;
    int m_divisor;
    int m_decimals;
};

} // namespace

// Leaves the list empty when there is no open table or its rows cannot be read.
void WDTAFLBILTABLE::BUILDLISTVIEWITEMS()
{
    if (!m_table || !m_table->USED())
        return;
    // The area page shows the rows the window read for its schema tree; the other pages read
    // theirs in one sweep. Texts are made as the lines are shown.
    std::shared_ptr<const BalanceRecords> rows;
    // Compares the table and not the kind, so a page that fell back to the area table in the
    // constructor shares the window's rows too.
    if (m_table == m_owner->areaTable()) {
        rows = m_owner->areaRecords();
    } else {
        auto own = std::make_shared<BalanceRecords>();
        if (own->readBalance(*m_table))
            rows = std::move(own);
    }
    if (rows)
        LVBILANZ()->addRows(std::make_shared<BalanceLines>(std::move(rows), divisor(), measureDecimals()));
}

void WDTAFLBILTABLE::AUTOSIZE() { LVBILANZ()->autoSize(); }

// Needs a picked object and quick zoom switched off. With quick zoom on, a click in the list
// already sends the pick while the window is on top, and the button has nothing to add.
void WDTAFLBILTABLE::CHKPBZEIGEN()
{
    if (QWidget* show = control(QStringLiteral("PBZEIGEN")))
        show->setEnabled(!m_picked.isEmpty() && !m_owner->QUICKZOOM());
}

// Looks at the press before the list handles it and passes it on to the base class, so the
// selection of the line still works as usual.
bool WDTAFLBILTABLE::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && watched == LVBILANZ()->viewport()) {
        auto* press = static_cast<QMouseEvent*>(event);
        ListView* list = LVBILANZ();
        QTreeWidgetItem* item = list->itemAt(press->position().toPoint());
        // A press below the last line has no item and is passed on as row -1, which changes no
        // pick.
        LISTVIEWMOUSEBUTTONDOWN(item ? list->indexOfTopLevelItem(item) : -1);
    }
    return WDTAFLBILTABLE_VO::eventFilter(watched, event);
}

// Expects the code in upper case, since the table's code order is built on UPPER(CODE_NR). On
// success the table stands on a row with that code; on failure the record pointer has moved and
// the caller has to put it back. The table must be set and open.
bool WDTAFLBILTABLE::seekCode(const QString& upperCode)
{
    if (m_table->INDEXORD() > 0)
        return m_table->SEEK(upperCode);
    // A table read in record order has no order to seek in: the first row of the code is looked
    // for from the top.
    for (m_table->GOTOP(); !m_table->EOF_(); m_table->SKIP(1)) {
        // Compares the full field text, blanks included, so the code has to be passed as the list
        // shows it and not trimmed.
        if (fieldText(*m_table, "CODE_NR").toUpper() == upperCode)
            return true;
    }
    return false;
}

// The seek checks that the code is still in the table and moves the record pointer to it. The
// object id comes from the clicked line, because several rows can share a code and the seek may
// land on another of them.
void WDTAFLBILTABLE::LISTVIEWMOUSEBUTTONDOWN(int row)
{
    ListView* list = LVBILANZ();
    if (m_table && m_table->USED() && row >= 0 && row < list->rowCount()) {
        // Remembered because a failed search moves the record pointer.
        const int recno = m_table->RECNO();
        const QStringList texts = list->rowTexts(row);
        const QString code = texts.value(list->columnIndex(QStringLiteral("CODE_NR")));
        if (seekCode(code.toUpper())) {
            QString id = texts.value(list->columnIndex(QStringLiteral("OBJEKT_ID")));
            // Cuts the blanks at the end alone; a leading blank would stay in the remembered id.
            while (id.endsWith(QLatin1Char(' ')))
                id.chop(1);
            m_picked = id;
            if (m_owner->ONTOP() && m_owner->QUICKZOOM())
                SENDOBJECTPICK(m_picked);
        } else {
            // The code is no longer found: the table goes back to its former record and the
            // earlier pick stays in force.
            m_table->GOTO(recno);
        }
    }
    CHKPBZEIGEN();
}

// Used by both the quick zoom and the show button. LISPSTRING has to deliver the complete string
// literal, since no quotes are added around the id here.
void SENDOBJECTPICK(const QString& id)
{
    // The id travels inside an AutoLISP string: quotes and backslashes in it cannot end the string.
    autocad::ACADCMD(QStringLiteral("(C:OBJZEIG ") + autocad::LISPSTRING(id) + QStringLiteral(") "));
    autocad::ACADSHOW();
}

void WDTAFLBILTABLE::PBZEIGEN() { SENDOBJECTPICK(m_picked.trimmed()); }

// Reads the table anew for each output, so changes made since the list was filled are included.
// Expects a table that is set; returns null when the rows cannot be read, and the callers must
// test for that.
std::shared_ptr<const BalanceRecords> WDTAFLBILTABLE::readRows()
{
    auto rows = std::make_shared<BalanceRecords>();
    m_table->GOTOP();
    if (!rows->readBalance(*m_table))
        return nullptr;
    return rows;
}

// Groups neighbouring rows only: codes A, A, B, A give three runs, not two. One run for each code
// therefore needs a table read in the order of its codes. The designation is that of the first row
// of the run.
std::vector<BalanceRun> WDTAFLBILTABLE::runsOf(const BalanceRecords& rows, int decimals)
{
    using Field = BalanceRecords::BalanceField;
    std::vector<BalanceRun> out;
    // The loop has no step of its own; the inner loop runs at least once and moves i to the start
    // of the next run.
    for (int i = 0; i < rows.size();) {
        const int first = i;
        BalanceRun run;
        run.code = rows.text(i, Field::Code).trimmed();
        run.designation = rows.text(i, Field::Name).trimmed();
        // Starts at zero with the decimals of the measure field.
        run.sum = Amount{0, decimals};
        run.firstRow = first;
        // A row of the run stores the code as the first does (the common case), or differs only
        // in blanks.
        do {
            run.sum += rows.storedAmount(i, Field::Measure);
            // Keeps the first row at which the sum left the range; rangeReport names that row. A
            // negative value means that the sum has stayed within it.
            if (run.sum.outOfRange && run.beyondRangeFrom < 0)
                run.beyondRangeFrom = i;
            ++i;
        } while (i < rows.size() &&
                 (rows.sameStored(i, first, Field::Code) || rows.text(i, Field::Code).trimmed() == run.code));
        out.push_back(run);
    }
    return out;
}

// An unreadable table and an empty one both give an empty list of runs.
std::vector<BalanceRun> WDTAFLBILTABLE::runs()
{
    const std::shared_ptr<const BalanceRecords> rows = readRows();
    return rows ? runsOf(*rows, measureDecimals()) : std::vector<BalanceRun>{};
}

// Builds tab-separated text with a tab after each value, the last one included. When the rows
// cannot be read, the result ends after the first heading and faults is left untouched. A null
// pointer for faults skips the check of the values.
QString WDTAFLBILTABLE::clipboardText(QString* faults)
{
    const KindTexts& t = textsOf(m_kind);
    const int decimals = measureDecimals();
    const int div = divisor();
    QString text;
    text += t.clipTitle + kCRLF + kCRLF;
    text += t.detailTitle + kCRLF;
    for (const QString& h : t.detailHeading)
        text += h + kTab;
    text += kCRLF;
    using Field = BalanceRecords::BalanceField;
    const std::shared_ptr<const BalanceRecords> rows = readRows();
    if (!rows)
        return text;
    for (int i = 0; i < rows->size(); ++i) {
        const Amount measure = rows->storedAmount(i, Field::Measure);
        QStringList values{rows->text(i, Field::Code).trimmed(), rows->text(i, Field::Name).trimmed(), AMOUNTTEXT(measure, decimals)};
        // Left out for the quantities, whose detail heading has no quotient either; heading and
        // values must keep the same number of columns.
        if (div > 0)
            values << QUOTIENTTEXT(measure, div);
        for (int n = Field::Number; n <= Field::Value3; ++n)
            values << AMOUNTTEXT(rows->amount(i, n, 0));
        for (const QString& v : values)
            text += v + kTab;
        text += kCRLF;
    }
    text += kCRLF + kCRLF + kCRLF + t.cumulatedTitle + kCRLF;
    for (const QString& h : t.cumulatedHeading)
        text += h + kTab;
    text += kCRLF;
    const std::vector<BalanceRun> all = runsOf(*rows, decimals);
    for (const BalanceRun& run : all) {
        text += run.code + kTab + run.designation + kTab;
        // The cumulated heading of the quantities has just code and designation, so their lines
        // carry no sum.
        if (t.cumulatedSums)
            text += AMOUNTTEXT(run.sum, decimals) + kTab + QUOTIENTTEXT(run.sum, div);
        text += kCRLF;
    }
    // Gets the same rows and runs that were written above, so the report matches the "***" entries
    // in the text.
    if (faults)
        *faults = rangeReport(*rows, all, t);
    m_table->GOTOP();
    return text;
}

// Without an open table the clipboard keeps its content. With confirm set, the faults are added
// below the confirmation, so the planner sees one box and not two.
void WDTAFLBILTABLE::PBKOPIEREN(bool confirm)
{
    if (!m_table || !m_table->USED())
        return;
    QString faults;
    const QString text = clipboardText(&faults);
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(text);
    const KindTexts& t = textsOf(m_kind);
    const QString done = t.boxLine + kCRLF + QStringLiteral("in die Windows-Zwischenablage kopiert!");
    // Values the sums cannot hold are named even when no confirmation is asked for.
    if (!faults.isEmpty())
        warningBox(this, t.title, confirm ? done + kCRLF + kCRLF + faults : faults);
    else if (confirm)
        infoBox(this, t.title, done);
}

// Writes cell by cell into the sheets the window provides. An automation error ends the export
// where it occurs, and what has been written by then stays in the sheet.
void WDTAFLBILTABLE::PBEXCEL()
{
    if (!m_table || !m_table->USED())
        return;
    const KindTexts& t = textsOf(m_kind);
    m_table->GOTOP();
    const int decimals = measureDecimals();
    const int div = divisor();
    QString faults;
    try {
        automation::DispatchPtr sheets = m_owner->EXCELSHEETS();
        // Without sheets there is nothing to write to and the export ends without a message from
        // this page.
        if (!sheets)
            return;
        automation::DispatchPtr sheet = automation::toDispatch(sheets->call(QStringLiteral("Item"), t.sheet));
        // Thrown here and caught at the end of this method, so a missing sheet is reported in the
        // same way as an error from Excel itself.
        if (!sheet)
            throw automation::Error::client(0x8002000B, QStringLiteral("Das Arbeitsblatt %1 fehlt.").arg(t.sheet),
                                            QStringLiteral("Worksheets"));
        sheet->set(QStringLiteral("Name"), t.title);
        // The column widths are set further down through the Columns of EXCEL(), and in Excel's
        // object model the application's Columns are those of the active sheet. Without this call
        // the widths of another sheet would change. The area page relies on its sheet being active
        // already.
        if (m_kind != BalanceKind::FLAECHEN)
            sheet->call(QStringLiteral("Activate"));
        automation::DispatchPtr cells = sheet->object(QStringLiteral("Cells"));
        // Rows and columns count from 1, as Excel does. A cell that is not delivered is passed
        // over.
        auto put = [&cells](int row, int column, const QVariant& value) {
            automation::DispatchPtr cell = automation::toDispatch(cells->call(QStringLiteral("Item"), row, column));
            if (cell)
                cell->set(QStringLiteral("Value"), value);
        };
        // The title stands in row 1, the detail title in row 4, its heading in row 6 and the data
        // from row 7. With five data rows the cumulated title follows in row 15, its heading in
        // row 17 and the first run in row 18.
        int row = 1;
        put(row, 1, t.sheetTitle + sheetSubject(m_owner->DATEINAME()));
        row += 3;
        put(row, 1, t.sheetDetailTitle);
        row += 2;
        for (int c = 0; c < t.sheetHeading.size(); ++c)
            put(row, c + 1, t.sheetHeading.at(c));
        ++row;
        using Field = BalanceRecords::BalanceField;
        const std::shared_ptr<const BalanceRecords> rows = readRows();
        if (!rows)
            return;
        for (int i = 0; i < rows->size(); ++i) {
            // Excel gets the value as the table holds it, not rounded to the field's decimals.
            const Amount measure = rows->storedAmount(i, Field::Measure);
            // The number of values must equal that of sheetHeading: nine for areas and lengths,
            // seven for quantities, which leave out the measure and its quotient.
            QVariantList values{rows->text(i, Field::Code).trimmed(), rows->text(i, Field::Name).trimmed()};
            if (div > 0)
                values << sheetNumber(measure.toDouble()) << sheetNumber(quotientNumber(measure, div));
            // The leading apostrophe makes Excel keep the id as text; an id such as 1E5 would
            // otherwise be turned into a number.
            values << QStringLiteral("'") + rows->text(i, Field::Id);
            // Passed on as stored, whereas the list and the clipboard round these fields to whole
            // numbers.
            for (int n = Field::Number; n <= Field::Value3; ++n)
                values << sheetNumber(rows->number(i, n));
            for (int c = 0; c < values.size(); ++c)
                put(row, c + 1, values.at(c));
            ++row;
        }
        const std::vector<BalanceRun> all = runsOf(*rows, decimals);
        m_table->GOTOP();
        row += 3;
        put(row, 1, t.sheetCumulatedTitle);
        row += 2;
        for (int c = 0; c < t.sheetCumulatedHeading.size(); ++c)
            put(row, c + 1, t.sheetCumulatedHeading.at(c));
        ++row;
        for (const BalanceRun& run : all) {
            put(row, 1, run.code);
            put(row, 2, run.designation);
            // Written for the quantities too, whose third cumulated heading is "Anzahl".
            put(row, 3, sheetNumber(run.sum.toDouble()));
            if (div > 0)
                put(row, 4, sheetNumber(quotientNumber(run.sum, div)));
            ++row;
        }
        // Set before the columns are fitted, so an error in that last step does not lose the
        // warning about the values.
        faults = rangeReport(*rows, all, t);
        automation::DispatchPtr columns = m_owner->EXCEL()->object(QStringLiteral("Columns"));
        // Column 1 keeps its width because it also holds the long title lines, which AutoFit would
        // stretch it to.
        for (int c = 2; c <= t.lastAutoFit; ++c) {
            if (automation::DispatchPtr column = automation::toDispatch(columns->call(QStringLiteral("Item"), c)))
                column->call(QStringLiteral("AutoFit"));
        }
    } catch (const automation::Error& e) {
        WDTAFLBIL::EXCELERROR(e);
    }
    if (!faults.isEmpty())
        warningBox(this, t.title, faults);
}

// The preview reads the table by its path and not through the rows of this page. When the report
// is not valid, no preview opens.
void WDTAFLBILTABLE::PBDRUCKEN()
{
    if (!m_table || !m_table->USED())
        return;
    const KindTexts& t = textsOf(m_kind);
    // The layout of the work directory, else the built-in one; its alias "fl_bi" is pointed at
    // this page's table.
    const QString table = m_table->FULLPATH();
    report::Report r(this, t.layout, table, {{QStringLiteral("fl_bi"), table, QString(), QString(), QString(), QString()}},
                     BUILTINREPORTLAYOUT(t.layout));
    if (r.IsValid())
        r.PrintPreview(t.title, t.title + QStringLiteral(".prn"), QStringLiteral("Drucken"),
                       QStringLiteral("Drucke ") + t.title + QStringLiteral("..."));
}

// Closes nothing: the area table comes from the window, which uses it for its own rows as well.
void WDTAFLBILTABLE::DESTROY() {}

// ---- the length and quantity pages --------------------------------------------------------------------------

WDTALINEBILTABLE::WDTALINEBILTABLE(WDTAFLBIL* owner, int controlId, maker::MYSERVER* table)
    : WDTAFLBILTABLE(owner, controlId, table, BalanceKind::LINIEN)
{
}

// The class is named in the call because a destructor does not reach overrides of derived classes;
// this states which DESTROY runs. The table object must still exist at this point.
WDTALINEBILTABLE::~WDTALINEBILTABLE() { WDTALINEBILTABLE::DESTROY(); }

void WDTALINEBILTABLE::DESTROY()
{
    // The page closes the table but does not delete it. The test of USED() skips a table that is
    // already closed, so a DESTROY before the destructor does no harm.
    if (table() && table()->USED())
        table()->CLOSE();
}

WDTAMENGBILTABLE::WDTAMENGBILTABLE(WDTAFLBIL* owner, int controlId, maker::MYSERVER* table)
    : WDTAFLBILTABLE(owner, controlId, table, BalanceKind::MENGEN)
{
}

// Closes the quantity table when the page goes, before the base class is destroyed.
WDTAMENGBILTABLE::~WDTAMENGBILTABLE() { WDTAMENGBILTABLE::DESTROY(); }

void WDTAMENGBILTABLE::DESTROY()
{
    // Same rule as on the length page: close if open, leave the object to its owner.
    if (table() && table()->USED())
        table()->CLOSE();
}

} // namespace orbi::balances
