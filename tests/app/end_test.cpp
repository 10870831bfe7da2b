// The program told to end by a signal while a box waits for an answer: the box closes as its
// Escape key closes it, and so does one the start shows afterwards, so the program can end.
#include "app/program.h"

#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

TEST(ProgramEnd, BoxesOpenOrOpenedAfterTheSignalCloseByThemselves)
{
    QDialog open;
    QObject* closer = nullptr;
    QTimer::singleShot(0, [&closer] { closer = orbi::app::ENDMODALWINDOWSFROMNOWON(); });
    EXPECT_EQ(open.exec(), QDialog::Rejected);
    QDialog later;
    EXPECT_EQ(later.exec(), QDialog::Rejected);
    delete closer;
}
