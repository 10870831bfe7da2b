#pragma once
// The drawings the simulated AutoCAD makes itself: a small stand-in with a valid release-15 DWG
// header ("AC1015") and an embedded preview image (an 8-bit bitmap behind the image seeker at
// offset 0x0D, framed by the image-data sentinels), so preview readers show something. The rest
// of the file is a short text naming what made it; it holds no drawing data.
#include <QByteArray>
#include <QString>

namespace orbi::acadsim {

QByteArray makeDrawing(const QString& title);

} // namespace orbi::acadsim
