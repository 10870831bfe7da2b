/*
 * Builds a progress dialog from a fixed control table and moves its two bars while a caller's loop
 * does the work. The caller sets the totals first, then passes its running count to the update
 * methods, which share one routine for both bars. Controls are looked up by name at each use, so
 * the names in the table and in the accessors must agree.
 */
#include "core_ui/wdlgupdateobjektdbs.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace orbi::core {

using namespace orbi::ui;

const DialogResource& WDLGUPDATEOBJEKTDBS_VO::resource()
{
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("wdlgUpdateObjektDBs_VO");
        d.caption = QStringLiteral("Ich aktualisiere die Objektprofile...");
        d.w = 235;
        d.h = 112;
        d.fontFamily = QStringLiteral("MS Shell Dlg");
        d.fontPointSize = 8;
        d.controls = {
            {100, ControlKind::StaticText, QStringLiteral("FTDATEI"), QStringLiteral("Bearbeite Profil:"), 12, 11, 203, 13},
            {101, ControlKind::ProgressBar, QStringLiteral("BARDATEI"), QString(), 12, 29, 203, 12},
            {102, ControlKind::StaticText, QStringLiteral("FTSATZ"), QStringLiteral("Bearbeite Objekt:"), 12, 56, 203, 30},
            {103, ControlKind::ProgressBar, QStringLiteral("BARSATZ"), QString(), 12, 91, 203, 13},
        };
        return d;
    }();
    return r;
}

WDLGUPDATEOBJEKTDBS_VO::WDLGUPDATEOBJEKTDBS_VO(QWidget* owner) : MYDIALOGWINDOW(owner, resource(), false)
{
    // A caption bar without close box or system menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

WDLGUPDATEOBJEKTDBS::WDLGUPDATEOBJEKTDBS(QWidget* owner) : WDLGUPDATEOBJEKTDBS_VO(owner)
{
    // The value equals the lower limit, so both bars start out empty.
    for (QProgressBar* bar : {barDatei(), barSatz()}) {
        if (bar) {
            bar->setRange(1, 100);
            bar->setValue(1);
        }
    }
}

QLabel* WDLGUPDATEOBJEKTDBS::ftDatei() const { return control<QLabel>(QStringLiteral("FTDATEI")); }
QLabel* WDLGUPDATEOBJEKTDBS::ftSatz() const { return control<QLabel>(QStringLiteral("FTSATZ")); }
QProgressBar* WDLGUPDATEOBJEKTDBS::barDatei() const { return control<QProgressBar>(QStringLiteral("BARDATEI")); }
QProgressBar* WDLGUPDATEOBJEKTDBS::barSatz() const { return control<QProgressBar>(QStringLiteral("BARSATZ")); }

void WDLGUPDATEOBJEKTDBS::setDATEI(const QString& text)
{
    // The text is kept even without a label. The label repaints when events next run, for instance
    // in the following bar update.
    m_datei = text;
    if (QLabel* l = ftDatei())
        l->setText(QStringLiteral("Ich bearbeite das Profil: ") + text);
}

void WDLGUPDATEOBJEKTDBS::setSATZ(const QString& text)
{
    m_satz = text;
    if (QLabel* l = ftSatz())
        l->setText(QStringLiteral("Ich bearbeite das Objekt: ") + text);
}

int WDLGUPDATEOBJEKTDBS::barPosition(std::uint32_t n, std::uint32_t total)
{
    if (total == 0)
        return -1;
    // The product needs 64 bits: 50,000,000 * 100 no longer fits into 32. With a total of 7, n = 3
    // gives 300 / 7 = 42 and n = 8 gives 114, cut to 100; 1 of 250 gives 0, raised to 1.
    const std::uint64_t pos = static_cast<std::uint64_t>(n) * 100u / total;
    // The bar runs from 1 to 100: the first steps of a long run show its start, a step past the
    // total its end.
    return static_cast<int>(std::clamp<std::uint64_t>(pos, 1, 100));
}

bool WDLGUPDATEOBJEKTDBS::updateBar(QProgressBar* bar, std::uint32_t n, std::uint32_t total)
{
    // Without this call the window would neither repaint nor react while the caller's loop holds
    // the thread.
    QCoreApplication::processEvents();
    const int pos = barPosition(n, total);
    // Real positions start at 1, so this test filters out just the -1 of a zero total.
    if (bar && pos > 0)
        bar->setValue(pos);
    return true;
}

bool WDLGUPDATEOBJEKTDBS::UPDATEBARDATEI(std::uint32_t n) { return updateBar(barDatei(), n, m_files); }

bool WDLGUPDATEOBJEKTDBS::UPDATEBARSATZ(std::uint32_t n) { return updateBar(barSatz(), n, m_records); }

// QDialog routes both Escape and a close request through reject(), so the empty body keeps the
// window open for both.
void WDLGUPDATEOBJEKTDBS::reject() {}

} // namespace orbi::core
