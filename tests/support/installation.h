#pragma once
// The private installation every test of the program's folders starts from: drive C: is a
// temporary folder holding PLANUNG\DBK (the program's folder) and its siblings, the registry
// hives are files in it, the program file is C:\PLANUNG\DBK\OPNT14 and the current directory its
// folder. Whatever the program keeps for the whole process (drive map, start-up globals, the
// maker's named values, the core's service slots, the table defaults, the error handler) is put
// back when the installation goes, so no test leaves anything behind for the next one that runs
// in the same process.
#include "platform/base/service.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace orbi::test {

class Installation {
public:
    // The installation's folders below PLANUNG besides DBK.
    static QStringList defaultFolders();

    explicit Installation(const QStringList& folders = defaultFolders());
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    bool isValid() const { return m_dir.isValid() && m_ready; }
    // Host path of the temporary drive C:, and of a file below it.
    QString root() const { return m_dir.path(); }
    QString host(const QString& rel) const { return m_dir.path() + QLatin1Char('/') + rel; }
    QString host(const char* rel) const { return host(QString::fromUtf8(rel)); }
    // Writes "Orbiplan.INI" of the work directory.
    bool writeIni(const QByteArray& content) const;

    // Replacements of service slots for the installation's lifetime (undone first when it goes).
    Overrides& overrides() { return m_overrides; }

private:
    QTemporaryDir m_dir;
    bool m_ready = false;
    Overrides m_restore;   // what the installation itself keeps
    Overrides m_overrides; // what a test replaces
};

// A test on a fresh installation: the fixture's own and the test's replacements go with it.
class InstallationTest : public ::testing::Test {
protected:
    explicit InstallationTest(const QStringList& folders = Installation::defaultFolders()) : m_installation(folders) {}
    void SetUp() override { ASSERT_TRUE(m_installation.isValid()); }

    QString host(const QString& rel) const { return m_installation.host(rel); }
    QString host(const char* rel) const { return m_installation.host(rel); }
    void writeIni(const QByteArray& content) { ASSERT_TRUE(m_installation.writeIni(content)); }
    Overrides& overrides() { return m_installation.overrides(); }

    Installation m_installation;
};

} // namespace orbi::test
