#include "platform/xbase/error.h"

#include <cstring>

namespace orbi::xbase {

static std::string composeWhat(const QString& description, const QString& fileName, int osCode)
{
    QString s = description;
    if (!fileName.isEmpty())
        s += QStringLiteral(" (%1)").arg(fileName);
    if (osCode != 0)
        s += QStringLiteral(": %1").arg(QString::fromLocal8Bit(std::strerror(osCode)));
    return s.toStdString();
}

Error::Error(int genCode, QString description, QString fileName, int osCode)
    : std::runtime_error(composeWhat(description, fileName, osCode))
    , m_genCode(genCode)
    , m_osCode(osCode)
    , m_description(std::move(description))
    , m_fileName(std::move(fileName))
{
}

QString Error::message() const { return QString::fromStdString(what()); }

void throwCorrupt(const QString& fileName, const QString& what)
{
    throw CorruptionError(QStringLiteral("Corruption detected: %1").arg(what), fileName);
}

} // namespace orbi::xbase
