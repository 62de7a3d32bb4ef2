#pragma once

#include "userpinmodel.h"

#include <QDialog>

#include <optional>

class BoundField;
class ActionButton;
class LinkButton;
class TextLabel;

// Creates, changes or resets the parent PIN; with `gate` it verifies the
// PIN before an action and reports verified() before it closes. Every field
// of every mode is built once; the mode shows the ones it asks for.
class UserPinSheet : public QDialog
{
    Q_OBJECT

public:
    UserPinSheet(ParentConsole &console, const std::optional<QString> &hint, bool gate, QWidget *parent);

    UserPinModel &model() { return m_model; }
    ActionButton *mainButton() const { return m_main; }

Q_SIGNALS:
    void verified();

protected:
    void done(int result) override;

private:
    void refresh();

    UserPinModel m_model;
    TextLabel *m_title = nullptr;
    QWidget *m_checking = nullptr;
    BoundField *m_current = nullptr;
    BoundField *m_password = nullptr;
    BoundField *m_newPin = nullptr;
    BoundField *m_repeat = nullptr;
    LinkButton *m_link = nullptr;
    TextLabel *m_error = nullptr;
    ActionButton *m_main = nullptr;
};
