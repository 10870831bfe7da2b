#pragma once
// Small helpers shared by the tests of every folder.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <qnamespace.h>

class QWidget;

namespace orbi::test {

// Folder of the tables written by an independent xBase engine (tests/fixtures, its dbf folder).
QString fixturesDir();
// Folder of this repository's own small fixtures (tests/fixtures).
QString ownFixturesDir();
// Whole content of a host file; empty when it cannot be read.
QByteArray readHostFile(const QString& path);
// Writes bytes to a host file, creating its folder; returns false on failure.
bool writeHostFile(const QString& path, const QByteArray& bytes);
// The environment for a copy of this test program that runs one test of its own: the variables
// that give this process its share of the suite are left out, so the child runs its one test.
QProcessEnvironment childTestEnvironment();
// A key pressed and released on the widget with the keyboard focus (the window's, when none has
// it), as the keyboard does: shortcuts and mnemonics get their chance first.
void pressKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

} // namespace orbi::test
