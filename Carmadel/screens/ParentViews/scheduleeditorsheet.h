#pragma once

#include "scheduleeditormodel.h"

#include <QDialog>

class BusyIndicator;
class ActionButton;
class TextLabel;

// The weekly break schedule of one device: one card per rule, built when the
// rule appears and updated in place, so that editing a rule never takes the
// focus from the field being edited.
class ScheduleEditorSheet : public QDialog
{
    Q_OBJECT

public:
    ScheduleEditorSheet(ParentConsole &console, const FamilyDevice &device, QWidget *parent);

    ScheduleEditorModel &model() { return m_model; }

private:
    void refresh();

    ScheduleEditorModel m_model;
    BusyIndicator *m_spinner = nullptr;
    TextLabel *m_message = nullptr;
    ActionButton *m_save = nullptr;
};
