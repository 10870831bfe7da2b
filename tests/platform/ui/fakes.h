/*
 * Keeps a small table in memory behind the RecordSource interface. Reads and writes go to the row
 * that the one-based current record selects, and each successful move announces a RecordChange.
 * Tests fill the public members directly, so the keys in rows and infos must have the spelling
 * fieldName() returns, or the lookups miss them.
 */
#pragma once
// A table in memory for the binding tests.
#include "platform/uicore/fieldsource.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QVariant>

namespace orbi::ui::test {

class FakeTable : public RecordSource {
public:
    QStringList names;
    QList<QMap<QString, QVariant>> rows;
    QMap<QString, FieldInfo> infos;
    int current = 1; // record number; rows.size() + 1 = end of file
    // Counts accepted writes only; a refused one returns before the increment.
    int puts = 0;
    bool refusePuts = false;

    QStringList fieldNames() const override { return names; }
    QVariant fieldGet(const QString& name) const override
    {
        if (current < 1 || current > rows.size())
            return {};
        return rows[current - 1].value(fieldName(name));
    }
    bool fieldPut(const QString& name, const QVariant& value) override
    {
        if (refusePuts || current < 1 || current > rows.size() || !hasField(name))
            return false;
        ++puts;
        rows[current - 1][fieldName(name)] = value;
        return true;
    }
    FieldInfo fieldInfo(const QString& name) const override
    {
        const QString n = fieldName(name);
        return infos.contains(n) ? infos.value(n) : RecordSource::fieldInfo(name);
    }
    int recNo() const override { return current; }
    bool goTo(int n) override
    {
        // A refused number leaves the position alone and notifies nobody. End of file cannot be
        // reached this way, only by skip().
        if (n < 1 || n > rows.size())
            return false;
        current = n;
        notify(RecordChange);
        return true;
    }
    bool goTop() override
    {
        current = 1;
        notify(RecordChange);
        return !rows.isEmpty();
    }
    bool skip(int count) override
    {
        // With three rows and current 2, skip(5) stops at 4, which is end of file, and returns
        // false; skip(-5) stops at 1 and returns true.
        current = qBound(1, current + count, int(rows.size()) + 1);
        notify(RecordChange);
        return current <= rows.size();
    }
    bool eof() const override { return current > rows.size(); }
};

} // namespace orbi::ui::test
