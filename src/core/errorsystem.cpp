#include "core/errorsystem.h"

#include "core/oleerror.h"
#include "platform/xbase/error.h"

namespace orbi::core {

namespace {
ErrorHandler& slot()
{
    static ErrorHandler handler;
    return handler;
}
int g_depth = 0;
bool g_netErr = false;
} // namespace

ErrorBreak::ErrorBreak(ErrorObject error)
    : m_error(std::move(error))
    , m_what((m_error.subSystem + QStringLiteral(": ") + m_error.description).toUtf8())
{
}

ErrorHandler errorHandler()
{
    if (!slot())
        return ErrorHandler(&STANDARDERRORHANDLER);
    return slot();
}

ErrorHandler setErrorHandler(ErrorHandler handler)
{
    ErrorHandler previous = errorHandler();
    slot() = std::move(handler);
    return previous;
}

ErrorHandlerScope::ErrorHandlerScope(ErrorHandler handler)
    : m_previous(setErrorHandler(std::move(handler)))
{
}

ErrorHandlerScope::~ErrorHandlerScope()
{
    setErrorHandler(std::move(m_previous));
}

ErrorAnswer raiseError(const ErrorObject& error)
{
    const ErrorHandler handler = errorHandler();
    const ErrorAnswer answer = handler(error);
    // An answer the error does not allow cannot be followed: the operation ends.
    if ((answer == ErrorAnswer::Retry && !error.canRetry)
        || (answer == ErrorAnswer::Default && !error.canDefault) || answer == ErrorAnswer::Abort)
        breakOut(error);
    return answer;
}

void breakOut(const ErrorObject& error)
{
    throw ErrorBreak(error);
}

ErrorObject tableErrorObject(const xbase::Error& error, const QString& driver, const QString& operation)
{
    ErrorObject e;
    e.subSystem = driver;
    e.genCode = error.genCode();
    e.osCode = error.osCode();
    e.description = error.description();
    e.fileName = error.fileName();
    e.operation = operation;
    return e;
}

ErrorAnswer breakingHandler(const ErrorObject& error)
{
    breakOut(error);
}

int recoveryDepth()
{
    return g_depth;
}

namespace detail {
RecoveryDepth::RecoveryDepth()
{
    ++g_depth;
}

RecoveryDepth::~RecoveryDepth()
{
    leave();
}

void RecoveryDepth::leave()
{
    if (m_active) {
        m_active = false;
        --g_depth;
    }
}
} // namespace detail

bool NETERR()
{
    return g_netErr;
}

void setNetErr(bool value)
{
    g_netErr = value;
}

} // namespace orbi::core
