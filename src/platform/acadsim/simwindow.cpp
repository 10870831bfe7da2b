/*
 * Shows a running simulator in a main window: the drawings on the left, the journal on the right
 * and a status line below. Data comes one way, by signals of the simulator: each new journal entry
 * is formatted and appended, and each state change redraws the title, drawing list and status line
 * from freshly read values. The menu goes the other way and puts the simulator into states such as
 * busy or gone, so that a client's reaction can be tried by hand. The window itself remembers
 * little more than the last window state it applied and whether it follows the simulator's
 * visibility.
 */
#include "platform/acadsim/simwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

namespace orbi::acadsim {

namespace {

// The switch has no default, so a compiler can warn when a new kind lacks a label. Keep labels
// within 8 characters, the width journalLine pads to.
QString label(JournalEntry::Kind kind)
{
    switch (kind) {
    case JournalEntry::Kind::Command: return QStringLiteral("Befehl");
    case JournalEntry::Kind::DdeExecute: return QStringLiteral("DDE");
    case JournalEntry::Kind::DdeConnect: return QStringLiteral("DDE auf");
    case JournalEntry::Kind::DdeClose: return QStringLiteral("DDE zu");
    case JournalEntry::Kind::Lisp: return QStringLiteral("LISP");
    case JournalEntry::Kind::LispCall: return QStringLiteral("  ↳");
    case JournalEntry::Kind::Input: return QStringLiteral("Eingabe");
    case JournalEntry::Kind::Get: return QStringLiteral("Lesen");
    case JournalEntry::Kind::Set: return QStringLiteral("Setzen");
    case JournalEntry::Kind::Call: return QStringLiteral("Aufruf");
    case JournalEntry::Kind::Event: return QStringLiteral("Ereignis");
    }
    return {};
}

} // namespace

// Builds time, padded label, text, then result and error if there are any. "Befehl" has 6
// characters and gets 2 spaces of padding plus the separating one, so its text starts in the same
// column as after "Ereignis" with 8. The guillemets make leading and trailing blanks of a command
// visible.
QString AcadSimWindow::journalLine(const JournalEntry& e)
{
    QString text = e.text;
    if (e.kind == JournalEntry::Kind::Command || e.kind == JournalEntry::Kind::DdeExecute)
        text = QStringLiteral("«") + text + QStringLiteral("»");
    QString line = e.time.toString(QStringLiteral("hh:mm:ss.zzz")) + QStringLiteral("  ") +
                   label(e.kind).leftJustified(8) + QChar(' ') + text;
    if (!e.result.isEmpty())
        line += QStringLiteral("  → ") + e.result;
    if (!e.error.isEmpty())
        line += QStringLiteral("  ✗ ") + e.error;
    return line;
}

// All widgets must exist before the signals are connected and the first fill runs, because append
// reads showReads_ and refresh writes to documents_ and status_. The simulator pointer is used
// unchecked and must not be null.
AcadSimWindow::AcadSimWindow(std::shared_ptr<AcadSim> sim, QWidget* parent) : QMainWindow(parent), sim_(std::move(sim))
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* splitter = new QSplitter(Qt::Horizontal, central);

    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(new QLabel(QStringLiteral("Zeichnungen"), left));
    documents_ = new QListWidget(left);
    documents_->setObjectName(QStringLiteral("documents"));
    leftLayout->addWidget(documents_);

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("Protokoll"), right));
    header->addStretch();
    showReads_ = new QCheckBox(QStringLiteral("Eigenschaften lesen zeigen"), right);
    header->addWidget(showReads_);
    rightLayout->addLayout(header);
    journal_ = new QPlainTextEdit(right);
    journal_->setObjectName(QStringLiteral("journal"));
    journal_->setReadOnly(true);
    journal_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Bounds the view only: beyond 20000 lines the oldest disappear from the widget, while the
    // simulator's journal is not touched.
    journal_->setMaximumBlockCount(20000);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    journal_->setFont(mono);
    rightLayout->addWidget(journal_);

    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 3);
    layout->addWidget(splitter);
    setCentralWidget(central);

    status_ = new QLabel(this);
    statusBar()->addWidget(status_, 1);

    QMenu* menu = menuBar()->addMenu(QStringLiteral("&Simulator"));
    menu->addAction(QStringLiteral("Beschäftigt für &20 Sekunden"), this,
                    [this] { sim_->setBusyFor(std::chrono::seconds(20)); });
    menu->addAction(QStringLiteral("Beschäftigt für &70 Sekunden"), this,
                    [this] { sim_->setBusyFor(std::chrono::seconds(70)); });
    QAction* gone = menu->addAction(QStringLiteral("&Abgestürzt (antwortet nicht)"));
    gone->setCheckable(true);
    connect(gone, &QAction::toggled, this, [this](bool on) { sim_->setGone(on); });
    QAction* refuse = menu->addAction(QStringLiteral("Eigenschaften &schreibgeschützt"));
    refuse->setCheckable(true);
    connect(refuse, &QAction::toggled, this, [this](bool on) {
        if (on)
            sim_->refuseWrite(QStringLiteral("*"));
        else
            sim_->clearRefusals();
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Protokoll &leeren"), this, [this] { sim_->clearJournal(); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("&Beenden"), this, &QWidget::close);

    // Reads that were filtered out on arrival are not in the text widget, so a change of the box
    // needs a replay of the whole journal.
    connect(showReads_, &QCheckBox::toggled, this, &AcadSimWindow::rebuildJournal);
    connect(sim_.get(), &AcadSim::journalAppended, this, &AcadSimWindow::append);
    connect(sim_.get(), &AcadSim::stateChanged, this, &AcadSimWindow::refresh);
    // The window has to be shown before it can be raised and activated.
    connect(sim_.get(), &AcadSim::bringToFrontRequested, this, [this] {
        if (sim_->windowState() == 3)
            showMaximized();
        else
            show();
        raise();
        activateWindow();
    });

    resize(900, 520);
    // Picks up the entries and state that came about before the signals were connected.
    rebuildJournal();
    refresh();
}

// Refreshes at once, so the window takes on the simulator's visibility without waiting for the
// next state change. Switching it off leaves the window as it is.
void AcadSimWindow::setFollowVisible(bool follow)
{
    followVisible_ = follow;
    refresh();
}

void AcadSimWindow::rebuildJournal()
{
    journal_->clear();
    for (const JournalEntry& e : sim_->journal())
        append(e);
}

// Skips reads while the box is off. They remain in the simulator's journal, from which
// rebuildJournal can bring them back.
void AcadSimWindow::append(const JournalEntry& entry)
{
    if (entry.kind == JournalEntry::Kind::Get && !showReads_->isChecked())
        return;
    journal_->appendPlainText(journalLine(entry));
}

void AcadSimWindow::refresh()
{
    setWindowTitle(sim_->caption());
    documents_->clear();
    const QStringList names = sim_->documentNames();
    const QStringList full = sim_->documentFullNames();
    const QString active = sim_->activeDocumentName();
    for (int i = 0; i < names.size(); ++i) {
        // The two lists are matched by index. An unsaved drawing has an empty full name and
        // appears as "Zeichnung1.dwg  (nicht gespeichert)"; value() also gives an empty string if
        // the second list is shorter. The item adds itself to the list through its parent
        // argument.
        auto* item = new QListWidgetItem(full.value(i).isEmpty() ? names[i] + QStringLiteral("  (nicht gespeichert)") : full[i],
                                         documents_);
        if (names[i] == active) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        }
    }
    QStringList state;
    state << QStringLiteral("Release %1").arg(sim_->release())
          << QStringLiteral("ACADVER %1").arg(sim_->options().acadver)
          << (sim_->isVisible() ? QStringLiteral("sichtbar") : QStringLiteral("unsichtbar"))
          << QStringLiteral("Profil %1").arg(sim_->activeProfile());
    if (!sim_->catalogueServerTable().isEmpty())
        state << QStringLiteral("Katalog %1").arg(sim_->catalogueServerTable());
    // Only one of these words is shown, the most final first: a simulator that has quit is not
    // also reported as gone or busy.
    if (sim_->hasQuit())
        state << QStringLiteral("beendet");
    else if (sim_->isGone())
        state << QStringLiteral("abgestürzt");
    else if (sim_->isBusy())
        state << QStringLiteral("beschäftigt");
    if (!sim_->refusedWrites().isEmpty())
        state << QStringLiteral("verweigert: %1").arg(sim_->refusedWrites().join(QStringLiteral(", ")));
    status_->setText(state.join(QStringLiteral(" · ")));
    // Comes before the window state below, which is applied only to a visible window. If the
    // simulator turns visible and maximized together, the window is shown here and then maximized.
    if (followVisible_)
        setVisible(sim_->isVisible());
    // AutoCAD's WindowState moves the window when it changes, not while the person arranges it
    if (sim_->windowState() != shownState_) {
        shownState_ = sim_->windowState();
        // The show calls would also reveal a hidden window, hence this check.
        if (isVisible()) {
            if (shownState_ == 3)
                showMaximized();
            else if (shownState_ == 2)
                showMinimized();
            else
                showNormal();
        }
    }
}

} // namespace orbi::acadsim
