#include "platform/ui/textfit.h"

#include "platform/ui/controls.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTabWidget>

#include <algorithm>
#include <optional>

namespace orbi::ui {

namespace {

bool hasText(const QLabel* label)
{
    return !label->text().trimmed().isEmpty() && label->pixmap().isNull() && !label->movie();
}

QString shownText(const QLabel* label)
{
    return label->buddy() ? stripMnemonic(label->text()) : label->text();
}

// The room a text needs when its control is `size` large: nullopt when it shows whole at that
// size, else the size it would need there (for a wrapping text, at that width).
std::optional<QSize> shortfall(const QWidget* w, QSize size)
{
    const QFontMetrics fm(w->font());
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (!hasText(label))
            return std::nullopt;
        const int frame = 2 * (label->frameWidth() + label->margin()) + label->contentsMargins().left()
                          + label->contentsMargins().right();
        if (label->wordWrap()) {
            // Every word must fit on a line of its own, and all lines into the height.
            int widestWord = 0;
            static const QRegularExpression blanks(QStringLiteral("\\s+"));
            for (const QString& word : shownText(label).split(blanks, Qt::SkipEmptyParts))
                widestWord = qMax(widestWord, fm.horizontalAdvance(word));
            const int height = label->heightForWidth(size.width());
            const QSize need(widestWord + frame, height > 0 ? height : label->sizeHint().height());
            if (need.width() <= size.width() && need.height() <= size.height())
                return std::nullopt;
            return need;
        }
        const QSize hint = label->sizeHint();
        if (hint.width() <= size.width() && hint.height() <= size.height())
            return std::nullopt;
        return hint;
    }
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        const auto* b = static_cast<const QAbstractButton*>(w);
        if (b->text().isEmpty())
            return std::nullopt;
        // Only the width: the indicator sets a height a Windows resource never had.
        const int need = w->sizeHint().width();
        if (need <= size.width())
            return std::nullopt;
        return QSize(need, size.height());
    }
    if (const auto* b = qobject_cast<const QPushButton*>(w)) {
        if (b->text().isEmpty())
            return std::nullopt;
        // The label lies inside the frame; a little air on each side keeps it off the border.
        const int need = fm.horizontalAdvance(stripMnemonic(b->text()))
                         + 2 * (b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b) + 3);
        if (need <= size.width())
            return std::nullopt;
        return QSize(need, size.height());
    }
    if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
        if (g->title().isEmpty())
            return std::nullopt;
        // The title stands a little in from the frame's corner on both sides.
        const int need = fm.horizontalAdvance(stripMnemonic(g->title())) + 2 * fm.averageCharWidth() + 4;
        if (need <= size.width())
            return std::nullopt;
        return QSize(need, size.height());
    }
    if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
        if (e->placeholderText().isEmpty())
            return std::nullopt;
        const QStyle* s = e->style();
        const int need = fm.horizontalAdvance(e->placeholderText())
                         + 2 * s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) + 6;
        if (need <= size.width())
            return std::nullopt;
        return QSize(need, size.height());
    }
    return std::nullopt;
}

// A check box or radio button drawn for two lines or more (Windows wraps its caption there):
// its caption broken into lines that fit its width; false when a word alone is too wide.
bool wrapButtonText(QAbstractButton* b)
{
    const QFontMetrics fm(b->font());
    if (b->height() < 2 * fm.height() || b->text().contains(QLatin1Char('\n')))
        return false;
    const int indicator = b->sizeHint().width() - fm.horizontalAdvance(stripMnemonic(b->text()));
    const int room = b->width() - indicator;
    QStringList lines;
    for (const QString& word : b->text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (fm.horizontalAdvance(stripMnemonic(word)) > room)
            return false;
        if (!lines.isEmpty() && fm.horizontalAdvance(stripMnemonic(lines.last() + QLatin1Char(' ') + word)) <= room)
            lines.last() += QLatin1Char(' ') + word;
        else
            lines << word;
    }
    if (lines.size() * fm.height() > b->height())
        return false;
    b->setText(lines.join(QLatin1Char('\n')));
    return true;
}

bool movable(const QWidget* w)
{
    if (w->property(kPictureProperty).toBool())
        return false;
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return hasText(label);
    return qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w);
}

