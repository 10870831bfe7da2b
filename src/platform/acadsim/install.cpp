/*
 * Writes the registry entries of a simulated AutoCAD installation and supplies the default
 * products and paths for them. install writes the current release, hands release 14 and then
 * release 15 to installRelease, and finally registers the automation class names. Values go
 * through writeIfMissing, which decides between keeping and replacing what is there. Failures are
 * gathered in one flag instead of stopping the run, so a single bad write leaves the other entries
 * in place. The path helpers are also used here to build the keys, which keeps writers and readers
 * on the same spelling.
 */
#include "platform/acadsim/install.h"

#include "platform/registry/registry.h"

namespace orbi::acadsim {

using registry::Hive;

namespace {

// An identifier of our own for the simulated application class.
const char kClsid[] = "{4F7A2C10-5D1E-4B8A-9C3F-0A15ACAD5151}";

// A value that exists counts as present even when its text is empty, and leaving it alone is
// reported as success. That makes a repeated install harmless to later changes unless overwrite is
// set.
bool writeIfMissing(Hive hive, const QString& key, const QString& name, const QString& value, bool overwrite)
{
    if (!overwrite && registry::readValue(hive, key, name).has_value())
        return true;
    return registry::writeString(hive, key, name, value);
}

bool installRelease(const QString& releaseKey, const QList<Product>& products, QString current,
                    const InstallOptions& o)
{
    // A release without products is simply not installed: not even its key is created, and this is
    // no failure.
    if (products.isEmpty())
        return true;
    // Taken by value in the signature so that the default can be filled in here. first() needs the
    // non-empty list checked above.
    if (current.isEmpty())
        current = products.first().key;
    bool ok = registry::createKey(Hive::LocalMachine, releaseKeyPath(releaseKey));
    // The call stands before && ok on purpose. The other way round, one failure would
    // short-circuit every later write.
    ok = writeIfMissing(Hive::LocalMachine, releaseKeyPath(releaseKey), QStringLiteral("CurVer"), current, o.overwrite) && ok;
    for (const Product& p : products) {
        const QString key = releaseKeyPath(releaseKey) + QChar('\\') + p.key;
        ok = writeIfMissing(Hive::LocalMachine, key, QStringLiteral("ProductName"), p.name, o.overwrite) && ok;
        ok = writeIfMissing(Hive::LocalMachine, key, QStringLiteral("Release"), p.release, o.overwrite) && ok;
        ok = writeIfMissing(Hive::LocalMachine, key, QStringLiteral("AcadLocation"), p.location, o.overwrite) && ok;
        ok = writeIfMissing(Hive::LocalMachine, key, QStringLiteral("Language"), QStringLiteral("Deutsch"), o.overwrite) && ok;

        // Profiles belong to the user, so they go to the current user's hive, under the same
        // release and product path as the machine-wide values.
        const QString profiles = profilesKeyPath(releaseKey, p.key);
        ok = writeIfMissing(Hive::CurrentUser, profiles, QString(), o.activeProfile, o.overwrite) && ok;
        for (const QString& profile : o.profiles) {
            const QString general = profiles + QChar('\\') + profile + QStringLiteral("\\General");
            ok = writeIfMissing(Hive::CurrentUser, general, QStringLiteral("ACAD"), defaultSupportPath(p.location), o.overwrite) && ok;
            ok = writeIfMissing(Hive::CurrentUser, general, QStringLiteral("PrinterStyleSheetDir"),
                                defaultPrinterStyleSheetPath(p.location), o.overwrite) && ok;
        }
    }
    return ok;
}

} // namespace

QList<Product> defaultProducts15()
{
    return {
        {QStringLiteral("ACAD-1001:407"), QStringLiteral("AutoCAD Map 2000"), QStringLiteral("15.0"),
         QStringLiteral("C:\\Programme\\AutoCAD Map 2000")},
        {QStringLiteral("ACAD-1005:407"), QStringLiteral("Autodesk Land Development Desktop R2"), QStringLiteral("15.0"),
         QStringLiteral("C:\\Programme\\Land Desktop R2")},
    };
}

Product defaultProduct14()
{
    return {QStringLiteral("ACAD-5001:407"), QStringLiteral("AutoCAD Map 3.0"), QStringLiteral("14.0"),
            QStringLiteral("C:\\Programme\\AutoCAD Map 3")};
}

InstallOptions defaultInstallation()
{
    // Only the release 15 products are filled in; release 14 stays empty and is therefore skipped
    // by installRelease.
    InstallOptions o;
    o.release15 = defaultProducts15();
    return o;
}

QString releaseKeyPath(const QString& releaseKey)
{
    return QString::fromLatin1(kAutodeskKey) + QChar('\\') + releaseKey;
}

QString profilesKeyPath(const QString& releaseKey, const QString& productKey)
{
    return releaseKeyPath(releaseKey) + QChar('\\') + productKey + QStringLiteral("\\Profiles");
}

// Joins four folders with semicolons. For D:\Acad the result is
// D:\Acad\SUPPORT;D:\Acad\FONTS;D:\Acad\HELP;D:\Acad\EXPRESS. The location must come without a
// trailing backslash.
QString defaultSupportPath(const QString& location)
{
    return location + QStringLiteral("\\SUPPORT;") + location + QStringLiteral("\\FONTS;") + location +
           QStringLiteral("\\HELP;") + location + QStringLiteral("\\EXPRESS");
}

QString defaultPrinterStyleSheetPath(const QString& location) { return location + QStringLiteral("\\Plot Styles"); }

bool install(const InstallOptions& o)
{
    bool ok = registry::createKey(Hive::LocalMachine, QString::fromLatin1(kAutodeskKey));
    // An option explicitly set to empty falls back to release 15 as well, so CurVer never names an
    // empty release.
    const QString releaseKey = o.currentRelease.isEmpty() ? QStringLiteral("R15.0") : o.currentRelease;
    ok = writeIfMissing(Hive::LocalMachine, QString::fromLatin1(kAutodeskKey), QStringLiteral("CurVer"), releaseKey,
                        o.overwrite) && ok;
    // release 14 first, so that the keys list the releases in the order they were installed
    ok = installRelease(QStringLiteral("R14.0"), o.release14, o.currentProduct14, o) && ok;
    ok = installRelease(QStringLiteral("R15.0"), o.release15, o.currentProduct15, o) && ok;

    // The general and the versioned class name get the same identifier, so both lead to one class.
    const QString clsid = QString::fromLatin1(kClsid);
    ok = writeIfMissing(Hive::ClassesRoot, QStringLiteral("AutoCAD.Application"), QString(),
                        QStringLiteral("AutoCAD Application"), o.overwrite) && ok;
    ok = writeIfMissing(Hive::ClassesRoot, QStringLiteral("AutoCAD.Application\\CLSID"), QString(), clsid, o.overwrite) && ok;
    ok = writeIfMissing(Hive::ClassesRoot, QStringLiteral("AutoCAD.Application\\CurVer"), QString(),
                        QStringLiteral("AutoCAD.Application.15"), o.overwrite) && ok;
    ok = writeIfMissing(Hive::ClassesRoot, QStringLiteral("AutoCAD.Application.15"), QString(),
                        QStringLiteral("AutoCAD Application"), o.overwrite) && ok;
    ok = writeIfMissing(Hive::ClassesRoot, QStringLiteral("AutoCAD.Application.15\\CLSID"), QString(), clsid,
                        o.overwrite) && ok;
    return ok;
}

} // namespace orbi::acadsim
