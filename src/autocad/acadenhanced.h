#pragma once
// Attaching, starting and preparing AutoCAD, opening and creating drawings, the Map version and
// the tree window (module _ACADEnhanced).
#include "platform/automation/dispatch.h"
#include "platform/base/service.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace orbi::autocad {

inline const QString kProductTitle = QStringLiteral("Orbiplan Tessaron Zelvi");

// Connects the program to AutoCAD: chooses the profile, checks the current release, attaches to
// a running AutoCAD or starts one, prepares profile, visibility, support and plot-style path
// (restarting AutoCAD when the support path changed), loads the product's LISP application.
// Shows its own messages, never raises.
void ACADSTART();

// Told what ACADSTART waits for while it waits for a restarting AutoCAD (the start-up shows it in
// its start window); the windows are painted during the wait, but take no input.
using StartNotice = std::function<void(const QString& text)>;
Service<StartNotice>& acadStartNotice();

// Makes release 15 with a Map or Land Development product the current AutoCAD in the registry.
void CHKACADCURVER();
// Makes the profile AutoCAD's active profile (creating it as a copy of the active one).
bool CHKACADPROFILE(const QString& profile);
// Puts the product's directories (and the installation's SUPPORT folder, where it has one) in
// front of AutoCAD's support path, takes the folders of another installation of the product off
// it (see supportpath.h), and puts its USR directory into the plot-style path. TRUE when the
// support path needed no change.
bool CHKACADSUPPORTPATH(const QString& sysPath, const QString& productTitle);

// Opens the drawing, or creates it from the prototype and saves it under the file name when it
// does not exist. TRUE when it created the drawing; FALSE when it opened an existing one or the
// creation failed (nothing is saved then).
bool ACADOPEN(const QString& file, const QString& prototype = {});
// A new drawing from the prototype (empty: AutoCAD's default), prepared by "(F:STANDARD) " and
// shown in front.
void ACADNEW(const QString& prototype = {});
// The same, telling whether a drawing was created; the document created, when known.
bool acadNewDrawing(const QString& prototype, automation::DispatchPtr* created = nullptr);
// Leaves AutoCAD's caption alone; returns FALSE.
bool SETACADCAPTION(const QString& caption = {});

// The version text of AutoCAD Map (map_version), or "?" when AutoCAD did not answer.
QString GETMAPVERSION();
// The maker's tree control in a dockable window of AutoCAD captioned "Orbiplan".
void ACADLOADTREE();
// Hands the server to the tree control of every dockable window captioned "Orbiplan".
void ACADSETOPSERVER(const QVariant& server);

} // namespace orbi::autocad
