#pragma once
// The maker's log class: one line per call, stamped with date and time, appended to a text file.
//
// Line format: "dd.MM.yyyy hh:mm:ss" + one blank + text + CR LF, written in Windows-1252 as the
// Windows program wrote it, so log files from both worlds read alike. Each line reaches the
// operating system before WRITEDATETIME returns (nothing is held back in a buffer of ours), so
// the log survives a crash of the program.
//
// A call is always exactly one line: control characters of the text (line breaks included) are
// written as escapes ("\n", "\r", "\x1B"; a tab stays), so text from outside (an automation
// client's argument) can never forge a line of its own; a text longer than kMaxLineText
// characters is cut, and the cut says how long it was. A file that would grow past sizeLimit()
// is moved aside to "<name>.1" and started afresh; the older ones move on to "<name>.2" and so
// on up to "<name>.5" (kGenerations). Only what falls off the last one is lost, and the file
// started afresh then begins with a line that says so: a caller that floods the log cannot push
// earlier lines out unnoticed.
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
    // The text of a line as it is written: escaped and cut (see above).
    static QString lineText(const QString& text);
    static constexpr int kMaxLineText = 2000;
    // The size in bytes past which a log file is moved aside (default 8 MiB).
    static Service<qint64>& sizeLimit();
    static constexpr int kGenerations = 5; // files kept aside
    // Tests fix the clock here; empty: the system's clock.
    static Service<std::function<QDateTime()>>& clock();

private:
    bool open();
    void rollOver();

    QString m_virtualName;
    bool m_append = true;
    bool m_closed = false;
    QFile m_file;
    QString m_error;
};

} // namespace orbi::maker
