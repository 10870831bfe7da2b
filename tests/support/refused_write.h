#pragma once
// Writes the system refuses (a full disk, a file made read-only, an I/O error of the disk) at one
// of the table engine's points: `times` writes in a row, once the write has come there `past`
// times. The refusals end with the object; came() says whether every one of them came.
#include "platform/xbase/error.h"
#include "platform/xbase/intent.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <utility>

namespace orbi::test {

class RefusedWrites {
public:
    explicit RefusedWrites(const char* point, int past = 0, QString file = {}, int osCode = EIO, int times = 1)
    {
        s_point = point;
        s_past = past;
        s_file = std::move(file);
        s_osCode = osCode;
        s_left = times;
        xbase::g_faultHook = &refuse;
    }
    ~RefusedWrites() { end(); }
    RefusedWrites(const RefusedWrites&) = delete;
    RefusedWrites& operator=(const RefusedWrites&) = delete;

    // No further write is refused.
    void end()
    {
        if (xbase::g_faultHook == &refuse)
            xbase::g_faultHook = nullptr;
        s_point = nullptr;
    }
    bool came() const { return s_left == 0; }

private:
    static void refuse(const char* point)
    {
        if (!s_point || s_left <= 0 || std::strcmp(point, s_point) != 0)
            return;
        if (s_past > 0) {
            --s_past;
            return;
        }
        --s_left;
        throw xbase::Error(xbase::EG_WRITE, QStringLiteral("Write error"), s_file, s_osCode);
    }

    static inline const char* s_point = nullptr;
    static inline int s_past = 0;
    static inline int s_left = 0;
    static inline int s_osCode = EIO;
    static inline QString s_file;
};

} // namespace orbi::test
