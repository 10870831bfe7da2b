// tablewindow-bench: how long a large table dropped on the main window takes until its table view
// is shown, and what memory it takes.
//
//   tablewindow-bench [--records N] [--fields F] [--wide-records W] [--dir DIR] [--shot PNG]
//
// Writes two tables into a private installation (or DIR): N records of 3 fields, 200 bytes each
// (default 1,000,000: 200 MB), and F one-character fields in W records (default 2,000 x 20,000:
// 40 MB). For each it drops the file on the main window, switches the table window to its table
// view and paints it, then reads a cell of its last row. Prints the time until the view was
// painted and the peak resident memory above the program's own before the drop (targets: the long
// table 1 s and 100 MB, the wide one a few seconds). A view that shows wrong figures or a wrong
// cell ends the run with exit code 1. --shot saves a picture of the main window with the long
// table's view, scrolled half-way down.
#include "../common/installation.h"
#include "bigtables.h"
#include "procstatus.h"

#include "app/identity.h"
#include "core/serversource.h"
#include "platform/ui/recordmodel.h"
#include "shell/standardshellwindow.h"
#include "shell/stddatawindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace orbi;

namespace {

using test::resetPeak;
using test::statusKb;

// Drops the table, shows its table view and reads its last cell; false when something is wrong.
bool run(const char* what, const QString& hostPath, int records, int fields, const QString& shot = {})
{
    shell::STANDARDSHELLWINDOW shell;
    shell.resize(1024, 768);
    shell.show();
    QApplication::processEvents();
    resetPeak();
    const qint64 before = statusKb("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    shell.DROP({hostPath});
    if (shell.childList().size() != 1) {
        std::printf("%s: no table window\n", what);
        return false;
    }
    shell::STDDATAWINDOW* w = shell.childList().first();
    const double formMs = double(clock.nsecsElapsed()) / 1e6;
    w->VIEWTABLE();
    QApplication::processEvents();
    w->browser()->repaint();
    const double viewMs = double(clock.nsecsElapsed()) / 1e6;
    const qint64 peakKb = statusKb("VmHWM:") - before;
    ui::RecordTableModel* model = w->browserModel();
    bool ok = model && model->columnCount() == fields && model->rowCount() > 0;

    // The last record, from its row far down.
    clock.restart();
    model->fetchUntil(records - 1);
    const QString last = model->index(records - 1, 0).data().toString();
    const double lastMs = double(clock.nsecsElapsed()) / 1e6;
    const QString expected =
        QString::fromLatin1(test::bigTableValue(fields == 3 ? test::longTableFields()[0] : test::wideTableFields(1)[0],
                                                records, 0));
    ok = ok && model->rowCount() == records && last == expected.trimmed();
    if (!shot.isEmpty()) {
        QApplication::processEvents(); // the view takes in the rows found
        w->browser()->scrollTo(model->index(records / 2, 0), QAbstractItemView::PositionAtTop);
        QApplication::processEvents();
        shell.grab().save(shot);
    }
    std::printf("%-28s form %8.1f ms, table view painted %8.1f ms, peak %7.1f MB above before; "
                "all rows found and the last cell read %8.1f ms  %s\n",
                what, formMs, viewMs, double(peakKb) / 1024.0, lastMs, ok ? "ok" : "WRONG");
    shell.CLOSEALL();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    int records = 1000000, fields = 2000, wideRecords = 20000;
    QString dir, shot;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--records") && hasValue)
            records = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--fields") && hasValue)
            fields = std::clamp(std::atoi(argv[++i]), 1, 2040);
        else if (!std::strcmp(argv[i], "--wide-records") && hasValue)
            wideRecords = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--dir") && hasValue)
            dir = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--shot") && hasValue)
            shot = QString::fromLocal8Bit(argv[++i]);
        else {
            std::fprintf(stderr, "usage: tablewindow-bench [--records N] [--fields F] [--wide-records W] [--dir DIR] [--shot PNG]\n");
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    identity().install(app::programIdentity());
    QApplication app(argc, argv);
    const auto temp = bench::makeInstallation("tablewindow-bench", dir);
    if (!temp)
        return 1;
    const QString longTable = temp->path() + QStringLiteral("/LANG.DBF");
    const QString wideTable = temp->path() + QStringLiteral("/BREIT.DBF");
    if (!test::writeBigTable(longTable, test::longTableFields(), records)
        || !test::writeBigTable(wideTable, test::wideTableFields(fields), wideRecords)) {
        std::fprintf(stderr, "tablewindow-bench: the tables cannot be written\n");
        return 1;
    }
    std::printf("tables: %d x 3 fields (%.0f MB), %d x %d fields (%.0f MB)\n", records,
                double(QFile(longTable).size()) / 1e6, wideRecords, fields, double(QFile(wideTable).size()) / 1e6);
    bool ok = run("long table", longTable, records, 3, shot);
    ok = run("wide table", wideTable, wideRecords, fields) && ok;
    return ok ? 0 : 1;
}
