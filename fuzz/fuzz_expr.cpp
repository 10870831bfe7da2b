// Fuzz target: the expression compiler of keys, FOR conditions and filters. The input's first
// line is the expression (Windows-1252), the rest the bytes of a record it is evaluated on,
// besides a blank record and one of ordinary values.
#include "fuzz_common.h"

#include "platform/text/cp1252.h"
#include "platform/xbase/dbf.h"
#include "platform/xbase/expr.h"

#include <cstring>
#include <vector>

using namespace orbi::xbase;

namespace {

// Compiles the input's first line against a fixed table layout and evaluates it on three records,
// checking each value against the type and width the expression announced. The layout is built
// once and shared by all inputs, so the input's own record is a copy of the blank one. An error
// while compiling ends the input; an error while evaluating skips just that record and record
// number.
struct Layout {
    std::vector<FieldInfo> fields;
    std::size_t recordLen = 1;
    std::vector<std::uint8_t> blank;
    std::vector<std::uint8_t> sample;
};

Layout makeLayout()
{
    Layout l;
    const Structure s{{QStringLiteral("P_NAME"), 'C', 40, 0},   {QStringLiteral("P_NR"), 'N', 8, 0},
                      {QStringLiteral("BETRAG"), 'N', 12, 3},   {QStringLiteral("FAKTOR"), 'F', 10, 2},
                      {QStringLiteral("DATUM"), 'D', 8, 0},     {QStringLiteral("AKTIV"), 'L', 1, 0},
                      {QStringLiteral("NOTIZ"), 'M', 10, 0},    {QStringLiteral("KURZ"), 'C', 1, 0},
                      {QStringLiteral("SEARCHKEY"), 'C', 10, 0}, {QStringLiteral("COUNTER"), 'N', 10, 0}};
    l.fields = layoutFields(s);
    // The record reaches to the furthest field end, so the buffers cover whatever offsets
    // layoutFields assigned.
    for (const FieldInfo& f : l.fields)
        l.recordLen = std::max<std::size_t>(l.recordLen, static_cast<std::size_t>(f.offset + f.len));
    l.blank.assign(l.recordLen, ' ');
    l.sample = l.blank;
    // Copies no terminator and cuts at the field length; a shorter text keeps the blanks behind
    // it, as the 20 bytes of the first value do in its 40-byte field. The index is the field's
    // position in the structure above.
    auto put = [&](int i, const char* v) {
        const FieldInfo& f = l.fields[static_cast<std::size_t>(i)];
        std::memcpy(l.sample.data() + f.offset, v, std::min<std::size_t>(std::strlen(v), static_cast<std::size_t>(f.len)));
    };
    put(0, "B\xe4ume am M\xfchlbach 12");
    put(1, "    1049");
    put(2, "   -1234.500");
    put(3, "  3.14e+02");
    put(4, "20030415");
    put(5, "T");
    put(6, "        17");
    put(7, "x");
    put(8, "P_NR      ");
    put(9, "        12");
    return l;
}

void checkValue(const Expression& e, const Value& v)
{
    if (v.type != e.type())
        fuzz::finding("a value of another type than the expression's");
    if (v.type == VType::C) {
        if (v.len < 0 || v.len > e.width())
            fuzz::finding("a text longer than the expression's width");
        if (v.len > 0 && !v.s)
            fuzz::finding("a text without bytes");
        // Reading through a volatile sink keeps the loop from being optimised away, so a sanitizer
        // sees every byte of the text touched.
        volatile char sink = 0;
        for (int i = 0; i < v.len; ++i)
            sink = sink ^ v.s[i];
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Layout layout = makeLayout();
    const auto* text = static_cast<const std::uint8_t*>(std::memchr(data, '\n', size));
    // Without a newline the whole input is the expression and the record stays blank.
    const std::size_t exprLen = text ? static_cast<std::size_t>(text - data) : size;
    std::vector<std::uint8_t> record = layout.blank;
    // The newline itself is left out: with 20 bytes and the newline at offset 5, 14 bytes
    // overwrite the start of the record and the rest stays blank.
    if (text)
        std::memcpy(record.data(), text + 1, std::min(layout.recordLen, size - exprLen - 1));

    Expression e;
    try {
        e = Expression::compile(orbi::text::fromCp1252(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(exprLen))),
                                layout.fields);
    } catch (const Error&) {
        return 0;
    }
    if (e.isNull())
        return 0;
    (void)e.width();
    (void)e.decimals();
    // The cast gives the three pointers one type, which the braced list needs because record is
    // not const.
    for (const std::vector<std::uint8_t>* rec : {&layout.blank, &layout.sample, static_cast<const std::vector<std::uint8_t>*>(&record)}) {
        // The first record number and the largest one 32 bits can hold.
        for (const std::uint32_t recno : {1u, 0xFFFFFFFFu}) {
            try {
                checkValue(e, e.eval(rec->data(), recno));
                if (e.type() == VType::L)
                    (void)e.evalLogical(rec->data(), recno);
            } catch (const Error&) {
            }
        }
    }
    // A moved expression must still evaluate to its announced type and width; e is not used after
    // this.
    Expression moved = std::move(e);
    try {
        checkValue(moved, moved.eval(layout.sample.data(), 2));
    } catch (const Error&) {
    }
    return 0;
}