bool wraps(const QWidget* w)
{
    const auto* label = qobject_cast<const QLabel*>(w);
    return label && label->wordWrap();
}

bool alignedRight(const QWidget* w)
{
    const auto* label = qobject_cast<const QLabel*>(w);
    return label && (label->alignment() & Qt::AlignRight);
}

bool isContainer(const QWidget* w)
{
    return qobject_cast<const QGroupBox*>(w) || qobject_cast<const QTabWidget*>(w);
}

class FontShrinker final : public QObject {
public:
    FontShrinker(QLabel* label, int minPointSize)
        : QObject(label), m_label(label), m_max(label->font().pointSize()), m_min(qMin(minPointSize, m_max))
    {
        label->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Before a paint of a text not fitted yet: the size a new text or a new place needs.
        if (watched == m_label && (event->type() == QEvent::Paint || event->type() == QEvent::Resize)
            && (m_label->text() != m_fitted || m_label->size() != m_fittedSize))
            fit();
        return false;
    }

private:
    void fit()
    {
        m_fitted = m_label->text();
        m_fittedSize = m_label->size();
        QFont font = m_label->font();
        int size = m_max;
        for (; size > m_min; --size) {
            font.setPointSize(size);
            m_label->setFont(font);
            if (!shortfall(m_label, m_label->size()))
                break;
        }
        font.setPointSize(size);
        m_label->setFont(font);
    }

    QLabel* m_label;
    int m_max, m_min;
    QString m_fitted;
    QSize m_fittedSize;
};

} // namespace

void shrinkFontToFit(QLabel* label, int minPointSize)
{
    if (label && label->font().pointSize() > 0)
        new FontShrinker(label, minPointSize);
}

QString textCut(const QWidget* control)
{
    if (!control || control->property(kPictureProperty).toBool())
        return {};
    const std::optional<QSize> need = shortfall(control, control->size());
    if (!need)
        return {};
    return QStringLiteral("needs %1 x %2, has %3 x %4")
        .arg(need->width())
        .arg(need->height())
        .arg(control->width())
        .arg(control->height());
}

void makeRoomForTexts(const QList<QWidget*>& controls, const QRect& area)
{
    for (QWidget* w : controls) {
        if (!movable(w) || !shortfall(w, w->size()))
            continue;
        const QRect r = w->geometry();
        // The room it may take: the window, narrowed to the group box (or tab control) around it.
        QRect limit = area;
        QList<QRect> others;
        for (QWidget* o : controls) {
            if (o == w)
                continue;
            const QRect g = o->geometry();
            if (isContainer(o) && g.contains(r.center())) {
                limit &= g.adjusted(0, 0, -4, -4);
                continue;
            }
            // A control already lying over this one is its alternative (shown instead of it).
            if (!g.intersects(r))
                others << g;
        }
        const auto free = [&](const QRect& c) {
            if (!limit.contains(c))
                return false;
            return std::none_of(others.cbegin(), others.cend(), [&](const QRect& o) { return o.intersects(c); });
        };
        const auto widened = [&](int width) {
            return alignedRight(w) ? QRect(r.right() + 1 - width, r.y(), width, r.height())
                                   : QRect(r.x(), r.y(), width, r.height());
        };

        // Wider, as far as needed.
        const int widest = alignedRight(w) ? r.right() + 1 - limit.left() : limit.right() + 1 - r.x();
        std::optional<QRect> chosen;
        if (widest > r.width() && !shortfall(w, QSize(widest, r.height()))) {
            int lo = r.width(), hi = widest; // lo does not fit, hi does
            while (hi - lo > 1) {
                const int mid = (lo + hi) / 2;
                (shortfall(w, QSize(mid, r.height())) ? lo : hi) = mid;
            }
            if (free(widened(hi)))
                chosen = widened(hi);
        }
        // Or, for a text that wraps, longer.
        if (!chosen && wraps(w)) {
            const std::optional<QSize> need = shortfall(w, r.size());
            if (need && need->width() <= r.width()) {
                const QRect longer(r.x(), r.y(), r.width(), need->height());
                if (free(longer))
                    chosen = longer;
            }
        }
        if (chosen)
            w->setGeometry(*chosen);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            wrapButtonText(button);
    }
}

} // namespace orbi::ui
