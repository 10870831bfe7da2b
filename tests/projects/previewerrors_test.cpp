// The drawing-preview control's errors reach the program's error handler.
#include "shell_app_fixture.h"

#include "projects/previewerrors.h"

#include "platform/acadsim/dwgfile.h"
#include "platform/preview/drawingpreview.h"
#include "platform/ui/testing/ScriptedResponder.h"

namespace orbi::test {
namespace {

// Gives the thumbnail control a readable drawing and then a text file, and checks status, message
// box and control flow. The error sink belongs to the control's class and not to one control, so
// the fixture has it preserved before the test installs another.
class PreviewErrorsTest : public ShellAppTest {
protected:
    void SetUp() override
    {
        ShellAppTest::SetUp();
        overrides().preserve(preview::AUTOCADDWGTHUMBNAIL::errorSink());
    }
};

TEST_F(PreviewErrorsTest, AFileThatIsNoDrawingShowsTheHandlersBoxAndEndsInTheControl)
{
    core::SAVESTANDARDERRORHANDLER();
    core::INSTALLOLEERROR();
    shell::INSTALLPREVIEWERRORSINK();
    ASSERT_TRUE(writeHostFile(host("PLAN/KEINE.DWG"), "keine Zeichnung"));
    ASSERT_TRUE(writeHostFile(host("PLAN/GUT.DWG"), acadsim::makeDrawing(QStringLiteral("GUT"))));

    ui::TestResponder ui;
    preview::AUTOCADDWGTHUMBNAIL control;
    control.setDwgFileName(QStringLiteral("C:\\PLAN\\GUT.DWG"));
    EXPECT_EQ(control.result().status, preview::PreviewResult::Status::Image);

    ui.expectMessage(QStringLiteral("Systemmeldung"),
                     QStringLiteral("Ungültiges Dateiformat\r\nIch kann die Voransicht nicht anzeigen!"));
    // Starts as true and turns false only if setDwgFileName returns normally. An error that
    // unwound to recoverySection would skip the assignment and fail the check below, even if the
    // box had been shown.
    bool ended = true;
    core::recoverySection([&] {
        control.setDwgFileName(QStringLiteral("C:\\PLAN\\KEINE.DWG"));
        ended = false; // the error stays inside the control's sink
    });
    EXPECT_FALSE(ended);
    EXPECT_EQ(control.result().status, preview::PreviewResult::Status::Invalid);
    EXPECT_EQ(control.DwgFileName(), QStringLiteral("C:\\PLAN\\KEINE.DWG"));
}

} // namespace
} // namespace orbi::test
