/*
 * Manages tabs by symbol instead of by position. The symbol and image number are stored as
 * properties on the page widget, and tabIndexOf searches the live tabs for them at each call, so
 * no stored index can go stale when tabs move. The methods that take a symbol rely on that search,
 * while the separate page list only feeds ATABS.
 */
#include "core_ui/mytabcontrol.h"

#include <QTabBar>

namespace orbi::core {

namespace {
const char* const kSymbolProperty = "orbiTabSymbol";
const char* const kImageProperty = "orbiTabImage";
} // namespace

MYTABCONTROL::MYTABCONTROL(QWidget* owner) : QTabWidget(owner) {}

bool MYTABCONTROL::baseAppendTab(const QString& nameSymbol, const QString& caption, QWidget* page,
                                 int imageIndex)
{
    // Symbols are compared trimmed and in upper case, so " page1" is refused once "PAGE1" has a
    // tab.
    if (!page || nameSymbol.trimmed().isEmpty() || indexOf(page) >= 0 || tabIndexOf(nameSymbol) >= 0)
        return false;
    // Set before addTab because the first tab added becomes current at once, and a currentChanged
    // handler may already ask for currentSymbol().
    page->setProperty(kSymbolProperty, nameSymbol.trimmed().toUpper());
    const int index = addTab(page, caption);
    if (index < 0)
        return false;
    if (imageIndex > 0)
        SETTABIMAGE(nameSymbol, imageIndex);
    return true;
}

bool MYTABCONTROL::APPENDTAB(const QString& nameSymbol, const QString& caption, QWidget* page, int imageIndex)
{
    const bool result = baseAppendTab(nameSymbol, caption, page, imageIndex);
    m_pages.append(page);
    m_names.append(nameSymbol);
    return result;
}

QList<QWidget*> MYTABCONTROL::ATABS() const
{
    QList<QWidget*> pages;
    pages.reserve(m_pages.size());
    // A page destroyed since it was appended comes back as nullptr, so the later entries keep
    // their positions.
    for (const QPointer<QWidget>& p : m_pages)
        pages.append(p.data());
    return pages;
}

int MYTABCONTROL::tabIndexOf(const QString& nameSymbol) const
{
    const QString key = nameSymbol.trimmed().toUpper();
    // Pages without the property read as an empty string and would match an empty key.
    if (key.isEmpty())
        return -1;
    for (int i = 0; i < count(); ++i)
        if (QWidget* w = widget(i); w && w->property(kSymbolProperty).toString() == key)
            return i;
    return -1;
}

void MYTABCONTROL::SETIMAGELIST(const QList<QIcon>& images)
{
    m_images = images;
    for (int i = 0; i < count(); ++i) {
        // Resolves the stored numbers anew, so an image number given before the list was set gets
        // its icon here.
        const QVariant image = widget(i)->property(kImageProperty);
        setTabIcon(i, image.isValid() ? imageAt(image.toInt()) : QIcon());
    }
}

QIcon MYTABCONTROL::imageAt(int imageIndex) const
{
    // Image numbers count from 1: with three images, 3 reads position 2, while 0 or 4 gives an
    // empty icon.
    return imageIndex >= 1 ? m_images.value(imageIndex - 1) : QIcon();
}

bool MYTABCONTROL::SELECTTAB(const QString& nameSymbol)
{
    const int i = tabIndexOf(nameSymbol);
    if (i < 0)
        return false;
    setCurrentIndex(i);
    return true;
}

bool MYTABCONTROL::SETTIPTEXT(const QString& nameSymbol, const QString& tip)
{
    const int i = tabIndexOf(nameSymbol);
    if (i < 0)
        return false;
    setTabToolTip(i, tip);
    return true;
}

bool MYTABCONTROL::SETTABIMAGE(const QString& nameSymbol, int imageIndex)
{
    const int i = tabIndexOf(nameSymbol);
    if (i < 0)
        return false;
    widget(i)->setProperty(kImageProperty, imageIndex);
    setTabIcon(i, imageAt(imageIndex));
    return true;
}

int MYTABCONTROL::tabImage(const QString& nameSymbol) const
{
    const int i = tabIndexOf(nameSymbol);
    if (i < 0)
        return -1;
    const QVariant image = widget(i)->property(kImageProperty);
    // -1 stands both for an unknown symbol and for a tab that was never given an image.
    return image.isValid() ? image.toInt() : -1;
}

QString MYTABCONTROL::currentSymbol() const
{
    QWidget* w = currentWidget();
    // Returns the trimmed upper-case form, not the spelling passed to APPENDTAB; empty when there
    // is no tab.
    return w ? w->property(kSymbolProperty).toString() : QString();
}

} // namespace orbi::core
