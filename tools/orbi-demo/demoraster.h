#pragma once
// The demo's raster files, as a planner's projects hold them: a scanned cadastral map as a
// black-and-white TIFF (the usual form of such scans), a colour aerial view as a JPEG, and the
// picture of the new-project wizard.
#include "platform/acadsim/dwgfile.h"

#include <QByteArray>
#include <QImage>

namespace orbi::demo {

// A scan of the plan's ground: the sketch's lines drawn black on white, larger, with a frame and
// parcel hatching, as a monochrome image.
QImage scannedMap(const acadsim::PreviewSketch& sketch);
// A colour view from above of the same ground.
QImage aerialView(const acadsim::PreviewSketch& sketch);
// A baseline TIFF of a monochrome image: uncompressed, one bit per pixel, white is zero, 200 dpi.
QByteArray bilevelTiff(const QImage& image);
// The image in a file format Qt writes ("JPG", "BMP"); empty when it cannot.
QByteArray encoded(const QImage& image, const char* format);
// The wizard's picture: a folder of plans beside a sheet with a compass rose.
QImage wizardPicture();

} // namespace orbi::demo
