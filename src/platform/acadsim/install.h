#pragma once
// The registry keys an installation of AutoCAD Map / Land Development Desktop leaves behind, in
// the emulated registry (orbi::registry), and the reads the simulated AutoCAD makes of them:
//
// HKEY_LOCAL_MACHINE Software\Autodesk\AutoCAD                "CurVer" = "R15.0"
//                    Software\Autodesk\AutoCAD\R15.0          "CurVer" = product key
//                    Software\Autodesk\AutoCAD\R15.0\<key>    "ProductName", "Release", "AcadLocation"
// HKEY_CURRENT_USER  Software\Autodesk\AutoCAD\R15.0\<key>\Profiles            default = active profile
//                    ...\Profiles\<profile>\General            "ACAD" (support path),
//                                                              "PrinterStyleSheetDir"
// HKEY_CLASSES_ROOT  AutoCAD.Application (CLSID, CurVer), AutoCAD.Application.15 (CLSID)
// (the same under R14.0 for an installed release 14).
#include <QList>
#include <QString>
#include <QStringList>

namespace orbi::acadsim {

struct Product {
    QString key; // "ACAD-1001:407"
    QString name; // "AutoCAD Map 2000"
    QString release; // "15.0"
    QString location; // "C:\Programme\AutoCAD Map 2000"
};

inline constexpr char kAutodeskKey[] = "Software\\Autodesk\\AutoCAD";
inline constexpr char kUnnamedProfile[] = "<<Unnamed Profile>>";

struct InstallOptions {
    QList<Product> release15; // default: AutoCAD Map 2000 and Land Development Desktop
    QString currentProduct15; // default: the first of release15
    QList<Product> release14; // default: none
    QString currentProduct14;
    QString currentRelease = QStringLiteral("R15.0");
    QStringList profiles{QString::fromLatin1(kUnnamedProfile)};
    QString activeProfile = QString::fromLatin1(kUnnamedProfile);
    // Rewrite values that exist; otherwise only what is missing is written, so an installation
    // keeps the changes made since (current release, profiles, support paths).
    bool overwrite = false;
};

InstallOptions defaultInstallation();
QList<Product> defaultProducts15();
Product defaultProduct14();

// Writes the installation into the registry. False when a hive cannot be written.
bool install(const InstallOptions& options = defaultInstallation());

// "Software\Autodesk\AutoCAD\R15.0"
QString releaseKeyPath(const QString& releaseKey);
// "Software\Autodesk\AutoCAD\R15.0\<product>\Profiles" (HKEY_CURRENT_USER)
QString profilesKeyPath(const QString& releaseKey, const QString& productKey);
QString defaultSupportPath(const QString& location);
QString defaultPrinterStyleSheetPath(const QString& location);

} // namespace orbi::acadsim
