/*
 * Couples widgets to the fields of one source in both directions. bind() connects a control's
 * change signal to write(), which converts the entry by the field's type, puts it into the source
 * and notifies it; that notification comes back through onNotify() and makes show() re-read the
 * bound controls. Two pieces of shared state stop this circle from feeding itself: m_showing mutes
 * write() while a control is being filled, and m_writing keeps show() away from the control whose
 * entry is being stored. A source has to be set before anything can be bound, and changing it
 * drops all bindings first.
 */
#include "platform/ui/fieldbinder.h"

#include "platform/ui/controls.h"
#include "platform/ui/uiservice.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QTextEdit>

#include <cmath>

namespace orbi::ui {

namespace {

bool isNumericType(QMetaType t)
{
    switch (t.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool isIntegerType(QMetaType t) { return isNumericType(t) && t.id() != QMetaType::Double && t.id() != QMetaType::Float; }

// The declared type wins, in upper case. Without one, the type is derived from the value: dates
// give D, bools L, numbers N and everything else, an invalid value included, C.
QChar effectiveType(const QVariant& value, const FieldInfo& info)
{
    if (!info.type.isNull())
        return info.type.toUpper();
    const QMetaType t = value.metaType();
    if (t.id() == QMetaType::QDate || t.id() == QMetaType::QDateTime)
        return QLatin1Char('D');
    if (t.id() == QMetaType::Bool)
        return QLatin1Char('L');
    if (isNumericType(t))
        return QLatin1Char('N');
    return QLatin1Char('C');
}

// Strips trailing blanks only; leading blanks, tabs and line ends stay.
QString rightTrimmed(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

// Values are compared as text without trailing blanks, so item data holding the integer 2 matches
// a character field holding "2  ".
QString comboValueText(const QVariant& v) { return rightTrimmed(v.toString()); }

QVariant comboItemValue(const QComboBox* c, int index)
{
    // No selection yields an empty string, not an invalid variant, so write() treats it as a value
    // to store and not as a rejected entry.
    if (index < 0)
        return QString();
    const QVariant data = c->itemData(index);
    return data.isValid() ? data : QVariant(c->itemText(index));
}

} // namespace

FieldBinder::FieldBinder(QObject* parent) : QObject(parent) {}

// The members, and with them the bindings, are destroyed before the QObject base drops its
// connections. Disconnecting here keeps a late signal from reaching a freed binding.
FieldBinder::~FieldBinder() { unbindAll(); }

void FieldBinder::setSource(FieldSource* source)
{
    // The old bindings and subscription go before m_source changes, so no callback of the old
    // source runs against the new one. With nullptr the binder stays detached, but the candidates
    // are kept for the next source.
    unbindAll();
    m_subscription.reset();
    m_source = source;
    if (!m_source)
        return;
    m_subscription = m_source->subscribe([this](int n, const QString& f) { onNotify(n, f); });
    bindCandidates();
}

void FieldBinder::setCandidates(const QList<QWidget*>& controls)
{
    m_candidates.clear();
    for (QWidget* w : controls)
        m_candidates.append(w);
    // The rebuild starts from nothing, so bindings made by calling bind() directly are dropped too
    // and have to be made again.
    if (m_source) {
        unbindAll();
        bindCandidates();
    }
}

void FieldBinder::bindCandidates()
{
    if (!m_source)
        return;
    for (const QPointer<QWidget>& w : std::as_const(m_candidates)) {
        // The QPointer is null when a candidate was deleted in the meantime; controls without an
        // object name cannot match a field.
        if (!w || w->objectName().isEmpty())
            continue;
        const QString field = m_source->fieldName(w->objectName());
        if (!field.isEmpty())
            bind(w, field);
    }
}

void FieldBinder::unbindAll()
{
    // The writer lambdas hold a raw pointer to their binding while the controls may live on, so
    // the connections must be cut before the bindings are freed.
    for (auto& b : m_bindings)
        for (const auto& c : b->connections)
            QObject::disconnect(c);
    m_bindings.clear();
}

void FieldBinder::setFieldInfoOverride(const QString& field, const FieldInfo& info)
{
    // Keys are upper case to match the lookup in infoFor(). Existing bindings use the new
    // description from their next read or write; an override set before bind() also shapes the
    // length limit and the validator chosen there.
    m_overrides.insert(field.toUpper(), info);
    for (auto& b : m_bindings)
        if (b->field.compare(field, Qt::CaseInsensitive) == 0)
            b->info = infoFor(b->field);
}

FieldInfo FieldBinder::infoFor(const QString& field) const
{
    const auto it = m_overrides.constFind(field.toUpper());
    if (it != m_overrides.constEnd())
        return *it;
    // Without a source the fallback has no type, so effectiveType() goes by the value itself.
    return m_source ? m_source->fieldInfo(field) : FieldInfo{field, field, {}, 0, 0, {}};
}

bool FieldBinder::bind(QWidget* control, const QString& fieldName)
{
    if (!control || !m_source)
        return false;
    // The name is replaced by what the source returns for it, and an empty result means that the
    // source has no such field.
    const QString field = m_source->fieldName(fieldName);
    if (field.isEmpty())
        return false;
    auto b = std::make_unique<Binding>();
    b->control = control;
    b->field = field;
    b->info = infoFor(field);
    // The binding lives on the heap behind a unique_ptr, so this pointer stays good when
    // m_bindings grows or moves its elements. The lambdas below depend on that.
    Binding* raw = b.get();
    auto writer = [this, raw] { write(*raw); };

    if (auto* le = qobject_cast<QLineEdit*>(control)) {
        const QChar type = b->info.type.toUpper();
        // Only fields declared as C with a width limit the input; a type merely derived from the
        // value does not.
        if (type == QLatin1Char('C') && b->info.width > 0 && !le->isReadOnly())
            le->setMaxLength(b->info.width);
        // A validator the edit already has is kept. A picture made up of nines alone allows digits
        // only, up to its length: "9999" takes four digits, while "99.99" has four nines in five
        // characters and sets no restriction.
        if (b->info.picture.contains(QLatin1String("@!")) && !le->validator())
            le->setValidator(new UppercaseValidator(le));
        else if (!b->info.picture.isEmpty() && !le->validator()
                 && b->info.picture.count(QLatin1Char('9')) == b->info.picture.size()) {
            le->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), le));
            le->setMaxLength(int(b->info.picture.size()));
        }
        b->connections << connect(le, &QLineEdit::textChanged, this, writer);
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(control)) {
        b->connections << connect(pe, &QPlainTextEdit::textChanged, this, writer);
    } else if (auto* te = qobject_cast<QTextEdit*>(control)) {
        b->connections << connect(te, &QTextEdit::textChanged, this, writer);
    } else if (auto* cb = qobject_cast<QCheckBox*>(control)) {
        b->connections << connect(cb, &QCheckBox::toggled, this, writer);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // Typing into an editable combo box does not move its current index, so the edit text is
        // what has to be watched there.
        if (combo->isEditable())
            b->connections << connect(combo, &QComboBox::editTextChanged, this, writer);
        else
            b->connections << connect(combo, &QComboBox::currentIndexChanged, this, writer);
    } else if (auto* lw = qobject_cast<QListWidget*>(control)) {
        b->connections << connect(lw, &QListWidget::currentRowChanged, this, writer);
    } else if (qobject_cast<QLabel*>(control) || qobject_cast<QProgressBar*>(control)) {
        // shown only
    } else {
        return false;
    }
    // A control deleted before the binder drops out of the bindings.
    b->connections << connect(control, &QObject::destroyed, this, [this, raw] {
        // The binding is searched by its own address because the QPointer to the control is
        // already cleared when destroyed() is emitted. Erasing invalidates the iterator, hence the
        // immediate return.
        for (auto it = m_bindings.begin(); it != m_bindings.end(); ++it) {
            if (it->get() == raw) {
                for (const auto& c : raw->connections)
                    QObject::disconnect(c);
                m_bindings.erase(it);
                return;
            }
        }
    });
    // Ownership moves into the list, but the object stays where it is, so raw can still be used to
    // show the first value.
    m_bindings.push_back(std::move(b));
    show(*raw);
    return true;
}

QStringList FieldBinder::boundFields() const
{
    QStringList r;
    for (const auto& b : m_bindings)
        r << b->field;
    return r;
}

QWidget* FieldBinder::controlOf(const QString& field) const
{
    // With several controls on one field, the one bound first is returned.
    for (const auto& b : m_bindings)
        if (b->field.compare(field, Qt::CaseInsensitive) == 0)
            return b->control;
    return nullptr;
}

QString FieldBinder::fieldOf(const QWidget* control) const
{
    for (const auto& b : m_bindings)
        if (b->control == control)
            return b->field;
    return {};
}

void FieldBinder::refresh()
{
    for (auto& b : m_bindings)
        show(*b);
}

void FieldBinder::refreshField(const QString& field)
{
    for (auto& b : m_bindings)
        if (b->field.compare(field, Qt::CaseInsensitive) == 0)
            show(*b);
}

void FieldBinder::onNotify(int notification, const QString& field)
{
    // The binder does not own the source, and on Close it forgets the pointer so that nothing
    // reads from it afterwards; the controls keep what they last showed. A FieldChange without a
    // field name stands for all fields, and unknown notifications are treated the same way.
    switch (notification) {
    case FieldSource::Close:
        unbindAll();
        m_subscription.reset();
        m_source = nullptr;
        break;
    case FieldSource::FieldChange:
        if (field.isEmpty())
            refresh();
        else
            refreshField(field);
        break;
    default:
        refresh();
        break;
    }
}

void FieldBinder::show(Binding& b)
{
    QWidget* w = b.control;
    // The control being written is skipped because re-formatting it would disturb the typing: with
    // two decimals, an entry of "1" would turn into "1.00" after the first key.
    if (!w || !m_source || w == m_writing)
        return;
    const QVariant value = m_source->fieldGet(b.field);
    // Filling a control fires the same change signals as an edit, and the flag makes write()
    // ignore them. The earlier value is restored at the end, so a nested call does not lift the
    // guard of the outer one.
    const bool wasShowing = m_showing;
    m_showing = true;
    if (auto* le = qobject_cast<QLineEdit*>(w)) {
        const QString t = displayText(value, b.info);
        // Setting the text moves the cursor, so an unchanged text is left alone.
        if (le->text() != t)
            le->setText(t);
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
        // toPlainText() returns bare line feeds, so a value with Windows line ends would differ on
        // each comparison without this step.
        const QString t = normalizeLineBreaks(displayText(value, b.info));
        if (pe->toPlainText() != t)
            pe->setPlainText(t);
    } else if (auto* te = qobject_cast<QTextEdit*>(w)) {
        const QString t = normalizeLineBreaks(displayText(value, b.info));
        if (te->toPlainText() != t)
            te->setPlainText(t);
    } else if (auto* cb = qobject_cast<QCheckBox*>(w)) {
        cb->setChecked(logicalValue(value));
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        const QString want = comboValueText(value);
        int found = -1;
        // Item data is tried first and respects case; the item text is the second choice and, with
        // MatchFixedString, ignores case.
        for (int i = 0; i < combo->count() && found < 0; ++i)
            if (combo->itemData(i).isValid() && comboValueText(combo->itemData(i)) == want)
                found = i;
        if (found < 0)
            found = combo->findText(want, Qt::MatchFixedString);
        if (combo->isEditable()) {
            if (found >= 0)
                combo->setCurrentIndex(found);
            // The text is set even after the index, because selecting an index that is already
            // current would leave a differing typed text in place. A value without an item is
            // shown as it is.
            combo->setEditText(found >= 0 ? combo->itemText(found) : want);
        } else {
            // When nothing matches, found is -1 and the selection is cleared, so a foreign value
            // does not appear as some item.
            combo->setCurrentIndex(found);
        }
    } else if (auto* lw = qobject_cast<QListWidget*>(w)) {
        const QString want = comboValueText(value);
        int row = -1;
        for (int i = 0; i < lw->count() && row < 0; ++i)
            if (rightTrimmed(lw->item(i)->text()).compare(want, Qt::CaseInsensitive) == 0)
                row = i;
        lw->setCurrentRow(row);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(displayText(value, b.info));
    } else if (auto* bar = qobject_cast<QProgressBar*>(w)) {
        bar->setValue(value.toInt());
    }
    m_showing = wasShowing;
}

void FieldBinder::write(Binding& b)
{
    QWidget* w = b.control;
    if (m_showing || !m_source || !w)
        return;
    // The current value serves twice: it guides the conversion when the field has no declared
    // type, and it lets an unchanged entry be dropped below.
    const QVariant current = m_source->fieldGet(b.field);
    QVariant value;
    if (auto* le = qobject_cast<QLineEdit*>(w)) {
        value = valueFromText(le->text(), b.info, current);
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
        value = valueFromText(pe->toPlainText(), b.info, current);
    } else if (auto* te = qobject_cast<QTextEdit*>(w)) {
        value = valueFromText(te->toPlainText(), b.info, current);
    } else if (auto* cb = qobject_cast<QCheckBox*>(w)) {
        value = cb->isChecked();
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->isEditable()) {
            // The item is looked up by the typed text, as the current index may still point to an
            // earlier choice. Its data is written if it has any, else the text.
            const int i = combo->findText(combo->currentText(), Qt::MatchFixedString);
            value = i >= 0 && combo->itemData(i).isValid() ? combo->itemData(i) : QVariant(combo->currentText());
        } else {
            value = comboItemValue(combo, combo->currentIndex());
        }
    } else if (auto* lw = qobject_cast<QListWidget*>(w)) {
        value = lw->currentItem() ? lw->currentItem()->text() : QString();
    }
    // An invalid value marks an entry that cannot be converted, such as a half-typed date; the
    // field then keeps its earlier value while the control keeps the text.
    if (!value.isValid() || value == current)
        return;
    QWidget* before = m_writing;
    // Set before fieldPut(), so that notifications raised during the put as well as the one below
    // pass over this control. Other controls on the same field are refreshed.
    m_writing = w;
    const bool ok = m_source->fieldPut(b.field, value);
    if (ok) {
        m_source->notify(FieldSource::FieldChange, b.field);
        Q_EMIT fieldWritten(b.field);
    }
    m_writing = before;
}

