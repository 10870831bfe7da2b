// The modeless progress dialog with its animation.
#include "core_ui/animation.h"
#include "core_ui/wdlganimation.h"

#include <gtest/gtest.h>

#include <QLabel>

using orbi::core::WDLGANIMATION;

TEST(WdlgAnimation, DefaultsGiveTheCopyCaptionTextAndAnimation)
{
    // The owner's pointer differs from the wait pointer checked below, so the dialog must have set
    // that one itself.
    QWidget owner;
    owner.setCursor(Qt::PointingHandCursor);
    WDLGANIMATION dlg(&owner);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Kopieren..."));
    EXPECT_EQ(dlg.INFO(), QStringLiteral("Kopievorgang läuft"));
    ASSERT_NE(dlg.animation(), nullptr);
    EXPECT_TRUE(dlg.animation()->isOpen());
    EXPECT_EQ(dlg.animation()->animationName(), QStringLiteral("FILECOPY"));
    EXPECT_TRUE(dlg.animation()->isPlaying());
    EXPECT_FALSE(dlg.isVisible()) << "built, not shown";
    EXPECT_EQ(dlg.cursor().shape(), Qt::WaitCursor);
    // FTDUMMY is never seen: it only marks the rectangle that the animation has to fill, hence the
    // equal geometry below.
    auto* dummy = dlg.control(QStringLiteral("FTDUMMY"));
    ASSERT_NE(dummy, nullptr);
    EXPECT_TRUE(dummy->isHidden());
    EXPECT_EQ(dlg.animation()->geometry(), dummy->geometry());
}

TEST(WdlgAnimation, InfoBeforeShowIsWhatTheShownDialogSays)
{
    WDLGANIMATION dlg(nullptr, QStringLiteral("Projektinformationen exportieren"));
    // The text is set through the property system before SHOW, so it must be kept and still stand
    // in the label once the dialog is visible.
    dlg.setProperty("INFO", QStringLiteral("NORD"));
    EXPECT_EQ(dlg.SHOW(), 0) << "does not block";
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Projektinformationen exportieren"));
    EXPECT_EQ(dlg.control<QLabel>(QStringLiteral("FTANIMATION"))->text(), QStringLiteral("NORD"));
    dlg.ENDDIALOG();
}

TEST(WdlgAnimation, EndDialogTwiceEndsAndReleasesOnce)
{
    QWidget owner;
    owner.setCursor(Qt::PointingHandCursor);
    WDLGANIMATION dlg(&owner, QString(), QStringLiteral("x"));
    // Counts the finished signals; the second ENDDIALOG must not add one, so the count stays at 1.
    int finished = 0;
    QObject::connect(&dlg, &QDialog::finished, [&finished] { ++finished; });
    dlg.SHOW();
    dlg.ENDDIALOG();
    EXPECT_EQ(dlg.result(), 99);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.animationLoaded());
    // The animation object outlives the end of the dialog; just its clip is closed, so animation()
    // can still be asked here.
    EXPECT_FALSE(dlg.animation()->isOpen());
    EXPECT_EQ(dlg.cursor().shape(), Qt::PointingHandCursor) << "the owner's pointer comes back";
    dlg.ENDDIALOG();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(dlg.endCount(), 1);
}
