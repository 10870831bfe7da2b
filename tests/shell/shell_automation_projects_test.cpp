// The application object of this process served on a private bus and called with `gdbus call`:
// VISIBLE before the main window exists, and the project windows at "/Projects/<key>", reached
// through the main window's ACTIVEDOCUMENT, with only their requests reachable.
#include "shell_automation_fixture.h"

#include <QWidget>

using namespace orbi;
using orbi::shell::TSRZELVI;
using test::GdbusResult;

namespace {

// A project window as far as clients see one.
class FakeProjectWindow : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Z_PFAD READ Z_PFAD)
    Q_PROPERTY(QString P_NAME READ P_NAME)
public:
    using QWidget::QWidget;
    QString Z_PFAD() const { return QStringLiteral("C:\\PROJEKTE\\NORD\\ZEICHNUNGEN\\"); }
    QString P_NAME() const { return windowTitle(); }
    Q_INVOKABLE QString GetHandle() { return QStringLiteral("4711"); }
    Q_INVOKABLE void DESTROY() { ++destroyCalls; }
    int destroyCalls = 0;
};

class AutomationProjectsTest : public test::AutomationAppTest {
protected:
    void SetUp() override
    {
        AutomationAppTest::SetUp();
        if (!test::dbusDaemonAvailable())
            GTEST_SKIP() << "no dbus-daemon or gdbus: no bus to serve on";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (!m_bus.start(env))
            GTEST_SKIP() << "cannot start a session bus";
        shell::setAutomationConnection(m_bus.connection());
    }
    void TearDown() override
    {
        shell::resetAutomationConnection();
        AutomationAppTest::TearDown();
        m_bus.stop();
    }
    test::PrivateBus m_bus;
};

} // namespace

TEST_F(AutomationProjectsTest, ProjectWindowsAreServedUnderTheirKeys)
{
    TSRZELVI app({QStringLiteral("C:\\PLANUNG\\DBK\\OPNT14")});
    ASSERT_TRUE(m_bus.owned());
    // before the main window exists VISIBLE cannot become true
    EXPECT_TRUE(m_bus.set(QStringLiteral("VISIBLE"), QStringLiteral("true")).ok());
    EXPECT_EQ(m_bus.get(QStringLiteral("VISIBLE")).value(), QStringLiteral("false"));
    EXPECT_EQ(m_bus.get(QStringLiteral("APPLICATIONWINDOW")).value(), QString());
    const GdbusResult noWindow = m_bus.get(QStringLiteral("ACTIVEDOCUMENT"), QStringLiteral("/Application/Window"));
    EXPECT_FALSE(noWindow.ok());
    EXPECT_TRUE(noWindow.err.contains(QStringLiteral("ACTIVEDOCUMENT"))) << noWindow.err.toStdString();

    runStart(app, [&](TSRZELVI& a) {
        shell::MYSHELLWINDOW* shell = a.mainWindow();
        auto* window = new FakeProjectWindow(shell);
        window->setWindowTitle(QStringLiteral("Süd Ost"));
        shell->REGISTERPROJECT(window);
        shell->ANNOUNCEPROJECT(window, QStringLiteral("Süd Ost"));

        const QString path = QStringLiteral("/Projects/") + automation::objectPathElement(QStringLiteral("SUED_OST"));
        GdbusResult r = m_bus.get(QStringLiteral("ACTIVEDOCUMENT"), QStringLiteral("/Application/Window"));
        ASSERT_TRUE(r.ok()) << r.err.toStdString();
        EXPECT_EQ(r.value(), QStringLiteral("objectpath '") + path + QLatin1Char('\''));
        EXPECT_EQ(m_bus.get(QStringLiteral("z_pfad"), path).value(), QStringLiteral("C:\\PROJEKTE\\NORD\\ZEICHNUNGEN\\"));
        EXPECT_EQ(m_bus.invoke(QStringLiteral("GetHandle"), {}, path).value(), QStringLiteral("4711"));
        // the window's other members stay inside
        for (const char* internal : {"DESTROY", "P_NAME", "close"}) {
            r = m_bus.invoke(QString::fromLatin1(internal), {}, path);
            EXPECT_FALSE(r.ok()) << internal;
            EXPECT_TRUE(r.err.contains(QString::fromLatin1(internal))) << r.err.toStdString();
        }
        EXPECT_EQ(window->destroyCalls, 0);

        // unregistered, the window is gone from the bus
        shell->UNREGISTERPROJECT(window);
        r = m_bus.get(QStringLiteral("Z_PFAD"), path);
        EXPECT_FALSE(r.ok());
        delete window;
        EXPECT_EQ(m_bus.get(QStringLiteral("ACTIVEDOCUMENT"), QStringLiteral("/Application/Window")).value(), QString());
    });
    // QUIT gave the name up
    EXPECT_FALSE(m_bus.owned());
}

#include "shell_automation_projects_test.moc"
