#pragma once

#include "rules/approute.h"

#include <QString>

class AppModel;
class ChildController;
class QDialog;
class QWidget;
class Scheduler;
class Updater;

// Builds the child side's screens for the root view: the onboarding choice,
// the child root (pairing or status) and the parent PIN gate sheet.
class ChildScreens
{
public:
    ChildScreens(AppModel &app, ChildController &child, Scheduler &scheduler, Updater &updater);

    // The view of `screen`, or null for a screen that is not the child
    // side's.
    QWidget *screen(AppRoute::Screen screen) const;
    // The gate sheet for an intent ("childMenu", "quit", "update"); null for
    // another name.
    QDialog *gateSheet(const QString &intent, QWidget *parent) const;

private:
    AppModel &m_app;
    ChildController &m_child;
    Scheduler &m_scheduler;
    Updater &m_updater;
};
