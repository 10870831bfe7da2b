// Fuzz target: the reader of the preview pictures inside DWG and DXF files. Every answer must be
// one of the four results, consistent with itself; a sanitizer report, a crash or a hang is a
// finding.
#include "platform/preview/drawingpreview.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Status = orbi::preview::PreviewResult::Status;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const orbi::preview::PreviewResult r = orbi::preview::readDrawingPreviewData(bytes);
    const bool consistent = (r.status == Status::Image && !r.image.isNull())
                            || (r.status == Status::Invalid && !r.error.isEmpty() && r.image.isNull())
                            || (r.status == Status::NoPreview && r.image.isNull());
    if (!consistent) {
        std::fprintf(stderr, "fuzz finding: inconsistent preview result (status %d)\n", int(r.status));
        __builtin_trap();
    }
    return 0;
}
