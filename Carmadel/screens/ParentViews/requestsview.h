#pragma once

#include "UI/buttonrow.h"
#include "UI/modelrows.h"
#include "historymodel.h"
#include "requestsmodel.h"

#include <QWidget>

#include <optional>

class BigButton;
class CmIcon;
class TextLabel;
class QVBoxLayout;

// One request's card: the question and the answers, which go to the model
// for the request its row holds.
class RequestCard : public ModelRow
{
    Q_OBJECT

public:
    // The answers of every card of a list share `answerRows`.
    RequestCard(const QPersistentModelIndex &index, RequestsModel &model, ButtonRowGroup &answerRows,
                QWidget *parent = nullptr);

    void refresh() override;

private:
    RequestsModel &m_model;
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
    ButtonRowGroup m_answerRows;
};

// One entry of the history: its status symbol, the command (and the device
// when the row names one), the state and, at the trailing edge, the time.
class HistoryRow : public ModelRow
{
    Q_OBJECT

public:
    explicit HistoryRow(const QPersistentModelIndex &index, QWidget *parent = nullptr);

    void refresh() override;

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

// The widest the cards of a detail page grow.
inline constexpr int pageMaximumWidth = 860;

// Fills `owner` with a scrolling page, its title first (none when empty),
// and returns the column for its cards, as the detail views lay out.
QVBoxLayout *titledScrollPage(const QString &title, QWidget *owner);
// Fills `owner` with one card and returns the card's column.
QVBoxLayout *cardColumn(QWidget *owner, int spacing);
// Sizes the page of `owner` to the content it was first filled with, so
// that it scrolls from its first frame on.
void settleScrollPage(QWidget *owner);
