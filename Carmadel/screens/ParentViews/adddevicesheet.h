#pragma once

#include "adddevicemodel.h"

#include <QDialog>

class BoundField;
class ActionButton;
class TextLabel;

// Pairs a child's device by its code, or hands "this computer" to the
// presenter. Both steps are built once; the model's changes show in place.
class AddDeviceSheet : public QDialog
{
    Q_OBJECT

public:
    AddDeviceSheet(ParentConsole &console, QWidget *parent);

    AddDeviceModel &model() { return m_model; }

private:
    QWidget *buildChoice();
    QWidget *buildCode();
    void refresh();

    AddDeviceModel m_model;
    QWidget *m_choice = nullptr;
    // Where the keyboard is while the choice shows.
    QWidget *m_firstChoice = nullptr;
    QWidget *m_code = nullptr;
    BoundField *m_codeField = nullptr;
    BoundField *m_nameField = nullptr;
    TextLabel *m_error = nullptr;
    ActionButton *m_add = nullptr;
};
