#pragma once
// The window of the simulated AutoCAD: its title is AutoCAD's caption, a list shows the open
// drawings (the active one in bold), and the journal runs live beside it, so a person can watch
// what the program tells AutoCAD. The menu sets the faults by hand.
#include "platform/acadsim/acadsim.h"

#include <QMainWindow>

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;

namespace orbi::acadsim {

class AcadSimWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit AcadSimWindow(std::shared_ptr<AcadSim> sim, QWidget* parent = nullptr);

    // Follow AutoCAD's Visible property (hide the window while AutoCAD is invisible); off by
    // default, so the window stays in sight and shows "unsichtbar" instead.
    void setFollowVisible(bool follow);

    QListWidget* documentList() const { return documents_; }
    QPlainTextEdit* journalView() const { return journal_; }

    // One line of the journal view; a text sent to AutoCAD stands in «», so its blanks show.
    static QString journalLine(const JournalEntry& entry);

private:
    void refresh();
    void append(const JournalEntry& entry);
    void rebuildJournal();

    std::shared_ptr<AcadSim> sim_;
    QListWidget* documents_ = nullptr;
    QPlainTextEdit* journal_ = nullptr;
    QLabel* status_ = nullptr;
    QCheckBox* showReads_ = nullptr;
    bool followVisible_ = false;
    int shownState_ = 1;
};

} // namespace orbi::acadsim
