#pragma once
// Errors of the table engine. Every failure of the engine arrives as one of these: a description
// a person can read, the file it concerns and the generic code of the classic xBase error system,
// so that the program's error handler can treat "opening a file failed" (21) and its kin alike.
#include <QString>

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace orbi::xbase {

// Generic codes of the classic xBase error system (the numbers error handlers look at).
enum GenCode : int {
    EG_ARG = 1,
    EG_SYNTAX = 7,
    EG_NOFUNC = 12,
    EG_NOVAR = 14,
    EG_CREATE = 20,
    EG_OPEN = 21,
    EG_CLOSE = 22,
    EG_READ = 23,
    EG_WRITE = 24,
    EG_UNSUPPORTED = 30,
    EG_LIMIT = 31,
    EG_CORRUPTION = 32,
    EG_DATATYPE = 33,
    EG_DATAWIDTH = 34,
    EG_NOTABLE = 35,
    EG_NOORDER = 36,
    EG_SHARED = 37,
    EG_UNLOCKED = 38,
    EG_READONLY = 39,
    EG_APPENDLOCK = 40,
    EG_LOCK = 41,
};

class Error : public std::runtime_error {
public:
    Error(int genCode, QString description, QString fileName = {}, int osCode = 0);

    // The record the error concerns (a record lock refused, a record gone), 0 when it concerns
    // the file as a whole.
    std::uint32_t record() const { return m_record; }
    Error& atRecord(std::uint32_t recno)
    {
        m_record = recno;
        return *this;
    }

    int genCode() const { return m_genCode; }
    // errno of the failing system call, 0 when the fault is not the operating system's.
    int osCode() const { return m_osCode; }
    const QString& description() const { return m_description; }
    const QString& fileName() const { return m_fileName; }
    // Description, file and system reason in one line, for logs and message boxes.
    QString message() const;

private:
    int m_genCode;
    int m_osCode;
    QString m_description;
    QString m_fileName;
    std::uint32_t m_record = 0;
};

// Thrown by the readers for a file whose content breaks the format (short header, counts past
// the end, loops in an index tree, ...). genCode() is EG_CORRUPTION.
class CorruptionError : public Error {
public:
    CorruptionError(QString description, QString fileName)
        : Error(EG_CORRUPTION, std::move(description), std::move(fileName))
    {
    }
};

[[noreturn]] void throwCorrupt(const QString& fileName, const QString& what);

// Lines the engine has to tell although nothing failed: a change another process left half done
// and that was completed, an index rebuilt after an interrupted write. They go to the Qt log
// (category "orbi.xbase", warning level) unless a sink takes them; an empty sink restores that.
void setLogSink(std::function<void(const QString&)> sink);
void logLine(const QString& line);

} // namespace orbi::xbase
