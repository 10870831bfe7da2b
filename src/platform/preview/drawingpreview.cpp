// The preview control: reads the picture a drawing file carries and paints it, scaled to the
// control with its aspect kept.
#include "platform/preview/drawingpreview.h"

#include "platform/vfs/vfs.h"

#include <QPainter>
#include <QTimer>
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
    m_host.clear();
    if (path.trimmed().isEmpty()) {
        m_name.clear();
        m_result = {};
        m_shown = {};
    } else if (const std::optional<QString> host = hostPathOf(path)) {
        m_host = *host;
        m_result = readDrawingPreview(*host, readBound());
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

QSize AUTOCADDWGTHUMBNAIL::readBound() const
{
    // A control not laid out yet has no size worth reading at: it reads again once it has one.
    const QSize own = (QSizeF(size()) * devicePixelRatioF()).toSize();
    return own.isEmpty() ? QSize(1, 1) : own.boundedTo(kDefaultPreviewBound);
}

void AUTOCADDWGTHUMBNAIL::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_result.status != PreviewResult::Status::Image || m_result.image.size() == m_result.pictureSize)
        return;
    // A stretching window sends many sizes; the file is read once for the last one.
    if (!m_rereadPending) {
        m_rereadPending = true;
        QTimer::singleShot(0, this, [this] {
            m_rereadPending = false;
            rereadIfGrown();
        });
    }
}

void AUTOCADDWGTHUMBNAIL::rereadIfGrown()
{
    if (m_host.isEmpty() || m_result.status != PreviewResult::Status::Image)
        return;
    const QSize wanted = m_result.pictureSize.scaled(readBound(), Qt::KeepAspectRatio);
    if (wanted.width() <= m_result.image.width() && wanted.height() <= m_result.image.height())
        return;
    // The same file once more: a file changed or gone since keeps the picture shown, quietly.
    PreviewResult again = readDrawingPreview(m_host, readBound());
    if (again.status != PreviewResult::Status::Image)
        return;
    m_result = std::move(again);
    m_shown = m_result.image;
    update();
}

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
