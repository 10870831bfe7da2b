#pragma once
// The product's entries on AutoCAD's support path. An installation puts its own folders there
// (SYS, PRG, GFK, USR, MNU, the terrain model's DGM, the AutoCAD support folder SUPPORT of the
// delivered blocks and patterns); one AutoCAD profile serves whichever installation runs, so
// when another installation runs, its folders replace those of the one before instead of
// piling up behind them (every block would be found twice). What the user put there stays.
//
// Paths are virtual ("C:\PLANUNG\SYS"); entries compare without regard to letter case or a
// trailing backslash.
#include <QString>
#include <QStringList>

namespace orbi::autocad {

// The folder names below an installation's root that are the product's entries.
QStringList INSTALLATIONSUPPORTFOLDERS();

// Whether a ";"-separated folder list holds the folder as one of its entries.
bool HASSUPPORTENTRY(const QString& list, const QString& folder);

struct SupportPathChange {
    QString path;        // the new support path
    QStringList added;   // the installation's entries put in front, in order
    QStringList removed; // the entries of other installations taken out, as the path spelt them
    bool changed() const { return !added.isEmpty() || !removed.isEmpty(); }
};

// The support path with the entries wanted (the installation's folders, in order) that it lacks
// in front, each followed by ";", and without the entries of any other installation of the
// product. An entry "<P>\<folder of INSTALLATIONSUPPORTFOLDERS>" belongs to another installation
// when P is not the root and P is an installation of the product: the path holds P's SYS, PRG,
// GFK, USR and MNU (as an installation's start leaves them), or P's work folder "DBK" holds the
// program's INI file "ORBIPLAN.INI". The user's own entries keep their order and spelling.
SupportPathChange PLACEINSTALLATIONFOLDERS(const QString& supportPath, const QString& root, const QStringList& wanted);

} // namespace orbi::autocad