bool FieldBinder::logicalValue(const QVariant& value)
{
    if (!value.isValid())
        return false;
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool();
    if (isNumericType(value.metaType()))
        return value.toDouble() != 0.0;
    // Text outside this list, the empty string included, counts as false.
    const QString t = value.toString().trimmed().toUpper();
    return t == QLatin1String("T") || t == QLatin1String("Y") || t == QLatin1String("J")
           || t == QLatin1String("1") || t == QLatin1String(".T.") || t == QLatin1String("TRUE")
           || t == QLatin1String("WAHR");
}

QString FieldBinder::displayText(const QVariant& value, const FieldInfo& info)
{
    if (!value.isValid())
        return {};
    const QChar type = effectiveType(value, info);
    if (type == QLatin1Char('D')) {
        QDate d = value.toDate();
        // Character values may hold a date as plain digits: "20240131" is shown as "31.01.2024".
        // Values that give no valid date show as empty.
        if (!d.isValid() && value.metaType().id() == QMetaType::QString)
            d = QDate::fromString(value.toString().trimmed(), QStringLiteral("yyyyMMdd"));
        return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    }
    if (type == QLatin1Char('N') || type == QLatin1Char('F')) {
        if (value.metaType().id() == QMetaType::QString) {
            const QString s = value.toString().trimmed();
            if (s.isEmpty())
                return {};
        }
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            return value.toString().trimmed();
        // A declared type fixes the decimals, so 3.14159 with two decimals shows "3.14".
        // Undeclared integers avoid the detour through double formatting, and other numbers get up
        // to 15 significant digits, which hides binary remainders: 0.1 + 0.2 shows "0.3".
        if (!info.type.isNull())
            return QString::number(d, 'f', qMax(0, info.decimals));
        if (isIntegerType(value.metaType()))
            return QString::number(value.toLongLong());
        return QString::number(d, 'g', 15);
    }
    if (type == QLatin1Char('L'))
        return logicalValue(value) ? QStringLiteral("T") : QStringLiteral("F");
    // Memo text keeps its trailing blanks, unlike the character values below.
    if (type == QLatin1Char('M'))
        return value.toString();
    return rightTrimmed(value.toString());
}

