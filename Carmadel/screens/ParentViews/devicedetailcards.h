#pragma once

#include "UI/buttonrow.h"
#include "base/date.h"
#include "rules/familydevice.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class BigButton;
class DeviceDetailModel;
class IconDisc;
class Pill;
class TextLabel;
class QVBoxLayout;

// The pieces of a device's screen. Each is built once and shows the newest
// record through its setters: lines and buttons are shown or hidden, never
// made again.

// The device's icon, name, platform and online state, with rename and
// remove.
class DeviceHeader : public QWidget
{
    Q_OBJECT

public:
    // `removeLabel` names the remove action for this device.
    explicit DeviceHeader(const QString &removeLabel, QWidget *parent = nullptr);

    void setDevice(const FamilyDevice &device);

Q_SIGNALS:
    void renameRequested();
    void removeRequested();

private:
    IconDisc *m_icon;
    TextLabel *m_name;
    TextLabel *m_platform;
    Pill *m_online;
    Pill *m_offline;
};

// Whether the device is limited, the time left, the hints that apply and
// the time used today.
class StatusCard : public QWidget
{
    Q_OBJECT

public:
    explicit StatusCard(QWidget *parent = nullptr);

    void setDevice(const FamilyDevice &device, Date now);
    // The countdown alone, as the display clock moves.
    void setTimeLine(const std::optional<QString> &line);
    TextLabel *timeLabel() const { return m_time; }

private:
    TextLabel *m_state;
    TextLabel *m_time;
    QVBoxLayout *m_left;
    QList<TextLabel *> m_hints;
    TextLabel *m_used;
};

// The buttons that turn limits on or off, lock at once, and give or take
// back minutes; they call the model.
class QuickActions : public QWidget
{
    Q_OBJECT

public:
    explicit QuickActions(DeviceDetailModel &model, QWidget *parent = nullptr);

    // Shows the buttons the model offers at this moment.
    void refresh();

private:
    // Buttons for each of the model's amounts, calling `action` with it.
    ButtonRow *amountRow(const char *key, const QString &symbol, const QColor &tint,
                         const std::function<void(int)> &action);

    DeviceDetailModel &m_model;
    // The rows of minutes given and taken back take one arrangement.
    ButtonRowGroup m_rows;
    BigButton *m_enable;
    BigButton *m_disable;
    BigButton *m_lockNow;
    ButtonRow *m_takeBack;
};

// How many break slots the device has, and the way to the schedule editor.
class ScheduleCard : public QWidget
{
    Q_OBJECT

public:
    explicit ScheduleCard(QWidget *parent = nullptr);

    void setLine(const QString &line);

Q_SIGNALS:
    void editRequested();

private:
    TextLabel *m_line;
};

// The limited-apps mode and names the device reported.
class AppsCard : public QWidget
{
    Q_OBJECT

public:
    explicit AppsCard(QWidget *parent = nullptr);

    void setLines(const std::optional<QString> &mode, const std::optional<QString> &names, const QString &where);

private:
    TextLabel *m_mode;
    TextLabel *m_names;
    TextLabel *m_where;
};
