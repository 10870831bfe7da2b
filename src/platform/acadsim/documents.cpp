// Drawings as files on the virtual drives, and the system variables.
#include "platform/acadsim/dwgfile.h"
#include "platform/acadsim/simstate.h"
#include "platform/vfs/vfs.h"

#include <QDate>
#include <QFile>
#include <QSaveFile>

namespace orbi::acadsim {

using automation::Error;

namespace {

// Besides the start values, this fixes which names belong to a drawing and of which type they are:
// setVariable accepts only names already stored and converts to the type found there. Hence 0 for
// the USERI and 0.0 for the USERR variables.
void initDocumentVariables(SimDocument& d)
{
    for (int i = 1; i <= 5; ++i) {
        d.vars.insert(QStringLiteral("USERS%1").arg(i), QString());
        d.vars.insert(QStringLiteral("USERI%1").arg(i), 0);
        d.vars.insert(QStringLiteral("USERR%1").arg(i), 0.0);
    }
    d.vars.insert(QStringLiteral("CLAYER"), QStringLiteral("0"));
    d.vars.insert(QStringLiteral("CECOLOR"), QStringLiteral("BYLAYER"));
    d.vars.insert(QStringLiteral("MEASUREMENT"), 1);
    d.vars.insert(QStringLiteral("INSUNITS"), 6);
}

QByteArray readFile(const QString& virtualPath, const QString& member)
{
    const std::optional<QString> host = vfs::toHost(virtualPath);
    QFile f(host.value_or(QString()));
    // The empty name above only serves to build the QFile. Testing host first keeps open() from
    // being tried when the path has no place on the host.
    if (!host || !f.open(QIODevice::ReadOnly))
        throw acadError(QStringLiteral("Cannot read the file %1").arg(virtualPath), member);
    return f.readAll();
}

// Adds a drawing and makes it the active one. It keeps the provisional name and has no path set
// until openDocument or saveDocument does so. It doesn't call changed(); the callers do that once
// the drawing is complete. The simulator must be held by a shared_ptr, because of
// shared_from_this().
DocPtr addDocument(AcadSim& sim, QByteArray content)
{
    AcadSim::State& s = sim.state();
    auto d = std::make_shared<SimDocument>();
    d->number = s.nextNumber++;
    d->name = QStringLiteral("Zeichnung%1.dwg").arg(d->number);
    d->content = std::move(content);
    initDocumentVariables(*d);
    d->object = makeDocument(sim.shared_from_this(), d);
    s.docs.append(d);
    s.active = d;
    return d;
}

// Names a file at most once among the open drawings.
DocPtr openedAs(AcadSim& sim, const QString& fullName)
{
    // Compares without regard to case, as Windows paths do. Drawings that were never saved have no
    // path and are passed over.
    for (const DocPtr& d : sim.state().docs)
        if (!d->fullName.isEmpty() && d->fullName.compare(fullName, Qt::CaseInsensitive) == 0)
            return d;
    return {};
}

// Holds the same names as computedVariable. A name added there belongs here too: a computed value
// is found first on reading, so a stored one would never be seen.
const QStringList& readOnlyVariables()
{
    static const QStringList names = {
        QStringLiteral("ACADVER"), QStringLiteral("DWGNAME"), QStringLiteral("DWGPREFIX"), QStringLiteral("DWGTITLED"),
        QStringLiteral("DBMOD"), QStringLiteral("CDATE"), QStringLiteral("DATE"), QStringLiteral("LOGINNAME"),
        QStringLiteral("PRODUCT"), QStringLiteral("PROGRAM"), QStringLiteral("PLATFORM"), QStringLiteral("TEMPPREFIX"),
        QStringLiteral("CMDACTIVE"), QStringLiteral("ACADPREFIX")};
    return names;
}

// Expects the name trimmed and in capitals. No value means that the name isn't computed and the
// caller looks in the stores. Names that describe the drawing throw when none is open.
std::optional<QVariant> computedVariable(AcadSim& sim, const QString& key, const QString& member)
{
    AcadSim::State& s = sim.state();
    if (key == QLatin1String("ACADVER"))
        return sim.options().acadver;
    if (key == QLatin1String("DWGNAME"))
        return activeDocument(sim, member)->name;
    if (key == QLatin1String("DWGPREFIX")) {
        const DocPtr d = activeDocument(sim, member);
        return d->fullName.isEmpty() ? s.productLocation + QChar('\\') : vfs::directoryOf(d->fullName);
    }
    if (key == QLatin1String("DWGTITLED"))
        return activeDocument(sim, member)->fullName.isEmpty() ? 0 : 1;
    if (key == QLatin1String("DBMOD"))
        return activeDocument(sim, member)->modified ? 1 : 0;
    if (key == QLatin1String("CDATE")) {
        const QDateTime now = QDateTime::currentDateTime();
        // The date stands before the point, the time behind it: 14:30:05.123 becomes 143005123 /
        // 1e9 = 0.143005123. A double of this size moves in steps of about 4e-9, so the last
        // millisecond digit is not exact.
        return now.toString(QStringLiteral("yyyyMMdd")).toDouble() +
               now.toString(QStringLiteral("hhmmsszzz")).toDouble() / 1e9;
    }
    if (key == QLatin1String("DATE")) {
        const QDateTime now = QDateTime::currentDateTime();
        // The Julian day number plus the elapsed part of the day, counted from midnight: at noon
        // 43200000 / 86400000 adds 0.5.
        return double(now.date().toJulianDay()) + now.time().msecsSinceStartOfDay() / 86400000.0;
    }
    if (key == QLatin1String("LOGINNAME")) {
        const QString user = qEnvironmentVariable("USER");
        return user.isEmpty() ? QStringLiteral("Planer") : user;
    }
    if (key == QLatin1String("PRODUCT"))
        return QStringLiteral("AutoCAD");
    if (key == QLatin1String("PROGRAM"))
        return QStringLiteral("acad");
    if (key == QLatin1String("PLATFORM"))
        return QStringLiteral("Linux (simulated AutoCAD)");
    if (key == QLatin1String("TEMPPREFIX"))
        return QStringLiteral("C:\\TEMP\\");
    if (key == QLatin1String("CMDACTIVE"))
        return 0;
    if (key == QLatin1String("ACADPREFIX")) {
        QString out;
        for (QString dir : sim.supportPath().split(QChar(';'), Qt::SkipEmptyParts)) {
            if (!dir.endsWith(QChar('\\')))
                dir += QChar('\\');
            out += dir + QChar(';');
        }
        return out;
    }
    return std::nullopt;
}

} // namespace

// Throws instead of returning null, so callers may use the result directly.
DocPtr activeDocument(AcadSim& sim, const QString& member)
{
    if (!sim.state().active)
        throw acadError(QStringLiteral("No drawing is open"), member);
    return sim.state().active;
}

// Does not check that the drawing is in the list; callers must pass one that is open.
void activate(AcadSim& sim, const DocPtr& doc)
{
    sim.state().active = doc;
    sim.changed();
}

QByteArray templateContent(AcadSim& sim, const QString& templatePath)
{
    // Only looks at the next number. addDocument takes it afterwards, so the name inside the
    // content and the name of the drawing agree.
    if (templatePath.trimmed().isEmpty())
        return makeDrawing(QStringLiteral("Zeichnung%1.dwg").arg(sim.state().nextNumber));
    const QString abs = vfs::absolute(templatePath);
    if (!vfs::isFile(abs))
        throw acadError(QStringLiteral("Template not found: %1").arg(templatePath));
    return readFile(abs, QString());
}

DocPtr newDocument(AcadSim& sim, const QString& templatePath)
{
    // The content is fetched before anything is added, so a missing template leaves the state and
    // the numbering as they were.
    const DocPtr d = addDocument(sim, templateContent(sim, templatePath));
    sim.changed();
    return d;
}

DocPtr openDocument(AcadSim& sim, const QString& path)
{
    if (path.trimmed().isEmpty())
        throw acadError(QStringLiteral("No file name given"));
    const QString abs = vfs::absolute(path);
    if (!vfs::isFile(abs))
        throw acadError(QStringLiteral("Error opening the drawing: %1 not found").arg(path));
    // An open drawing is brought to the front and not read again, which keeps its unsaved changes.
    if (const DocPtr open = openedAs(sim, abs)) {
        activate(sim, open);
        return open;
    }
    // Read before the old drawing is closed, so that a file that can't be read doesn't cost the
    // user the current one.
    const QByteArray content = readFile(abs, QString());
    // a single-document AutoCAD replaces its drawing
    const bool single = sim.release() == 14 || sim.state().appVars.value(QStringLiteral("SDI")).toInt() > 0;
    // Closes without asking and without saving, even if the drawing was modified.
    if (single && sim.state().active)
        closeDocument(sim, sim.state().active);
    const DocPtr d = addDocument(sim, content);
    d->name = vfs::fileNameOf(abs);
    d->fullName = abs;
    sim.changed();
    return d;
}

void saveDocument(AcadSim& sim, const DocPtr& doc, const QString& path)
{
    if (path.trimmed().isEmpty())
        throw acadError(QStringLiteral("No file name given"));
    QString abs = vfs::absolute(path);
    // Any dot in the name counts as an ending: plan becomes plan.dwg, plan.v2 stays.
    if (!vfs::fileNameOf(abs).contains(QChar('.')))
        abs += QStringLiteral(".dwg");
    const DocPtr other = openedAs(sim, abs);
    // Saving under the drawing's own path is allowed; only a different open drawing blocks it.
    if (other && other != doc)
        throw acadError(QStringLiteral("The file %1 is open in another drawing").arg(abs));
    if (!vfs::isDirectory(vfs::directoryOf(abs)))
        throw acadError(QStringLiteral("The folder %1 does not exist").arg(vfs::directoryOf(abs)));
    const std::optional<QString> host = vfs::toHost(abs);
    QSaveFile f(host.value_or(QString()));
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a short
    // write or any other failure leaves the existing file intact. The drawing's path, name and
    // modified flag change only after that.
    if (!host || !f.open(QIODevice::WriteOnly) || f.write(doc->content) != doc->content.size() || !f.commit())
        throw acadError(QStringLiteral("Cannot write the file %1").arg(abs));
    doc->fullName = abs;
    doc->name = vfs::fileNameOf(abs);
    doc->modified = false;
    sim.changed();
}

void closeDocument(AcadSim& sim, const DocPtr& doc)
{
    AcadSim::State& s = sim.state();
    // Tells those who still hold a pointer to the drawing that it is no longer open.
    doc->closed = true;
    s.docs.removeAll(doc);
    if (s.active == doc)
        s.active = s.docs.isEmpty() ? nullptr : s.docs.last();
    sim.changed();
}

// Computed values come first, then those of the active drawing, then those of the application; an
// earlier place hides the later ones.
QVariant getVariable(AcadSim& sim, const QString& name, const QString& member)
{
    const QString key = name.trimmed().toUpper();
    if (std::optional<QVariant> v = computedVariable(sim, key, member))
        return *v;
    AcadSim::State& s = sim.state();
    if (s.active && s.active->vars.contains(key))
        return s.active->vars.value(key);
    if (s.appVars.contains(key))
        return s.appVars.value(key);
    throw acadError(QStringLiteral("Error getting system variable %1").arg(name), member);
}

void setVariable(AcadSim& sim, const QString& name, const QVariant& value, const QString& member)
{
    const QString key = name.trimmed().toUpper();
    if (readOnlyVariables().contains(key))
        throw acadError(QStringLiteral("System variable %1 is read-only").arg(key), member);
    AcadSim::State& s = sim.state();
    // Same order as in getVariable, so a value is written where it is read. A name found in
    // neither store is refused, never created.
    QHash<QString, QVariant>* store = nullptr;
    if (s.active && s.active->vars.contains(key))
        store = &s.active->vars;
    else if (s.appVars.contains(key))
        store = &s.appVars;
    if (!store)
        throw acadError(QStringLiteral("Error setting system variable %1").arg(name), member);
    // The type of the stored value decides what is accepted, and the new value is converted to it,
    // so a variable never changes its type.
    const QVariant current = store->value(key);
    QVariant coerced;
    bool numeric = false;
    const double d = value.toDouble(&numeric);
    const bool isText = value.typeId() == QMetaType::QString;
    if (current.typeId() == QMetaType::QString) {
        if (!isText)
            throw acadError(QStringLiteral("Invalid input for %1").arg(key), member);
        coerced = value.toString();
    } else if (current.typeId() == QMetaType::Double) {
        if (isText || !numeric)
            throw acadError(QStringLiteral("Invalid input for %1").arg(key), member);
        coerced = d;
    } else {
        // A real passes if it has no fraction: 3.0 is stored as 3, 2.5 is refused.
        if (isText || !numeric || d != double(qint64(d)))
            throw acadError(QStringLiteral("Invalid input for %1").arg(key), member);
        coerced = int(d);
    }
    if (key == QLatin1String("SDI")) {
        const int v = coerced.toInt();
        if (v < 0 || v > 3)
            throw acadError(QStringLiteral("Value out of range for SDI"), member);
        if (v > 0 && s.docs.size() > 1)
            throw acadError(QStringLiteral("Cannot switch to single-document mode while several drawings are open"), member);
    }
    // Stored only after all checks, so a refused value leaves the old one in place.
    store->insert(key, coerced);
    sim.changed();
}

} // namespace orbi::acadsim
