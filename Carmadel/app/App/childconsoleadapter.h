#pragma once

#include "Ports/childconsole.h"

class AppModel;
class ChildController;

// The child agent and the application model seen through the child screens'
// interface.
class ChildConsoleAdapter final : public ChildConsole
{
    Q_OBJECT

public:
    ChildConsoleAdapter(AppModel &app, ChildController &child, QObject *parent = nullptr);

    Status status() const override;
    void askExtraTime(int minutes) override;
    void beginPairing() override;
    void chooseChild() override;
    void chooseParent() override;
    bool isManagedDevice() const override;
    void changeModeAuthorized() override;
    void openParentMenu() override;

private:
    AppModel &m_app;
    ChildController &m_child;
};
