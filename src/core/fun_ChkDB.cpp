#include "core/fun_ChkDB.h"

#include "core/dbStructure.h"
#include "core/dbzaehler.h"
#include "core/funApp.h"
#include "core/pm_DB_VO.h"
#include "core/services.h"
#include "maker/tableorders.h"

#include "maker/dbzeichn.h"
#include "platform/uicore/uiservice.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/memo.h"
#include "platform/xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orbi::core {

namespace {


const QString kTitle = QStringLiteral("Datenprüfung");

void step(const char* name)
{
    if (const auto& h = conversionHook().get())
        h(QString::fromLatin1(name));
}

QString host(const QString& virtualPath)
{
    const auto h = vfs::toHost(virtualPath);
    if (!h)
        throw xbase::Error(xbase::EG_OPEN, QStringLiteral("Open error: the drive is not mapped"), virtualPath, ENOENT);
    return *h;
}

bool hasField(const STRUCTURE& s, const char* name)
{
    for (const auto& f : s)
        if (f.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool hasMemo(const STRUCTURE& s)
{
    for (const auto& f : s)
        if (f.type == 'M')
            return true;
    return false;
}

void warn(const QString& text)
{
    LOGGING(QStringLiteral("Datenprüfung: ") + QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    ui::messageBox(nullptr, kTitle, text, ui::mb::OK | ui::mb::ICONWARNING);
}

void reportMissingMemo(const QString& memoFile)
{
    warn(QStringLiteral("Ich habe die Memodatei ") + memoFile
         + QStringLiteral(" nicht gefunden!\r\nDie Projekte bleiben erhalten, ihre Beschreibungen sind leer."));
}

bool sameContent(const QString& hostA, const QString& hostB)
{
    QFile a(hostA);
    QFile b(hostB);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    while (!a.atEnd()) {
        if (a.read(1 << 16) != b.read(1 << 16))
            return false;
    }
    return true;
}

// Whether a table's version byte asks for a dBASE III memo file (".DBT").
bool namesDbtMemo(const QString& virtualDbf)
{
    const auto h = vfs::toHost(virtualDbf);
    QFile f(h.value_or(QString()));
    char version = 0;
    if (!h || !f.open(QIODevice::ReadOnly) || !f.getChar(&version))
        return false;
    const auto v = static_cast<unsigned char>(version);
    return v == 0x83 || v == 0x87 || v == 0x8B;
}

// Gives a file a second name in the same folder (a hard link, else a complete copy), so that the
// file keeps its first name until the new table replaces it.
void secondName(const QString& hostFrom, const QString& hostTo)
{
    if (QFileInfo::exists(hostTo))
        return; // the same content, checked before
    if (::link(QFile::encodeName(hostFrom).constData(), QFile::encodeName(hostTo).constData()) == 0)
        return;
    const QString temp = xbase::tempPathBeside(hostTo);
    if (!QFile::copy(hostFrom, temp))
        throw xbase::Error(xbase::EG_WRITE, QStringLiteral("Cannot copy the file"), hostFrom, EIO);
    {
        xbase::File f;
        f.open(temp, xbase::File::Mode::ReadWrite);
        f.sync();
    }
    if (::link(QFile::encodeName(temp).constData(), QFile::encodeName(hostTo).constData()) != 0) {
        const int err = errno;
        QFile::remove(temp);
        throw xbase::Error(xbase::EG_WRITE, QStringLiteral("Cannot give the file its second name"), hostTo, err);
    }
    QFile::remove(temp);
}

void syncFile(const QString& hostPath)
{
    xbase::File f;
    f.open(hostPath, xbase::File::Mode::ReadWrite);
    f.sync();
}

// ---- the drawing notes of converted projects --------------------------------------------------
//
// The drawing notes ("DBZEICHN.DBF") name their project by its number. A converted project gets a
// new number, so its notes are renumbered with it: beside the notes table a renumbered copy
// (kPendingNotes) is made before the converted project table is put in place; once it is, the
// copy replaces the notes table. A run killed in between leaves the copy, which the next check
// puts in place before anything opens the notes; a copy beside a table still in the older layout
// is from a conversion that did not finish and goes.

const QString kPendingNotes = QStringLiteral("DBZEICHN_New.DBF");

QString notesIndexOf(const QString& hostDbf)
{
    return hostDbf.left(hostDbf.size() - QFileInfo(hostDbf).suffix().size()) + QStringLiteral("CDX");
}

// Writes the renumbered copy of the notes table: a note of an older number gets its project's new
// number; a note of a number that no converted project had keeps it, unless a converted project
// now has that number (then the note is marked deleted, so it does not turn up at another
// project's drawing; its bytes stay in the file). Nothing is written when there is nothing to
// renumber.
void prepareNotes(const QString& hostNotes, const QString& hostPending, const QHash<qint64, qint64>& numbers)
{
    QFile::remove(hostPending);
    if (numbers.isEmpty() || !QFileInfo(hostNotes).isFile())
        return;
    QByteArray bytes;
    {
        QFile in(hostNotes);
        if (!in.open(QIODevice::ReadOnly))
            throw xbase::Error(xbase::EG_OPEN, QStringLiteral("Cannot read the drawing notes"), hostNotes, EIO);
        bytes = in.readAll();
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const xbase::DbfHeader h = xbase::parseDbfHeader(data, std::size_t(bytes.size()), hostNotes);
    const xbase::FieldInfo* number = nullptr;
    for (const auto& f : h.fields)
        if (qstrcmp(f.name, "P_NR") == 0 && f.type == 'N')
            number = &f;
    if (!number || h.recordLen == 0)
        return;
    QSet<qint64> given;
    for (const qint64 n : numbers)
        given.insert(n);
    // Shared tables count their records by the file's size; the header may lag behind.
    const qint64 records = (bytes.size() - h.headerLen) / h.recordLen;
    int renumbered = 0;
    int hidden = 0;
    for (qint64 r = 0; r < records; ++r) {
        char* record = bytes.data() + h.headerLen + r * h.recordLen;
        char* field = record + number->offset;
        bool ok = false;
        const qint64 old = QByteArray(field, number->len).trimmed().toLongLong(&ok);
        if (!ok)
            continue;
        if (const auto it = numbers.constFind(old); it != numbers.constEnd()) {
            const QByteArray text = QByteArray::number(*it).rightJustified(number->len, ' ', true);
            std::memcpy(field, text.constData(), std::size_t(number->len));
            ++renumbered;
        } else if (given.contains(old) && record[0] != '*') {
            record[0] = '*';
            ++hidden;
        }
    }
    xbase::replaceDurably(hostPending, bytes);
    LOGGING(QStringLiteral("Zeichnungsnotizen umgewandelter Projekte: %1 umnummeriert, %2 ohne Projekt verborgen")
                .arg(renumbered)
                .arg(hidden));
}

// Puts a renumbered copy of the notes in place of the notes table. The old index file goes first:
// its keys hold the old numbers, and the table builds its order anew when the index is missing.
void finishNotes(const QString& hostNotes, const QString& hostPending)
{
    if (!QFileInfo(hostPending).isFile())
        return;
    const QString index = notesIndexOf(hostNotes);
    if (QFileInfo::exists(index)) {
        if (!QFile::remove(index))
            throw xbase::Error(xbase::EG_WRITE, QStringLiteral("Cannot erase the index of the drawing notes"), index, EIO);
        xbase::fsyncDirectoryOf(index);
    }
    xbase::atomicReplace(hostNotes, hostPending);
}

// Converts the older table in place of "PROJEKTE.DBF". False (with a message) when the
// conversion could not run; the older table then stays as it is.
bool convertOlderTable(const QString& work, const STRUCTURE& older, bool memoMissing)
{
    const QString dbf = host(work + QStringLiteral("PROJEKTE.DBF"));
    const QString dir = QFileInfo(dbf).absolutePath();
    const QString dbt = host(work + QStringLiteral("PROJEKTE.DBT"));
    const QString xdbf = host(work + QStringLiteral("x_PROJEKTE.DBF"));
    const QString xdbt = host(work + QStringLiteral("x_PROJEKTE.DBT"));
    const QString newDbf = dir + QStringLiteral("/PROJEKTE_New.DBF");
    const QString newFpt = dir + QStringLiteral("/PROJEKTE_New.FPT");
    const QString notes = host(work + maker::kDrawingNotesTable);
    const QString pendingNotes = dir + QLatin1Char('/') + kPendingNotes;

    // "x_" files of another table must not be overwritten; the same content is a conversion that
    // stopped half-way.
    if ((QFileInfo::exists(xdbf) && !sameContent(xdbf, dbf))
        || (QFileInfo::exists(xdbt) && QFileInfo::exists(dbt) && !sameContent(xdbt, dbt))) {
        warn(QStringLiteral("Ich konnte die Projekttabelle nicht umwandeln!\r\nDie Datei x_PROJEKTE.DBF ist schon vorhanden."));
        return false;
    }
    if (memoMissing) {
        reportMissingMemo(work + QStringLiteral("PROJEKTE.DBT"));
        if (!MAKEMEMOPLACEHOLDER(work + QStringLiteral("PROJEKTE.DBF"), QStringLiteral("DBT")))
            return false;
    }

    // The current layout, then the older table's own further fields.
    STRUCTURE structure = PROJEKTESTRUCTURE();
    for (const auto& f : older) {
        const QString n = f.name.toUpper();
        if (n == QLatin1String("NAME") || hasField(structure, n.toLatin1().constData()))
            continue;
        structure.append(f);
    }

    // The notes are rewritten with the new numbers: nobody may hold them open until they are in
    // place, or the old numbers would be written again.
    xbase::File notesLock;
    if (QFileInfo(notes).isFile()) {
        bool locked = false;
        try {
            notesLock.open(notes, xbase::File::Mode::ReadOnly);
            locked = notesLock.shareLock(true);
        } catch (const xbase::Error& e) {
            LOGGING(QStringLiteral("Umwandlung der Projekttabelle: ") + e.message());
        }
        if (!locked) {
            warn(QStringLiteral("Ich konnte die Projekttabelle nicht umwandeln!\r\nDie Zeichnungsnotizen ")
                 + work + maker::kDrawingNotesTable + QStringLiteral(" sind in Gebrauch."));
            return false;
        }
    }

    bool ok = false;
    bool committed = false;
    QString failure;
    try {
        QFile::remove(newDbf);
        QFile::remove(newFpt);
        QFile::remove(pendingNotes); // from a conversion that did not finish
        QHash<qint64, qint64> numbers; // older number -> new number
        xbase::Table::create(newDbf, structure, xbase::Driver::DBFCDX);
        {
            xbase::OpenOptions no;
            no.shared = false;
            no.driver = xbase::Driver::DBFCDX;
            no.openProductionIndex = false;
            auto target = xbase::Table::open(newDbf, no);
            xbase::OpenOptions oo;
            oo.shared = false;
            oo.readOnly = true;
            oo.driver = xbase::Driver::DBFNTX;
            oo.openProductionIndex = false;
            auto source = xbase::Table::open(dbf, oo);
            const int olderNumber = source->fieldIndex(QStringLiteral("P_NR"));
            const std::uint32_t count = source->recCount();
            for (std::uint32_t r = 1; r <= count; ++r) {
                source->goTo(r);
                if (source->deleted())
                    continue; // the program hides deleted records
                const qint64 number = NEWID(QStringLiteral("P_NR"));
                if (number <= 0)
                    throw xbase::Error(xbase::EG_LOCK, QStringLiteral("No project number from the counter table"),
                                       dbf);
                if (olderNumber >= 0) {
                    const QByteArrayView raw = source->fieldRaw(olderNumber);
                    bool isNumber = false;
                    const qint64 older = QByteArray(raw.data(), raw.size()).trimmed().toLongLong(&isNumber);
                    if (isNumber && !numbers.contains(older))
                        numbers.insert(older, number);
                }
                target->append();
                for (int i = 0; i < target->fieldCount(); ++i) {
                    const QString name = target->fieldName(i);
                    if (name == QLatin1String("P_NR")) {
                        target->fieldPut(i, static_cast<double>(number));
                        continue;
                    }
                    const int from = source->fieldIndex(name == QLatin1String("P_NAME") ? QStringLiteral("NAME") : name);
                    if (from < 0)
                        continue;
                    const xbase::FieldInfo& sf = source->field(from);
                    const xbase::FieldInfo& tf = target->field(i);
                    if (sf.isMemo() && tf.isMemo()) {
                        target->fieldPut(i, source->memoRaw(from));
                    } else if (sf.type == 'C' && tf.type == 'C') {
                        target->fieldPut(i, QByteArray(source->fieldRaw(from).data(), source->fieldRaw(from).size()));
                    } else {
                        const QByteArrayView raw = source->fieldRaw(from);
                        if (QByteArray(raw.data(), raw.size()).trimmed().isEmpty())
                            continue; // blank stays blank
                        target->fieldPut(i, source->fieldGet(from));
                    }
                }
            }
            target->commit();
            source->close();
            target->close();
        }
        syncFile(newDbf);
        syncFile(newFpt);
        prepareNotes(notes, pendingNotes, numbers);
        step("converted");

        // The older files keep their names until the converted table is in place.
        secondName(dbf, xdbf);
        if (QFileInfo::exists(dbt))
            secondName(dbt, xdbt);
        xbase::fsyncDirectoryOf(xdbf);
        step("linked");
        // The older table reads no ".FPT", so the new memo file may come first.
        xbase::atomicReplace(host(work + QStringLiteral("PROJEKTE.FPT")), newFpt);
        step("memo");
        xbase::atomicReplace(dbf, newDbf);
        committed = true;
        step("projects");
        try {
            finishNotes(notes, pendingNotes);
        } catch (const xbase::Error& e) {
            // The projects are converted; the renumbered notes wait beside for the next check.
            LOGGING(QStringLiteral("Zeichnungsnotizen umgewandelter Projekte: ") + e.message());
        }
        step("notes");
        if (QFileInfo::exists(dbt))
            QFile::remove(dbt);
        const QString oldCdx = host(work + QStringLiteral("PROJEKTE.CDX"));
        if (QFileInfo::exists(oldCdx))
            QFile::remove(oldCdx);
        ok = true;
    } catch (const xbase::Error& e) {
        failure = e.message();
    }
    QFile::remove(newDbf);
    QFile::remove(newFpt);
    // Before the converted table is in place the notes keep their numbers; after it, a copy left
    // behind is put in place by the next check.
    if (!committed)
        QFile::remove(pendingNotes);
    if (!ok) {
        LOGGING(QStringLiteral("Umwandlung der Projekttabelle: ") + failure);
        warn(QStringLiteral("Ich konnte die Projekttabelle nicht umwandeln!"));
        return false;
    }
    LOGGING(QStringLiteral("Projekttabelle umgewandelt"));
    return true;
}

} // namespace


Service<std::function<void(const QString& step)>>& conversionHook()
{
    static Service<std::function<void(const QString& step)>> slot;
    return slot;
}

bool MAKEMEMOPLACEHOLDER(const QString& virtualDbf, const QString& kind)
{
    return TABLEWORK([&] {
        const QString dbf = host(virtualDbf);
        const bool fpt = kind.compare(QLatin1String("FPT"), Qt::CaseInsensitive) == 0;
        // The highest memo block the records refer to.
        xbase::File in;
        in.open(dbf, xbase::File::Mode::ReadOnly);
        std::uint8_t prefix[32];
        in.readExact(0, prefix, sizeof prefix, "table header");
        const std::uint16_t headerLen = xbase::getLE16(prefix + 8);
        std::vector<std::uint8_t> hb(std::max<std::size_t>(headerLen, 32));
        const std::size_t got = in.readAt(0, hb.data(), hb.size());
        const xbase::DbfHeader h = xbase::parseDbfHeader(hb.data(), got, dbf);
        std::uint32_t maxBlock = 0;
        std::vector<std::uint8_t> rec(h.recordLen);
        for (std::uint32_t r = 0; r < h.recCount; ++r) {
            if (in.readAt(h.headerLen + static_cast<std::uint64_t>(r) * h.recordLen, rec.data(), rec.size()) < rec.size())
                break;
            for (const auto& f : h.fields) {
                if (!f.isMemo())
                    continue;
                std::uint32_t block = 0;
                if (f.len == 4) {
                    block = xbase::getLE32(rec.data() + f.offset);
                } else {
                    for (int i = 0; i < f.len; ++i) {
                        const std::uint8_t c = rec[static_cast<std::size_t>(f.offset + i)];
                        if (c >= '0' && c <= '9')
                            block = block * 10 + (c - '0');
                    }
                }
                maxBlock = std::max(maxBlock, block);
            }
        }
        in.close();

        const QString base = dbf.left(dbf.size() - QFileInfo(dbf).suffix().size() - 1);
        const QString memo = base + (fpt ? QStringLiteral(".FPT") : QStringLiteral(".DBT"));
        const QString temp = xbase::tempPathBeside(memo);
        xbase::MemoFile::create(temp, fpt ? xbase::MemoKind::Fpt : xbase::MemoKind::Dbt, 64);
        // Every referenced block reads as empty text: FPT blocks hold the header of an empty text
        // (a block of zeros would be taken for a hole that a writer past a cut left), DBT blocks
        // full of 0x1A end at once.
        const std::uint64_t blockSize = fpt ? 64 : 512;
        const std::uint64_t headerSize = 512;
        const std::uint64_t firstFree = std::max<std::uint64_t>((headerSize + blockSize - 1) / blockSize, maxBlock + 2);
        QFile f(temp);
        if (!f.open(QIODevice::ReadWrite) || !f.resize(static_cast<qint64>(firstFree * blockSize)))
            throw xbase::Error(xbase::EG_WRITE, QStringLiteral("Cannot write the memo file"), memo, EIO);
        std::uint8_t next[4];
        if (fpt) {
            xbase::putBE32(next, static_cast<std::uint32_t>(firstFree));
            const std::uint64_t firstBlock = (headerSize + blockSize - 1) / blockSize;
            QByteArray blocks(static_cast<qsizetype>((firstFree - firstBlock) * blockSize), '\0');
            for (qsizetype at = 0; at < blocks.size(); at += static_cast<qsizetype>(blockSize))
                blocks[at + 3] = 1; // type 1 (text), length 0
            f.seek(static_cast<qint64>(firstBlock * blockSize));
            f.write(blocks);
        } else {
            xbase::putLE32(next, static_cast<std::uint32_t>(firstFree));
            f.seek(static_cast<qint64>(headerSize));
            const QByteArray eof(static_cast<qsizetype>(firstFree * blockSize - headerSize), '\x1A');
            f.write(eof);
        }
        f.seek(0);
        f.write(reinterpret_cast<const char*>(next), 4);
        f.close();
        syncFile(temp);
        xbase::atomicReplace(memo, temp);
    });
}

bool CHKPROJEKTDB()
{
    const QString work = DBKPATH();
    const QString dbf = work + QStringLiteral("PROJEKTE.DBF");
    bool current = false;
    bool convert = false;

    // 1. Which layout is there: the table tells by its fields.
    if (vfs::isFile(dbf)) {
        STRUCTURE s;
        if (!TABLEWORK([&] { s = xbase::Table::readStructure(host(dbf)); }))
            return false;
        if (hasField(s, "P_NAME")) {
            current = true;
            // The renumbered notes of a conversion that was stopped after its table was in place.
            TABLEWORK([&] {
                const QString notes = host(work + maker::kDrawingNotesTable);
                finishNotes(notes, QFileInfo(notes).absolutePath() + QLatin1Char('/') + kPendingNotes);
            });
            // The memo file the table's header names (a table written by the other driver keeps
            // its ".DBT").
            const QString kind = namesDbtMemo(dbf) ? QStringLiteral("DBT") : QStringLiteral("FPT");
            const QString memo = work + QStringLiteral("PROJEKTE.") + kind;
            if (hasMemo(s) && !vfs::isFile(memo)) {
                reportMissingMemo(memo);
                MAKEMEMOPLACEHOLDER(dbf, kind);
            }
        } else if (hasField(s, "NAME")) {
            convert = true;
            if (!convertOlderTable(work, s, hasMemo(s) && !vfs::isFile(work + QStringLiteral("PROJEKTE.DBT"))))
                return false;
            current = true;
        } else {
            warn(QStringLiteral("Die Projekttabelle ") + dbf + QStringLiteral(" hat ein unbekanntes Format!"));
            return false;
        }
    }

    // 2. A missing table is created with its memo file.
    if (!vfs::isFile(dbf)) {
        if (!TABLEWORK([&] { xbase::Table::create(host(dbf), PROJEKTESTRUCTURE(), xbase::Driver::DBFCDX); }))
            return false;
        current = true;
    }

    // 3. The orders, whenever the index file is missing, lacks one of them or cannot be read
    // (a new table has none). Built shared-safe: another workstation may hold the table open.
    if (current) {
        TABLEWORK([&] {
            xbase::OpenOptions o;
            o.shared = true;
            o.driver = xbase::Driver::DBFCDX;
            maker::OPENTABLEWITHORDERS(host(dbf), o,
                                       {{kProjectOrderName, kProjectOrderKey}, {kProjectNumberOrderName, kProjectNumberOrderKey}})
                ->close();
        });
    }
    (void)convert;
    return vfs::isFile(dbf) && current;
}

bool CHKZEICHNUNGSDB()
{
    if (const auto& check = services()->drawingTableCheck)
        check();
    return true;
}

} // namespace orbi::core
