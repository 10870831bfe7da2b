#pragma once
// The maker's program starter. The program is started detached with an argument list; no shell
// ever sees the arguments, so blanks, quotes and ";" in them stay literal.
#include <QString>
#include <QStringList>

#include <functional>

namespace orbi::maker {

// program: a virtual path ("C:\ORBIPLAN\DBK\IMPPOINT.EXE"), a host path, or a bare program name
// looked up on the PATH. directory: the working directory of the new process as a virtual path
// (empty: the program's own folder). arguments: passed one by one, unchanged.
// Returns true when the program was started; *pid receives its process id when given.
bool StartExtern(const QString& program, const QString& directory,
                 const QStringList& arguments = {}, qint64* pid = nullptr);

// The same, for a program the user waits for: started beside this program without waiting for
// it (it runs on when this program ends). False (reason in StartExternError) when the program or
// the folder is missing; when it cannot be started, or ends with a failure in its first seconds,
// failed receives a German reason later, on the GUI thread.
bool StartExternWatched(const QString& program, const QString& directory, const QStringList& arguments,
                        std::function<void(const QString& reason)> failed);

// The host program a StartExtern call would run (empty when none is found); for diagnostics.
QString StartExternResolve(const QString& program);
// Text of the last failure of StartExtern.
QString StartExternError();

} // namespace orbi::maker
