#pragma once
// Large dBASE III tables written straight to disk, a record at a time (nothing of their size is
// held in memory): a long one of few fields and a wide one of thousands. Every field is a text;
// a cell's value tells its place, so that a read from far down can be checked.
#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <vector>

namespace orbi::test {

struct BigTableField {
    QByteArray name; // at most 10 characters
    char type;       // 'C' or 'N'
    int width;
};

// The value of field `field` (from 0) in record `record` (from 1), filled to the field's width:
// "R<record>F<field>" for a text, the record number for a number.
inline QByteArray bigTableValue(const BigTableField& f, int record, int field)
{
    QByteArray v = f.type == 'N' ? QByteArray::number(record) : "R" + QByteArray::number(record) + "F" + QByteArray::number(field);
    v.truncate(f.width);
    return f.type == 'N' ? v.rightJustified(f.width, ' ') : v.leftJustified(f.width, ' ');
}

// Writes `records` records; those whose number `deleted` names (every n-th, 0: none) are marked
// deleted. False when the file cannot be written.
inline bool writeBigTable(const QString& hostPath, const std::vector<BigTableField>& fields, int records, int deleted = 0)
{
    QFile f(hostPath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    int recordSize = 1;
    for (const BigTableField& field : fields)
        recordSize += field.width;
    QByteArray head(32, '\0');
    head[0] = 0x03;
    const QDate today = QDate::currentDate();
    head[1] = char(today.year() - 1900);
    head[2] = char(today.month());
    head[3] = char(today.day());
    qToLittleEndian<quint32>(quint32(records), head.data() + 4);
    qToLittleEndian<quint16>(quint16(32 + 32 * fields.size() + 1), head.data() + 8);
    qToLittleEndian<quint16>(quint16(recordSize), head.data() + 10);
    head[29] = 0x03; // Windows-1252
    for (const BigTableField& field : fields) {
        QByteArray d(32, '\0');
        for (int i = 0; i < field.name.size() && i < 10; ++i)
            d[i] = field.name.at(i);
        d[11] = field.type;
        d[16] = char(field.width);
        head.append(d);
    }
    head.append('\x0D');
    if (f.write(head) != head.size())
        return false;
    QByteArray block;
    for (int r = 1; r <= records; ++r) {
        block.append(deleted > 0 && r % deleted == 0 ? '*' : ' ');
        for (size_t i = 0; i < fields.size(); ++i)
            block.append(bigTableValue(fields[i], r, int(i)));
        if (block.size() >= (1 << 20) || r == records) {
            if (f.write(block) != block.size())
                return false;
            block.clear();
        }
    }
    f.write("\x1A", 1);
    return f.error() == QFileDevice::NoError;
}

// 3 fields, 200 bytes a record (1,000,000 records: 200 MB).
inline std::vector<BigTableField> longTableFields()
{
    return {{"NAME", 'C', 100}, {"MENGE", 'N', 10}, {"BEMERKUNG", 'C', 89}};
}

// `count` one-character fields F0001, F0002, ...
inline std::vector<BigTableField> wideTableFields(int count)
{
    std::vector<BigTableField> fields;
    for (int i = 1; i <= count; ++i)
        fields.push_back({"F" + QByteArray::number(i).rightJustified(4, '0'), 'C', 1});
    return fields;
}

} // namespace orbi::test