QVariant FieldBinder::valueFromText(const QString& text, const FieldInfo& info, const QVariant& current)
{
    const QChar type = effectiveType(current, info);
    if (type == QLatin1Char('N') || type == QLatin1Char('F')) {
        QString t = text.trimmed();
        // A comma counts as the decimal point, so "12,5" gives 12.5. Grouping is not understood:
        // "1.234,5" becomes "1.234.5", fails to convert and is not written. An empty text writes
        // zero.
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        double d = 0.0;
        if (!t.isEmpty()) {
            bool ok = false;
            d = t.toDouble(&ok);
            if (!ok)
                return {};
        }
        // Integers stay integers if the field has no decimals; llround rounds halves away from
        // zero, so "2,5" is stored as 3.
        if (isIntegerType(current.metaType()) && info.decimals == 0)
            return QVariant::fromValue(qlonglong(std::llround(d)));
        return d;
    }
    if (type == QLatin1Char('D')) {
        const QString t = text.trimmed();
        // The variant holds a null date but is itself valid, so clearing the edit reaches the
        // field, whereas the invalid result further down means that nothing is written.
        if (t.isEmpty())
            return QVariant(QDate());
        for (const char* fmt : {"dd.MM.yyyy", "d.M.yyyy", "yyyyMMdd", "yyyy-MM-dd"}) {
            const QDate d = QDate::fromString(t, QLatin1String(fmt));
            if (d.isValid())
                return d;
        }
        return {};
    }
    if (type == QLatin1Char('L'))
        return logicalValue(text);
    QString t = text;
    // Memos keep the Windows line ends they are stored with.
    if (type == QLatin1Char('M') || current.toString().contains(QLatin1String("\r\n"))) {
        // Reducing all line ends to line feeds first keeps an existing "\r\n" from becoming
        // "\r\r\n" in the replacement.
        t = normalizeLineBreaks(t);
        t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    }
    return t;
}

} // namespace orbi::ui
