/*
 * Drives a ModelRows column from a RecordListModel and checks that the widget of a record that
 * stays is kept. The factory makes rows that copy their text out of the model and count their
 * refreshes, so the tests can tell a kept row from a rebuilt one. One test swaps whole lists and
 * compares widgets by pointer; the other makes single edits, a removal and an append. The rows
 * read the model by reference, so it has to be declared before them.
 */
#include "UI/modelrows.h"
#include "UI/recordlistmodel.h"

#include "support/eventloop.h"

#include <QLayout>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

struct Item
{
    QString id;
    QString text;

    bool operator==(const Item &) const = default;
};

using Items = RecordListModel<Item>;

class ItemRow : public ModelRow
{
    Q_OBJECT

public:
    ItemRow(const QPersistentModelIndex &index, const Items &items)
        : ModelRow(index)
        , m_items(items)
    {
    }

    void refresh() override
    {
        // The position is asked for at each refresh, so a row that has moved reads the record at
        // its new place.
        shown = m_items.records().at(row()).text;
        ++refreshes;
    }

    QString shown;
    int refreshes = 0;

private:
    const Items &m_items;
};

// One record per letter of `ids`, its text the letter and `version`.
QList<Item> items(const QString &ids, int version)
{
    QList<Item> result;
    for (QChar id : ids)
        result.append({QString(id), QString(id) + QString::number(version)});
    return result;
}

// The rows in the order the column shows them.
QList<ItemRow *> shownRows(const ModelRows &rows)
{
    QList<ItemRow *> result;
    // Each layout item counts as a row, so the sizes the tests compare would also reveal a spacer
    // or a leftover row. The unchecked cast relies on factory() making ItemRow and nothing else.
    for (int i = 0; i < rows.layout()->count(); ++i)
        result.append(static_cast<ItemRow *>(rows.layout()->itemAt(i)->widget()));
    return result;
}

ModelRows::Factory factory(const Items &model)
{
    return [&model](const QPersistentModelIndex &index) { return new ItemRow(index, model); };
}

} // namespace

TEST(ModelRows, ANewListKeepsTheRowsOfTheRecordsThatStay)
{
    struct Case
    {
        QString before, after;
    };
    for (const Case &c :
         {Case{u"abc"_qs, u"abc"_qs}, Case{u"abc"_qs, u"cab"_qs}, Case{u"abc"_qs, u"ac"_qs}, Case{u"ac"_qs, u"abc"_qs},
          Case{u"abc"_qs, u""_qs}, Case{u""_qs, u"ab"_qs}, Case{u"abc"_qs, u"dcb"_qs}, Case{u"aab"_qs, u"ba"_qs}}) {
        const std::string name = (c.before + u" → "_qs + c.after).toStdString();
        Items model;
        model.replace(items(c.before, 1));
        ModelRows rows(model, factory(model), 0);
        QMap<QString, QPointer<ItemRow>> before;
        // The text starts with the id, so "a1" is filed under "a". With "aab" the second a
        // replaces the first in the map.
        for (ItemRow *row : shownRows(rows))
            before.insert(row->shown.left(1), row);

        model.replace(items(c.after, 2));
        EXPECT_EQ(model.records(), items(c.after, 2)) << name;
        const QList<ItemRow *> after = shownRows(rows);
        ASSERT_EQ(after.size(), c.after.size()) << name;
        for (int i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i]->row(), i) << name;
            EXPECT_EQ(after[i]->shown, items(c.after, 2).at(i).text) << name;
            const QString id(c.after[i]);
            // A widget can be matched to a record only if its id occurs once on both sides: in
            // "aab" → "ba" just b is compared.
            if (c.before.count(id) == 1 && c.after.count(id) == 1) {
                EXPECT_EQ(after[i], before.value(id)) << name << ": the row of " << id.toStdString();
            }
        }
        // Rows that went are deleted once the event loop runs.
        drainEvents();
        for (const auto &[id, row] : std::as_const(before).asKeyValueRange()) {
            if (!c.after.contains(id)) {
                EXPECT_TRUE(row.isNull()) << name << ": the row of " << id.toStdString();
            }
        }
    }
}

TEST(ModelRows, AnEditRefreshesOnlyItsRow)
{
    Items model;
    model.replace(items(u"abc"_qs, 1));
    ModelRows rows(model, factory(model), 0);
    const QList<ItemRow *> shown = shownRows(rows);

    model.change(1, [](Item &item) { item.text = u"edited"_qs; });
    model.change(2, [](Item &) {});
    model.change(7, [](Item &item) { item.text = u"nowhere"_qs; });
    EXPECT_EQ(shown[1]->shown, u"edited"_qs);
    // Each row was refreshed once when built. Only the edit that changed a record adds a second;
    // the empty edit of row 2 and index 7, past the end, add none.
    EXPECT_EQ((QList<int>{shown[0]->refreshes, shown[1]->refreshes, shown[2]->refreshes}), (QList<int>{1, 2, 1}));

    // A removed row above moves the rows below up, with their widgets.
    model.removeId(u"a"_qs);
    model.append({u"d"_qs, u"d1"_qs});
    const QList<ItemRow *> now = shownRows(rows);
    ASSERT_EQ(now.size(), 3);
    EXPECT_EQ((QList<ItemRow *>{now[0], now[1]}), (QList<ItemRow *>{shown[1], shown[2]}));
    EXPECT_EQ(now[0]->row(), 0);
    EXPECT_EQ(now[2]->shown, u"d1"_qs);
}

#include "modelrowstest.moc"
