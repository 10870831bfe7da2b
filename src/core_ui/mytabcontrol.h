#pragma once
// A tab control that remembers, parallel to its tabs, the page window and the name symbol of
// every tab it was given, so that a window can later walk its pages in tab order (re-check each
// page, set each tab's image by the page's state).
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTabWidget>

namespace orbi::core {

class MYTABCONTROL : public QTabWidget {
    Q_OBJECT
public:
    explicit MYTABCONTROL(QWidget* owner = nullptr);

    // Appends a tab through the base control, then records the page and the symbol whatever the
    // base answered, and returns the base's answer. The base refuses a missing page, a page that
    // already is a tab, and a symbol that already names a tab.
    Q_INVOKABLE bool APPENDTAB(const QString& nameSymbol, const QString& caption, QWidget* page,
                               int imageIndex = 0);
    // The remembered pages and name symbols, in append order (a page that has been destroyed
    // meanwhile reads as nullptr).
    QList<QWidget*> ATABS() const;
    QStringList ANAMESYM() const { return m_names; }

    // Base operations by name symbol. Images are numbered from 1 in the image list; 0 is none. (compared without regard to case, as symbols are).
    void SETIMAGELIST(const QList<QIcon>& images);
    QList<QIcon> IMAGELIST() const { return m_images; }
    bool SELECTTAB(const QString& nameSymbol);
    bool SETTIPTEXT(const QString& nameSymbol, const QString& tip);
    bool SETTABIMAGE(const QString& nameSymbol, int imageIndex);
    // Index of the tab of that symbol among the tabs, -1 when none.
    int tabIndexOf(const QString& nameSymbol) const;
    // Image number last set on the tab of that symbol, -1 when none.
    int tabImage(const QString& nameSymbol) const;
    QString currentSymbol() const;

private:
    QIcon imageAt(int imageIndex) const;
    bool baseAppendTab(const QString& nameSymbol, const QString& caption, QWidget* page, int imageIndex);

    QList<QPointer<QWidget>> m_pages; // one per APPENDTAB call
    QStringList m_names;              // parallel to m_pages
    QList<QIcon> m_images;
};

} // namespace orbi::core
