// Test main: one QApplication per test process, offscreen when no display is set, and a
// private HOME and configuration folder so that no test touches the user's own settings.
#include "app/identity.h"
#include "platform/ui/uiservice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A copy of this program that a test starts (child_test.h) makes its home inside the
    // parent's: a child that is killed leaves it there, and the parent's goes with everything in it.
    const QByteArray parentHome = qgetenv("ORBI_TEST_HOME");
    QTemporaryDir home(parentHome.isEmpty() ? QDir::tempPath() + "/orbi-test-home-XXXXXX"
                                            : QString::fromLocal8Bit(parentHome) + "/child-home-XXXXXX");
    if (home.isValid()) {
        const QByteArray h = home.path().toLocal8Bit();
        setenv("ORBI_TEST_HOME", h.constData(), 1);
        setenv("HOME", h.constData(), 1);
        setenv("XDG_CONFIG_HOME", (h + "/.config").constData(), 1);
        setenv("XDG_DATA_HOME", (h + "/.local/share").constData(), 1);
        setenv("XDG_CACHE_HOME", (h + "/.cache").constData(), 1);
        // else Qt makes one in the temporary folder that stays
        const QString runtime = home.filePath(QStringLiteral(".runtime"));
        if (QDir().mkpath(runtime) && QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            setenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    orbi::identity().install(orbi::app::programIdentity());
    QApplication app(argc, argv);
    QApplication::setOrganizationName(orbi::identity()->organisation);
    QApplication::setApplicationName("TessaronZelvi-test");
    orbi::ui::installDialogs();
    return RUN_ALL_TESTS();
}
