#pragma once

#include "devicedetailmodel.h"

#include "UI/sheetpresenter.h"

#include <QWidget>

class QDialog;
class QLabel;
class QVBoxLayout;
class Scheduler;

// One device of the family: the header with rename and remove, the status
// card whose countdown follows the display clock in place, the quick
// actions, the schedule and limited-apps cards and the recent activity. The
// same device's newer records update it; the parent PIN sheet guards
// commands to this computer.
class DeviceDetailView : public QWidget
{
    Q_OBJECT

public:
    DeviceDetailView(ParentConsole &console, ConsoleApp &app, const FamilyDevice &device, QWidget *parent = nullptr);

    DeviceDetailModel &model() { return m_model; }
    void setDevice(const FamilyDevice &device) { m_model.setDevice(device); }
    QLabel *timeLabel() const { return m_time; }
    QDialog *sheet() const { return m_sheets.shown(); }

private:
    void rebuild();
    void refreshTime();
    QWidget *header();
    QWidget *statusCard();
    QWidget *actions();
    QWidget *scheduleCard();
    QWidget *appsCard();
    QWidget *activityCard();
    void askRename();
    void askRemove();
    void askLeavePin();
    void presentSelfPin();

    ParentConsole &m_console;
    ConsoleApp &m_app;
    DeviceDetailModel m_model;
    QVBoxLayout *m_column = nullptr;
    QLabel *m_time = nullptr;
    SheetPresenter m_sheets;
    bool m_rebuildQueued = false;
};
