/*
 * Helpers over the virtual drives of vfs, along with text, list, beep and dialog functions. Both
 * choosers finish the same way: an absolute path is returned as it is, another goes through
 * vfs::toVirtual, and a failed conversion gives an empty string, which a caller cannot tell from a
 * cancelled dialog. RESTOREWORKPATH relies on gcStartDrive and gcStartDirectory having been filled
 * before. MEMCHECK asks the slot of memoryCheck at each call, so a check can be installed at run
 * time.
 */
#include "core/fun_Allgemein.h"

#include "core/funApp.h"
#include "maker/mydir.h"
#include "platform/uicore/uiservice.h"
#include "platform/vfs/vfs.h"

#include <QDebug>

namespace orbi::core {

bool RESTOREWORKPATH()
{
    // The drive goes first: the fallback "\" names no drive and so depends on the current one.
    if (!gcStartDrive.isEmpty())
        vfs::setCurrentDrive(gcStartDrive.at(0));
    return vfs::setCurrentDirectory(gcStartDirectory.isEmpty() ? QStringLiteral("\\") : gcStartDirectory);
}

bool CHANGEPATH(const QString& path)
{
    const QString p = path.trimmed();
    // A colon in second place marks a drive; shorter text, even empty text, is passed on as a
    // plain directory.
    if (p.size() < 2 || p.at(1) != QLatin1Char(':'))
        return vfs::setCurrentDirectory(p);
    // For "D:" alone nothing is left after the drive, so "." is set and D keeps its own current
    // directory.
    vfs::setCurrentDrive(p.at(0));
    // "D:\X" from the root of D; "D:X" relative to D's current directory.
    return vfs::setCurrentDirectory(p.mid(2).isEmpty() ? QStringLiteral(".") : p.mid(2));
}

QString MAKEFULLPATHNAME(const QString& directory)
{
    QString dir = directory;
    if (dir.mid(1, 2) != QLatin1String(":\\")) {
        const QString drive(vfs::currentDrive());
        // Only the current drive is filled in; the current directory plays no part, so a relative
        // name lands under the root.
        if (dir.startsWith(QLatin1Char('\\')))
            dir = drive + QLatin1Char(':') + dir;
        else
            dir = drive + QStringLiteral(":\\") + dir;
    }
    if (!dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('\\');
    return dir;
}

QString GETPFAD(const QString& title)
{
    QString chosen = ui::folderDialog(nullptr, title);
    // Anything from the first NUL on is cut off, so a result that starts with NUL counts as
    // cancelled.
    const qsizetype nul = chosen.indexOf(QChar(0));
    if (nul >= 0)
        chosen.truncate(nul);
    if (chosen.isEmpty())
        return {};
    if (vfs::isAbsolute(chosen))
        return chosen;
    return vfs::toVirtual(chosen).value_or(QString());
}

QString STRNOUMLAUT(const QString& text)
{
    // The text can grow: "Größe" with 5 characters becomes "Groesse" with 7.
    QString s = text;
    s.replace(QChar(0xE4), QLatin1String("ae"));
    s.replace(QChar(0xF6), QLatin1String("oe"));
    s.replace(QChar(0xFC), QLatin1String("ue"));
    s.replace(QChar(0xC4), QLatin1String("Ae"));
    s.replace(QChar(0xD6), QLatin1String("Oe"));
    s.replace(QChar(0xDC), QLatin1String("Ue"));
    s.replace(QChar(0xDF), QLatin1String("ss"));
    return s;
}

QVariantList ADIFF(const QVariantList& a, const QVariantList& b)
{
    QVariantList result;
    for (const QVariant& x : a) {
        bool match = false;
        if (x.metaType() == QMetaType::fromType<QVariantList>()) {
            const QVariantList xl = x.toList();
            for (const QVariant& y : b) {
                if (y.metaType() != QMetaType::fromType<QVariantList>())
                    continue;
                const QVariantList yl = y.toList();
                // Only first items are compared: {"P_NR", "N"} in a is dropped when b holds
                // {"P_NR", "C"}. Empty lists match nothing, so an empty list in a stays in the
                // result.
                if (!xl.isEmpty() && !yl.isEmpty() && xl.first() == yl.first()) {
                    match = true;
                    break;
                }
            }
        } else {
            match = b.contains(x);
        }
        if (!match)
            result << x;
    }
    return result;
}

Service<std::function<int()>>& memoryCheck()
{
    static Service<std::function<int()>> slot;
    return slot;
}

void MEMCHECK(const char* procedure, int line)
{
    // Held by value, so both check points run the same function.
    const std::function<int()> check = memoryCheck().get();
    if (!check)
        return;
    const auto verify = [&](const char* title) {
        const int code = check();
        if (code == 0)
            return;
        ui::messageBox(nullptr, QString::fromLatin1(title),
                       QString::number(code) + QStringLiteral("\r\n Proc: ") + QString::fromLatin1(procedure ? procedure : "")
                           + QStringLiteral("\r\n Line: ") + QString::number(line),
                       ui::mb::OK);
    };
    verify("MemCheckPoint #1");
    // The forced collection: what nothing refers to is freed already.
    verify("MemCheckPoint #2");
}

void INFOBEEP()
{
    ui::beep(ui::BeepKind::Info);
}

void WARNINGBEEP()
{
    ui::beep(ui::BeepKind::Warning);
}

void ERRORBEEP()
{
    ui::beep(ui::BeepKind::Error);
}

bool VALIDFILENAME(const QString& text)
{
    // back() below needs at least one character.
    if (text.isEmpty())
        return false;
    static const QString allowed =
        QStringLiteral("-_1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return allowed.contains(text.back());
}

void NOTNULL(QVariant& variable, const QVariant& value)
{
    // Validity decides, not content: a valid QVariant holding an empty string still overwrites the
    // variable.
    if (value.isValid())
        variable = value;
}

QVariantList FileRow::toList() const
{
    return {name, attributes, size, date, time};
}

QList<FileRow> LB_DATEIENFILL(const QString& directory, const QString& mask)
{
    const QString upperMask = mask.toUpper();
    QString dir = directory;
    // Only blanks are trimmed and no backslash is added, so the directory must bring its own:
    // "D:\PLAN\" and "*.dwg" give "D:\PLAN\*.DWG".
    while (dir.endsWith(QLatin1Char(' ')))
        dir.chop(1);
    QList<FileRow> rows;
    for (const auto& entry : maker::MyDir(dir + upperMask)) {
        FileRow row;
        row.name = entry.name;
        row.attributes = entry.attributes;
        row.size = entry.size;
        row.date = entry.date.toString(QStringLiteral("dd.MM.yy"));
        row.time = entry.time;
        rows << row;
    }
    // The result thus has at least one row; callers must not take the placeholder for a file.
    if (rows.isEmpty()) {
        FileRow none;
        none.name = upperMask.contains(QLatin1String("DWG")) ? QStringLiteral("[NAMENLOS]")
                                                              : QStringLiteral("[keine]");
        none.attributes = QStringLiteral(" ");
        none.size = 0;
        none.date = QStringLiteral("00.00.00");
        none.time = QStringLiteral("00:00:00");
        rows << none;
    }
    return rows;
}

QString SUCHEDWG(QWidget* owner)
{
    ui::FileDialogRequest request;
    request.fileName = QStringLiteral("*.DWG");
    request.filters = {{QStringLiteral("*.DWG"), QStringLiteral("AutoCAD-Zeichnungen")}};
    const ui::FileDialogResult result = ui::openFileDialog(owner, request);
    if (!result.accepted || result.path.isEmpty())
        return {};
    if (vfs::isAbsolute(result.path))
        return result.path;
    return vfs::toVirtual(result.path).value_or(QString());
}

void DEBOUT(const QString& text)
{
    // The limit counts UTF-16 units; noquote keeps quotes and backslashes unescaped.
    qDebug().noquote() << text.left(507);
}

} // namespace orbi::core
