#pragma once

#include "apppickermodel.h"

#include <QWidget>

#include <functional>

class TextLabel;
class ActionButton;
class ConfirmationDialog;
class SegmentedControl;
class QLineEdit;
class QListWidget;
class QProgressBar;

// The editor of this computer's limited apps, which the parent console shows
// in a sheet. Loads when shown; calls `onDone` after an applied save or on
// the back button. The list is drawn once per scan and updated in place.
class ChildAppPicker : public QWidget
{
    Q_OBJECT

public:
    ChildAppPicker(std::unique_ptr<PickerAgent> agent, std::function<void()> onDone, QWidget *parent = nullptr);

    AppPickerModel &model() const { return *m_model; }
    QListWidget *list() const { return m_list; }
    QLineEdit *searchField() const { return m_search; }
    ActionButton *saveButton() const { return m_save; }
    // The question before an empty list is saved, while it is asked.
    ConfirmationDialog *emptyQuestion() const { return m_question; }

protected:
    void showEvent(QShowEvent *event) override;
    // Return saves when saving is possible, from the search field too.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    void fillList();
    void askEmpty();

    AppPickerModel *m_model;
    SegmentedControl *m_modes;
    TextLabel *m_hint;
    QLineEdit *m_search;
    QList<ActionButton *> m_toolButtons;
    QWidget *m_suggestions;
    QList<ActionButton *> m_suggestionButtons;
    QProgressBar *m_loading;
    QListWidget *m_list;
    TextLabel *m_note;
    TextLabel *m_count;
    ActionButton *m_save;
    ConfirmationDialog *m_question = nullptr;
    // The apps the list rows stand for, in row order.
    QList<Platform::InstalledApp> m_rows;
};
