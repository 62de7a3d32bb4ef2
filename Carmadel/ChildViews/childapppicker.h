#pragma once

#include "apppickermodel.h"

#include <QWidget>

#include <functional>

class TextLabel;
class QButtonGroup;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QProgressBar;
class QPushButton;

// The editor of this computer's limited apps, which the parent console shows
// in a sheet. Loads when shown; calls `onDone` after an applied save or on
// the back button. The list is drawn once per scan and updated in place.
class ChildAppPicker : public QWidget
{
    Q_OBJECT

public:
    ChildAppPicker(std::unique_ptr<PickerAgent> agent, std::function<void()> onDone, QWidget *parent = nullptr);
    ChildAppPicker(ChildController &child, std::function<void()> onDone, QWidget *parent = nullptr);

    AppPickerModel &model() const { return *m_model; }
    QListWidget *list() const { return m_list; }
    QLineEdit *searchField() const { return m_search; }
    QPushButton *saveButton() const { return m_save; }
    // The question before an empty list is saved, while it is asked.
    QMessageBox *emptyQuestion() const { return m_question; }

protected:
    void showEvent(QShowEvent *event) override;
    // Return saves when saving is possible, from the search field too.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    void fillList();
    void askEmpty();

    AppPickerModel *m_model;
    QButtonGroup *m_modes;
    TextLabel *m_hint;
    QLineEdit *m_search;
    QList<QPushButton *> m_toolButtons;
    QWidget *m_suggestions;
    QList<QPushButton *> m_suggestionButtons;
    QProgressBar *m_loading;
    QListWidget *m_list;
    TextLabel *m_note;
    TextLabel *m_count;
    QPushButton *m_save;
    QMessageBox *m_question = nullptr;
    // The apps the list rows stand for, in row order.
    QList<Platform::InstalledApp> m_rows;
};
