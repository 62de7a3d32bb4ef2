#pragma once

#include "historymodel.h"
#include "requestsmodel.h"
#include "rowpool.h"

#include <QWidget>

#include <optional>

class BigButton;
class CmIcon;
class TextLabel;
class QVBoxLayout;

// One request's card: the question and the answers. It shows whichever
// request its row holds, updated in place.
class RequestCard : public QWidget
{
    Q_OBJECT

public:
    explicit RequestCard(QWidget *parent = nullptr);

    // Shows the request of `index` in a requests model.
    void setRequest(const QModelIndex &index);

Q_SIGNALS:
    // The parent answered the request of `row`; approving gives the minutes
    // asked for when `minutes` is absent.
    void answered(int row, bool approve, std::optional<qint64> minutes);

private:
    int m_row = -1;
    TextLabel *m_question;
    BigButton *m_approve;
    // One per amount of RequestsModel::amounts; the one asked for is hidden.
    QList<BigButton *> m_gives;
    BigButton *m_decline;
};

// The children's pending requests for more time, each with its answers.
class RequestsView : public QWidget
{
    Q_OBJECT

public:
    explicit RequestsView(ParentConsole &console, QWidget *parent = nullptr);

    RequestsModel &model() { return m_model; }

private:
    RequestsModel m_model;
    QVBoxLayout *m_column;
    RowPool<RequestCard> m_cards;
};

// One entry of the history: its status symbol, the command (and the device
// when the row names one), the state and, at the trailing edge, the time.
class HistoryRow : public QWidget
{
    Q_OBJECT

public:
    explicit HistoryRow(QWidget *parent = nullptr);

    // Shows the entry of `index` in a history model.
    void setEntry(const QModelIndex &index);

private:
    CmIcon *m_symbol;
    TextLabel *m_title;
    TextLabel *m_state;
    TextLabel *m_time;
};

// A card listing the entries of a history model, or a line saying there are
// none.
class HistoryCard : public QWidget
{
    Q_OBJECT

public:
    // `title` heads the card when given.
    HistoryCard(const HistoryModel &model, const std::optional<QString> &title, QWidget *parent = nullptr);

private:
    QVBoxLayout *m_column;
    RowPool<HistoryRow> m_rows;
};

// The family's command history.
class HistoryView : public QWidget
{
    Q_OBJECT

public:
    explicit HistoryView(ParentConsole &console, QWidget *parent = nullptr);

private:
    void refresh();

    ParentConsole &m_console;
    HistoryModel m_model;
};

// Fills `owner` with a scrolling page, its title first (none when empty),
// and returns the column for its cards, as the detail views lay out.
QVBoxLayout *titledScrollPage(const QString &title, QWidget *owner);
// Fills `owner` with one card and returns the card's column.
QVBoxLayout *cardColumn(QWidget *owner, int spacing);
// Sizes the page of `owner` to the content it was first filled with, so
// that it scrolls from its first frame on.
void settleScrollPage(QWidget *owner);
