// The welcome window: action line, version and notice, logo and animation.
#include "shell_fixture.h"

#include "shell/installtexts.h"
#include "shell/wdtawelcome.h"

#include "core_ui/animation.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>

using namespace orbi;
using namespace orbi::shell;

namespace {

class WelcomeTest : public test::ShellTest {
protected:
    // The marker also keeps a missing label apart from one whose text is empty, which the action
    // line test sets as its last step.
    static QString label(const QWidget* w, const char* name)
    {
        auto* l = w->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<missing>");
    }
};

TEST_F(WelcomeTest, ShowsTheStartUpActionsInItsActionLine)
{
    QObject application;
    WDTAWELCOME welcome(&application, QStringLiteral("Orbiplan Tessaron Zelvi"), QStringLiteral("Zelvi 230801"));
    EXPECT_EQ(welcome.applicationOwner(), &application);
    EXPECT_EQ(welcome.title(), QStringLiteral("Orbiplan Tessaron Zelvi"));
    welcome.SHOW();
    EXPECT_TRUE(welcome.isVisible());
    for (const QString& text : {QStringLiteral("Loading..."), QStringLiteral("Ich prüfe Datenkonsistenz..."),
                                QStringLiteral("Ich lade AutoCAD Map 2000i"), QStringLiteral("Ich prüfe Umgebung..."),
                                QString()}) {
        // The text is set by property name, and no events are processed before the label is read,
        // so the label has to change within this call. The closing empty text checks that the line
        // can be cleared again.
        welcome.setProperty("TXTACTION", text);
        EXPECT_EQ(welcome.property("TXTACTION").toString(), text);
        EXPECT_EQ(label(&welcome, "TXT_ACTION"), text);
    }
}

TEST_F(WelcomeTest, IsAPlainPanelWithVersionAndANoticeOfTheCurrentYear)
{
    // The file's text ends with a line break, which must not turn up in the version label.
    touch("PLANUNG/SYS/VERSION.DAT", "Zelvi 230801\r\n");
    noticeClock().install([] { return QDate(2031, 1, 2); });
    QObject application;
    WDTAWELCOME welcome(&application, QStringLiteral("Orbiplan Tessaron Zelvi"), QStringLiteral("Zelvi 230801"));
    EXPECT_TRUE(welcome.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(label(&welcome, "FTVERSION"), QStringLiteral("Zelvi 230801"));
    welcome.SHOW();
    const QString notice = label(&welcome, "FT_COPYRIGHT");
    // The notice has three lines and the year closes the first one, so only that line is compared
    // with the clock's 2031.
    EXPECT_EQ(notice.split('\n').size(), 3);
    EXPECT_TRUE(notice.split('\n').first().endsWith(QStringLiteral("2031")));
    EXPECT_EQ(welcome.palette().color(QPalette::Window), QColor(Qt::white));
}

TEST_F(WelcomeTest, TheAnimationStandsInTheBitmapsPlaceAndGoesFirst)
{
    QObject application;
    // The window is on the heap because DESTROY() leads to its deletion; on the stack it would be
    // destroyed twice. The QPointer turns null once it is gone.
    QPointer<WDTAWELCOME> welcome = new WDTAWELCOME(&application, QString(), QString());
    core::AnimationWidget* anim = welcome->animation();
    ASSERT_NE(anim, nullptr);
    EXPECT_TRUE(anim->isOpen()) << "BRENMO.AVI is missing: the program's own animation stands in";
    EXPECT_EQ(anim->animationName(), QStringLiteral("WELCOME"));
    EXPECT_TRUE(welcome->WELCOMEBITMAP()->isHidden());
    EXPECT_EQ(anim->geometry(), welcome->WELCOMEBITMAP()->geometry());

    welcome->SHOW();
    // A second guarded pointer is needed because the plain one would dangle after DESTROY() and
    // could not show that the animation was deleted.
    QPointer<core::AnimationWidget> watch(anim);
    welcome->DESTROY();
    EXPECT_TRUE(watch.isNull()) << "the animation goes first";
    // DESTROY() deletes the animation at once but merely hides the window, whose own deletion is
    // still pending here.
    ASSERT_FALSE(welcome.isNull());
    EXPECT_FALSE(welcome->isVisible());
    // Without a running event loop the pending deletion would not happen, so the deferred delete
    // events are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(welcome.isNull());
}

TEST_F(WelcomeTest, TheLogoIsDrawnFromTsrBmpOrTheAreaStaysWhite)
{
    QObject application;
    WDTAWELCOME welcome(&application, QString(), QString());
    WSDTALOGO* logo = welcome.logoWindow();
    ASSERT_NE(logo, nullptr);
    // The first picture is taken before the bitmap exists, so the centre shows the bare
    // background.
    const QImage blank = logo->grab().toImage();
    EXPECT_EQ(blank.pixelColor(blank.width() / 2, blank.height() / 2), QColor(Qt::white));

    QImage red(8, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The bitmap is saved only now, and the same logo widget is grabbed again: an earlier paint
    // without the file must not keep it from appearing later.
    ASSERT_TRUE(red.save(host("PLANUNG/DBK/tsr.bmp"), "BMP"));
    const QImage painted = logo->grab().toImage();
    EXPECT_EQ(painted.pixelColor(painted.width() / 2, painted.height() / 2), QColor(Qt::red));
    // The bitmap is only 8 by 4 pixels, so red both in the centre and next to the lower right
    // corner means it fills the area instead of standing at its natural size.
    EXPECT_EQ(painted.pixelColor(painted.width() - 2, painted.height() - 2), QColor(Qt::red)) << "stretched";
}

} // namespace
