#pragma once
// Thumbnails of drawing files: the preview image a DWG file carries in its image section and a DXF
// file in its THUMBNAILIMAGE section. The widget shows that image; it never renders geometry.
#include "platform/base/service.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

namespace orbi::preview {

// What reading a drawing's embedded preview gave.
struct PreviewResult {
    enum class Status {
        Empty,     // the empty file name: nothing to show
        Image,     // image holds the preview
        NoPreview, // a valid drawing that carries no preview it can show (error may say why)
        Invalid,   // no drawing, damaged, or unreadable: error tells why
    };
    Status status = Status::Empty;
    // The picture, at most of the size it was asked for (its aspect kept).
    QImage image;
    // The size the file declares for its picture (image is smaller when the picture was reduced).
    QSize pictureSize;
    QString error;
};

// Without a bound a picture is read at most at this size.
inline constexpr QSize kDefaultPreviewBound{1024, 1024};

// Reads the preview of a drawing file given by its host path, reduced to fit into `bound` (the
// size it is shown at), so that a picture of any declared size costs memory and time of the order
// of its bound: a large picture is sampled while it is decoded, never held whole. A file whose name
// says DWG or DXF and whose first bytes say otherwise is refused at once. Never reads past the end
// of the file, never throws.
PreviewResult readDrawingPreview(const QString& hostPath, QSize bound = kDefaultPreviewBound);
// The same for a drawing file's bytes held in memory (never reads outside them).
PreviewResult readDrawingPreviewData(const QByteArray& bytes, QSize bound = kDefaultPreviewBound);

// The preview control hosted by the drawings page, the block chooser and the catalogue pages.
// DwgFileName takes a virtual (Windows-form) or host path; the empty text clears the picture.
// A file that is no drawing raises the control's error through the error sink (subsystem
// "DWGTHUMBNAIL"); the program routes it to its error handler.
class AUTOCADDWGTHUMBNAIL : public QWidget {
    Q_OBJECT
    // Reachable by name, as the control's properties always were.
    Q_PROPERTY(QString DwgFileName READ DwgFileName WRITE setDwgFileName)
    Q_PROPERTY(bool NoMagnify READ NoMagnify WRITE setNoMagnify)
public:
    explicit AUTOCADDWGTHUMBNAIL(QWidget* parent = nullptr);

    QString DwgFileName() const;
    void setDwgFileName(const QString& path);
    bool NoMagnify() const;
    void setNoMagnify(bool noMagnify);
    const PreviewResult& result() const;

    // Called with the description when a file that is no drawing is set. The default sink (none
    // set) only logs.
    using ErrorSink = std::function<void(const QString& fileName, const QString& description)>;
    static Service<ErrorSink>& errorSink();

Q_SIGNALS:
    void previewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The size a picture is read at: the control's own, in device pixels.
    QSize readBound() const;
    // A reduced picture is read again, larger, when the control has grown past it.
    void rereadIfGrown();

    QString m_name;
    QString m_host;
    bool m_noMagnify = true;
    PreviewResult m_result;
    // What is painted: a file that fails keeps the picture shown before.
    QImage m_shown;
    bool m_rereadPending = false;
};

} // namespace orbi::preview
