#pragma once

#include "requestsmodel.h"

#include "rules/commandhistoryitem.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

// The children's pending requests for more time, each with its answers.
class RequestsView : public QWidget
{
    Q_OBJECT

public:
    explicit RequestsView(ParentConsole &console, QWidget *parent = nullptr);

    RequestsModel &model() { return m_model; }

private:
    void rebuild();
    QWidget *requestCard(const ExtraTimeRequest &request);

    RequestsModel m_model;
    QVBoxLayout *m_cards = nullptr;
};

// The family's command history.
class HistoryView : public QWidget
{
    Q_OBJECT

public:
    explicit HistoryView(ParentConsole &console, QWidget *parent = nullptr);

private:
    void rebuild();

    ParentConsole &m_console;
    QVBoxLayout *m_rows = nullptr;
};

// One entry of the history; without a device name it names no device.
class HistoryRow : public QWidget
{
    Q_OBJECT

public:
    HistoryRow(const CommandHistoryItem &item, const std::optional<QString> &deviceName, QWidget *parent = nullptr);
};

// A scrolling column under a title (none when empty), as the detail views
// lay out.
QWidget *titledScrollPage(const QString &title, QVBoxLayout *&content, QWidget *owner);
// Sizes the page of `owner` to the content it was first filled with, so
// that it scrolls from its first frame on.
void settleScrollPage(QWidget *owner);
