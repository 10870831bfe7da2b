#include "platform/ui/formwindow.h"

#include "platform/ui/controls.h"
#include "platform/ui/menumnemonics.h"
#include "platform/ui/recordmodel.h"
#include "platform/uicore/uiservice.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QHeaderView>
#include <QResizeEvent>
#include <QScreen>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>

namespace orbi::ui {

FormWindow::FormWindow(QWidget* owner) : QWidget(owner), m_binder(this)
{
    keepUnusedAltLettersFromTyping();
}

FormWindow::FormWindow(QWidget* owner, const DialogResource& resource) : FormWindow(owner)
{
    buildFrom(resource);
}

FormWindow::~FormWindow() = default;

void FormWindow::buildFrom(const DialogResource& resource, std::optional<DialogUnits> units)
{
    m_built = buildControls(this, resource, this, units);
    m_binder.setCandidates(m_built.controls);
}

QWidget* FormWindow::control(const QString& name) const { return m_built.control(name); }

void FormWindow::setFieldSource(FieldSource* source)
{
    m_subscription.reset();
    m_binder.setSource(source);
    if (m_model) {
        m_browser->setModel(nullptr);
        delete m_model;
        m_model = nullptr;
    }
    if (source) {
        m_subscription = source->subscribe([this](int n, const QString& f) {
            if (n == FieldSource::Close)
                m_subscription.reset();
            else if (n == FieldSource::RecordChange)
                selectCurrentRow();
            Q_EMIT sourceNotified(n, f);
        });
    }
    if (m_browser)
        browser(); // builds the model of the new source
}

QTableView* FormWindow::browser()
{
    if (!m_browser) {
        m_browser = new QTableView(this);
        m_browser->setObjectName(QStringLiteral("qt_orbi_browser")); // not one of the window's controls
        m_browser->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_browser->setSelectionMode(QAbstractItemView::SingleSelection);
        m_browser->verticalHeader()->setDefaultSectionSize(m_browser->fontMetrics().height() + 4);
        m_browser->setGeometry(rect());
        m_browser->hide();
    }
    auto* records = dynamic_cast<RecordSource*>(fieldSource());
    if (!m_model && records) {
        m_model = new RecordTableModel(records, {}, this);
        m_browser->setModel(m_model);
        connect(m_browser->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& current) {
                    if (m_model)
                        m_model->goToRow(current.row());
                });
        // Said after the paint that met the record, not inside it; once for the view.
        connect(m_model, &RecordTableModel::unreadable, this, &FormWindow::tellUnreadable, Qt::QueuedConnection);
        selectCurrentRow();
    }
    return m_browser;
}

void FormWindow::tellUnreadable(const QString& reason)
{
    const QString title = windowTitle().isEmpty() ? QStringLiteral("Tabellenansicht") : windowTitle();
    warningBox(this, title,
               QStringLiteral("Ich kann nicht alle Datensätze dieser Tabelle lesen:\r\n") + reason
                   + QStringLiteral("\r\nDie Zeilen, die ich nicht lesen kann, stehen als \"") + RecordTableModel::unreadableText()
                   + QStringLiteral("\" in der Tabelle."));
}

void FormWindow::selectCurrentRow()
{
    auto* src = dynamic_cast<RecordSource*>(fieldSource());
    if (!m_browser || !m_model || !src)
        return;
    const int row = m_model->rowOfRecord(src->recNo());
    if (row >= 0 && m_browser->currentIndex().row() != row)
        m_browser->setCurrentIndex(m_model->index(row, qMax(0, m_browser->currentIndex().column())));
}

void FormWindow::viewAs(View view)
{
    m_view = view;
    if (view == View::Browse) {
        QTableView* b = browser();
        b->setGeometry(rect());
        b->show();
        b->raise();
    } else if (m_browser) {
        m_browser->hide();
    }
}

void FormWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_browser)
        m_browser->setGeometry(rect());
    followSize();
}

void FormWindow::followSize()
{
    if (!m_formSize.isValid())
        return;
    if (!m_anchorsMade) {
        m_anchorsMade = true;
        const auto isMainView = [](QWidget* w) {
            return qobject_cast<QAbstractItemView*>(w) || qobject_cast<QTabWidget*>(w) || qobject_cast<QPlainTextEdit*>(w)
                   || qobject_cast<QTextEdit*>(w);
        };
        const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        QWidget* main = nullptr;
        for (QWidget* w : children) {
            if (w == m_browser || w->isWindow() || !isMainView(w))
                continue;
            if (main)
                return; // two views side by side: which one should grow is not for us to guess
            main = w;
        }
        if (!main)
            return;
        const QRect m = main->geometry();
        for (QWidget* w : children) {
            if (w == m_browser || w->isWindow())
                continue;
            Anchor a{w, w->geometry()};
            a.grows = w == main;
            a.movesRight = !a.grows && a.design.left() >= m.right();
            a.movesDown = !a.grows && a.design.top() >= m.bottom();
            if (a.grows || a.movesRight || a.movesDown)
                m_anchors.append(a);
        }
    }
    // Never smaller than designed: a form shrunk below its resource size keeps its layout.
    const int dw = std::max(0, width() - m_formSize.width());
    const int dh = std::max(0, height() - m_formSize.height());
    for (const Anchor& a : std::as_const(m_anchors)) {
        if (!a.widget)
            continue;
        if (a.grows)
            a.widget->setGeometry(a.design.adjusted(0, 0, dw, dh));
        else
            a.widget->move(a.design.topLeft() + QPoint(a.movesRight ? dw : 0, a.movesDown ? dh : 0));
    }
}

void FormWindow::enableControls() { enableChildControls(this); }
void FormWindow::disableControls() { disableChildControls(this); }
bool FormWindow::allControlsDisabled() const { return allChildControlsDisabled(this); }

QMdiSubWindow* FormWindow::showIn(QMdiArea* area)
{
    if (!area)
        return nullptr;
    // A form has no layout, so its frame cannot take the size from a size hint: it gets the size
    // the form's resource gave it, plus the frame's own edges.
    const QSize content = size();
    if (!content.isEmpty())
        m_formSize = content;
    QMdiSubWindow* sub = area->addSubWindow(this);
    sub->setWindowTitle(windowTitle());
    // A window opened while another is maximised would take over the maximised state at the
    // size of its form, a frameless panel in the corner: it opens as a framed window of its own
    // size instead, and that size is its normal size whenever it is restored.
    sub->show();
    sub->showNormal();
    if (!content.isEmpty())
        sub->resize(content + (sub->size() - size()));
    return sub;
}

QSize FormWindow::sizeHint() const
{
    // The form's controls stand where its resource put them: its natural size is the one it was
    // built with (the MDI area's cascade and tile take it from here).
    return m_formSize.isValid() ? m_formSize : QWidget::sizeHint();
}

void FormWindow::center()
{
    QWidget* w = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
    QRect area;
    if (!w->isWindow() && w->parentWidget())
        area = w->parentWidget()->rect();
    else if (QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    if (area.isEmpty())
        return;
    QRect frame = w->frameGeometry();
    frame.moveCenter(area.center());
    w->move(frame.topLeft());
}

} // namespace orbi::ui
