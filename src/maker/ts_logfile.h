#pragma once
// The maker's log class: one line per call, stamped with date and time, appended to a text file.
//
// Line format: "dd.MM.yyyy hh:mm:ss" + one blank + text + CR LF, written in Windows-1252 as the
// Windows program wrote it, so log files from both worlds read alike. Each line reaches the
// operating system before WRITEDATETIME returns (nothing is held back in a buffer of ours), so
// the log survives a crash of the program.
#include "platform/base/service.h"

#include <QDateTime>
#include <QFile>
#include <QString>

#include <functional>

namespace orbi::maker {

class TS_LOGFILE {
public:
    // fileName: a virtual path ("C:\PLAN\DBK\HOST.LOG"); a name without a folder lies in the
    // current virtual directory. append: true keeps the lines of earlier runs and adds behind
    // them; false starts the file afresh.
    TS_LOGFILE(const QString& fileName, bool append);
    ~TS_LOGFILE();
    TS_LOGFILE(const TS_LOGFILE&) = delete;
    TS_LOGFILE& operator=(const TS_LOGFILE&) = delete;

    // Appends one stamped line. False when the file could not be written (see lastError()).
    bool WRITEDATETIME(const QString& text);
    void CLOSE();

    bool isOpen() const { return m_file.isOpen(); }
    // The virtual name as completed at opening, and its host path.
    QString fileName() const { return m_virtualName; }
    QString hostPath() const { return m_file.fileName(); }
    QString lastError() const { return m_error; }

    // The stamp put before a line; exposed so the format is written down once.
    static QString stamp(const QDateTime& when);
    // Tests fix the clock here; empty: the system's clock.
    static Service<std::function<QDateTime()>>& clock();

private:
    bool open();

    QString m_virtualName;
    bool m_append = true;
    bool m_closed = false;
    QFile m_file;
    QString m_error;
};

} // namespace orbi::maker
