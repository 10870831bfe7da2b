// The program opnt14 as the tests of the whole program start it: boxes are answered from a
// script instead of a person. ORBI_UI_JOURNAL names a file that receives one line per box, dialog
// or beep ("kind TAB title TAB text TAB answer", line breaks of the text written as "\\n");
// ORBI_UI_SCRIPT names a file of lines "title TAB answer" ("*" any title), each answering one box
// of that title, in order; a line whose answer is a path ("title TAB C:\\IN\\X.PED") answers a
// file dialog of that title with that file (its first filter). A box the script does not answer
// gets the cautious answer, other file and folder dialogs are cancelled.
// ORBI_UI_STATUS names a file that receives the status line's texts.
// ORBI_XBASE_PAUSE ("POINT TAB FILE TAB ARMED TAB PAUSED TAB GOON") stops the program once at the
// table engine's fault point POINT while it holds the write lock of FILE (a host path), once the
// file ARMED exists: it writes the file PAUSED and waits, its locks held, until GOON exists.
#include "app/program.h"
#include "core/services.h"
#include "road_walker.h"
#include "platform/ui/uiservice.h"
#include "platform/xbase/intent.h"

#include <QDialog>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

namespace {

class BoxScript : public orbi::ui::Responder {
public:
    BoxScript(QString journal, const QString& script) : m_journal(std::move(journal))
    {
        QFile f(script);
        if (!script.isEmpty() && f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QStringList parts = line.split(QLatin1Char('\t'));
                if (parts.size() < 2)
                    continue;
                bool number = false;
                const int answer = parts.at(1).trimmed().toInt(&number);
                if (number)
                    m_answers.append({parts.at(0), answer});
                else
                    m_files.append({parts.at(0), parts.at(1).trimmed()});
            }
        }
    }
    int messageBox(QWidget*, const QString& title, const QString& text, unsigned,
                   const orbi::ui::MessageBoxSpec& spec) override
    {
        int answer = spec.cautiousAnswer;
        for (qsizetype i = 0; i < m_answers.size(); ++i) {
            if (m_answers.at(i).first == QLatin1String("*") || m_answers.at(i).first == title) {
                answer = m_answers.takeAt(i).second;
                break;
            }
        }
        record(orbi::ui::InteractionKind::MessageBox, title, text, answer);
        return answer;
    }
    orbi::ui::FileDialogResult fileDialog(orbi::ui::InteractionKind kind, QWidget*,
                                          const orbi::ui::FileDialogRequest& request) override
    {
        for (qsizetype i = 0; i < m_files.size(); ++i) {
            if (m_files.at(i).first != request.title)
                continue;
            orbi::ui::FileDialogResult chosen;
            chosen.accepted = true;
            chosen.path = m_files.takeAt(i).second;
            chosen.paths = {chosen.path};
            chosen.filterIndex = 1;
            record(kind, request.title, chosen.path, 1);
            return chosen;
        }
        record(kind, request.title, request.fileName, 0);
        return {};
    }
    QString folderDialog(QWidget*, const QString& title, const QString&) override
    {
        record(orbi::ui::InteractionKind::Folder, title, QString(), 0);
        return {};
    }
    bool printerSetup(QWidget*) override
    {
        record(orbi::ui::InteractionKind::PrinterSetup, QString(), QString(), 0);
        return false;
    }
    std::optional<QString> input(QWidget*, const QString& title, const QString& prompt, bool, const QString&) override
    {
        record(orbi::ui::InteractionKind::Input, title, prompt, 0);
        return std::nullopt;
    }
    int modalDialog(QDialog* dialog) override
    {
        // A dialog the walk ran may be gone when it returns.
        const QString title = dialog->windowTitle();
        const QString className = QString::fromLatin1(dialog->metaObject()->className());
        int walked = 0;
        const bool answered = orbi::test::answerDialogOfWalk(dialog, &walked);
        record(orbi::ui::InteractionKind::Dialog, title, className, answered ? walked : 0);
        return answered ? walked : 0;
    }
    void beep(orbi::ui::BeepKind kind) override
    {
        record(orbi::ui::InteractionKind::Beep, QString(), QString::number(int(kind)), 0);
    }

private:
    void record(orbi::ui::InteractionKind kind, const QString& title, QString text, int answer)
    {
        if (m_journal.isEmpty())
            return;
        text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        QFile f(m_journal);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
            f.write((orbi::ui::interactionKindName(kind) + QLatin1Char('\t') + title + QLatin1Char('\t') + text
                     + QLatin1Char('\t') + QString::number(answer) + QLatin1Char('\n'))
                        .toUtf8());
        }
    }
    QString m_journal;
    QList<QPair<QString, int>> m_answers;
    QList<QPair<QString, QString>> m_files; // title, the file chosen
};

// Whether this process holds the write lock of a byte of the file (asked from a descriptor of
// its own, which sees the locks of the engine's descriptors as another process would).
bool writeLocked(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock fl = {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_WRLCK;
    ::close(fd);
    return held;
}

QStringList g_pause;

void pauseAtFaultPoint(const char* point)
{
    if (g_pause.size() < 5 || g_pause.at(0) != QLatin1String(point) || !QFile::exists(g_pause.at(2))
        || !writeLocked(g_pause.at(1)))
        return;
    const QStringList pause = g_pause;
    g_pause.clear(); // once
    QFile paused(pause.at(3));
    if (paused.open(QIODevice::WriteOnly))
        paused.write("paused\n");
    paused.close();
    while (!QFile::exists(pause.at(4)))
        QThread::msleep(50);
}

void pauseFromEnvironment()
{
    g_pause = qEnvironmentVariable("ORBI_XBASE_PAUSE").split(QLatin1Char('\t'));
    if (g_pause.size() >= 5)
        orbi::xbase::g_faultHook = pauseAtFaultPoint;
}

// ORBI_UI_STATUS names a file that receives every text the status line shows, a line each (an
// empty line when it is cleared).
void journalStatusLine()
{
    const QString file = qEnvironmentVariable("ORBI_UI_STATUS");
    if (file.isEmpty())
        return;
    orbi::core::services().update([file](orbi::core::Services& s) {
        s.statusText = [shown = s.statusText, file](const QString& text) {
            if (shown)
                shown(text);
            QFile f(file);
            if (f.open(QIODevice::WriteOnly | QIODevice::Append))
                f.write((QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('\n')).toUtf8());
        };
    });
}

void answerBoxesFromScript()
{
    pauseFromEnvironment();
    journalStatusLine();
    const QString journal = qEnvironmentVariable("ORBI_UI_JOURNAL");
    const QString script = qEnvironmentVariable("ORBI_UI_SCRIPT");
    if (journal.isEmpty() && script.isEmpty())
        return;
    static BoxScript responder(journal, script);
    orbi::ui::setResponder(&responder);
    orbi::test::startWalkFromEnvironment();
}

} // namespace

int main(int argc, char** argv) { return orbi::app::RUNPROGRAM(argc, argv, answerBoxesFromScript); }
