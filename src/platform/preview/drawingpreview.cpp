// The preview control: reads the picture a drawing file carries and paints it, scaled to the
// control with its aspect kept.
#include "platform/preview/drawingpreview.h"

#include "platform/vfs/vfs.h"

#include <QPainter>
#include <QtDebug>

namespace orbi::preview {

namespace {
// A host path stays as it is; a Windows-form path goes through the drive map.
std::optional<QString> hostPathOf(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    return vfs::toHost(vfs::absolute(path));
}
} // namespace

AUTOCADDWGTHUMBNAIL::AUTOCADDWGTHUMBNAIL(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QString AUTOCADDWGTHUMBNAIL::DwgFileName() const { return m_name; }

void AUTOCADDWGTHUMBNAIL::setDwgFileName(const QString& path)
{
    m_name = path;
    if (path.trimmed().isEmpty()) {
        m_name.clear();
        m_result = {};
        m_shown = {};
    } else if (const std::optional<QString> host = hostPathOf(path)) {
        m_result = readDrawingPreview(*host);
    } else {
        m_result = {};
        m_result.status = PreviewResult::Status::Invalid;
        m_result.error = QStringLiteral("Das Laufwerk der Datei ist nicht verbunden");
    }
    switch (m_result.status) {
    case PreviewResult::Status::Image: m_shown = m_result.image; break;
    case PreviewResult::Status::NoPreview: m_shown = {}; break;
    case PreviewResult::Status::Empty: break;
    case PreviewResult::Status::Invalid:
        // The picture shown so far stays; the program hears of the error.
        if (errorSink().get())
            errorSink().get()(path, m_result.error);
        else
            qWarning().noquote() << "DWGTHUMBNAIL:" << path << m_result.error;
        break;
    }
    update();
    Q_EMIT previewChanged();
}

bool AUTOCADDWGTHUMBNAIL::NoMagnify() const { return m_noMagnify; }

void AUTOCADDWGTHUMBNAIL::setNoMagnify(bool noMagnify)
{
    m_noMagnify = noMagnify;
    update();
}

const PreviewResult& AUTOCADDWGTHUMBNAIL::result() const { return m_result; }

Service<AUTOCADDWGTHUMBNAIL::ErrorSink>& AUTOCADDWGTHUMBNAIL::errorSink()
{
    static Service<ErrorSink> slot;
    return slot;
}

void AUTOCADDWGTHUMBNAIL::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    if (m_shown.isNull() || width() <= 0 || height() <= 0)
        return;
    // Larger pictures shrink to fit; smaller ones grow only when magnifying is allowed.
    QSize size = m_shown.size();
    if (size.width() > width() || size.height() > height() || !m_noMagnify)
        size.scale(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_shown);
}

} // namespace orbi::preview
