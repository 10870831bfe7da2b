#pragma once
// A PDF file written straight from a report's pages: the standard fonts Helvetica and
// Helvetica-Bold in Windows-1252 encoding (every PDF reader has them, so nothing is embedded),
// one compressed content stream per page, text drawn as whole strings.
#include "platform/report/canvas.h"

#include <QByteArray>
#include <QPageLayout>
#include <QString>

#include <vector>

class QIODevice;

namespace orbi::report {

class PdfCanvas : public Canvas {
public:
    PdfCanvas(QIODevice& out, const QPageLayout& page, FontSizes sizes);

    // Document properties, before begin().
    void setTitle(const QString& title) { m_title = title; }
    void setCreator(const QString& creator) { m_creator = creator; }

    bool begin();
    // Writes the last page, the page tree and the cross-reference table.
    bool finish();
    const QString& error() const { return m_error; }

    double textWidth(FontRole role, QStringView text) override;
    void drawText(FontRole role, double x, double baseline, QStringView text) override;
    void drawRule(double x1, double x2, double y, double thickness) override;
    bool nextPage() override;

private:
    int newObject(); // reserves an object number
    bool writeObject(int number, const QByteArray& body);
    bool write(const QByteArray& bytes);
    bool flushPage();
    void endText();

    QIODevice& m_out;
    double m_pageWidth = 0, m_pageHeight = 0; // points
    double m_left = 0, m_top = 0; // the printable area's corner
    FontSizes m_sizes;
    QString m_title;
    QString m_creator;
    QString m_error;

    qint64 m_written = 0;
    std::vector<qint64> m_offsets; // by object number - 1; -1 while not written
    std::vector<int> m_pages; // page object numbers
    int m_pagesObject = 0;
    int m_fontRegular = 0;
    int m_fontBold = 0;

    QByteArray m_content; // the current page
    bool m_inText = false;
    int m_currentFont = -1; // role of the font set in the open text object
    QByteArray m_encoded; // scratch for one string
};

} // namespace orbi::report
