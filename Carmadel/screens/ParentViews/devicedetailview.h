#pragma once

#include "devicedetailmodel.h"
#include "historymodel.h"

#include "UI/sheetpresenter.h"

#include <QWidget>

class AppsCard;
class DeviceHeader;
class QDialog;
class QLabel;
class QuickActions;
class ScheduleCard;
class StatusCard;

// One device of the family: the header with rename and remove, the status
// card whose countdown follows the display clock, the quick actions, the
// schedule and limited-apps cards and the recent activity. Built once for
// one device: the same device's newer records update it in place. The
// parent PIN sheet guards commands to this computer.
class DeviceDetailView : public QWidget
{
    Q_OBJECT

public:
    DeviceDetailView(ParentConsole &console, ConsoleApp &app, const FamilyDevice &device, QWidget *parent = nullptr);

    DeviceDetailModel &model() { return m_model; }
    // A newer record of the device shown.
    void setDevice(const FamilyDevice &device) { m_model.setDevice(device); }
    QLabel *timeLabel() const;
    QDialog *sheet() const { return m_sheets.shown(); }

private:
    // Shows the model's device, its apps and its recent activity.
    void refresh();
    // What follows the display clock: the countdown, and the buttons that
    // depend on this moment.
    void refreshTime();
    void askRename();
    void askRemove();
    void askLeavePin();
    void presentSelfPin();

    ParentConsole &m_console;
    DeviceDetailModel m_model;
    HistoryModel m_recent;
    SheetPresenter m_sheets;
    DeviceHeader *m_header;
    StatusCard *m_status;
    QuickActions *m_actions;
    ScheduleCard *m_schedule = nullptr;
    AppsCard *m_apps;
};
