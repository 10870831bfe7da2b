// Interim: shows nothing until the reader lands.
#include "platform/preview/drawingpreview.h"

namespace orbi::preview {
namespace {
QString g_name;
bool g_noMagnify = true;
PreviewResult g_result;
AUTOCADDWGTHUMBNAIL::ErrorSink g_sink;
} // namespace

PreviewResult readDrawingPreview(const QString&) { return {}; }
AUTOCADDWGTHUMBNAIL::AUTOCADDWGTHUMBNAIL(QWidget* parent) : QWidget(parent) {}
QString AUTOCADDWGTHUMBNAIL::DwgFileName() const { return g_name; }
void AUTOCADDWGTHUMBNAIL::setDwgFileName(const QString& path) { g_name = path; emit previewChanged(); }
bool AUTOCADDWGTHUMBNAIL::NoMagnify() const { return g_noMagnify; }
void AUTOCADDWGTHUMBNAIL::setNoMagnify(bool noMagnify) { g_noMagnify = noMagnify; }
const PreviewResult& AUTOCADDWGTHUMBNAIL::result() const { return g_result; }
void AUTOCADDWGTHUMBNAIL::setErrorSink(ErrorSink sink) { g_sink = std::move(sink); }
void AUTOCADDWGTHUMBNAIL::paintEvent(QPaintEvent*) {}
} // namespace orbi::preview
