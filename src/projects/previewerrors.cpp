/*
 * Wraps each failure the drawing-preview control reports in a core error object and raises it
 * within a recovery section.
 */
#include "projects/previewerrors.h"

#include "core/errorsystem.h"
#include "platform/preview/drawingpreview.h"

namespace orbi::shell {

void INSTALLPREVIEWERRORSINK()
{
    // Captures nothing, so the sink stays valid after this function returns.
    preview::AUTOCADDWGTHUMBNAIL::errorSink().install([](const QString& fileName, const QString& description) {
        core::ErrorObject error;
        error.subSystem = QStringLiteral("DWGTHUMBNAIL");
        error.genCode = core::eg::CORRUPTION;
        error.description = description;
        error.fileName = fileName;
        error.operation = QStringLiteral("DWGFILENAME");
        // Raised outside the section, the error could unwind into the control.
        core::recoverySection([&error] { core::raiseError(error); });
    });
}

} // namespace orbi::shell
