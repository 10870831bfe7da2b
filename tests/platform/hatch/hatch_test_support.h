#pragma once
// What the hatch tests share: the log lines of the pattern reader, caught while a test runs.
#include "platform/hatch/patfile.h"

#include <QStringList>

namespace orbi::hatch::test {

class LogCapture {
public:
    LogCapture()
    {
        setLogSink([this](const QString& line) { lines.append(line); });
    }
    ~LogCapture() { setLogSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool contains(const QString& part) const
    {
        for (const QString& l : lines)
            if (l.contains(part))
                return true;
        return false;
    }

    QStringList lines;
};

// The demo installation's pattern file, read in place.
inline QString demoPatFile() { return QStringLiteral(ORBI_SOURCE_DIR "/resources/acad/support/ORBIPLAN.PAT"); }

} // namespace orbi::hatch::test
