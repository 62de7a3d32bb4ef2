#pragma once

#include "adddevicemodel.h"
#include "scheduleeditormodel.h"
#include "signedinsessionsmodel.h"
#include "userpinmodel.h"

#include <QDialog>

#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The parent console's sheets. Each is window-modal, deletes itself when
// closed and starts afresh on every presentation.

// Pairs a child's device by its code, or hands "this computer" to the presenter.
class AddDeviceSheet : public QDialog
{
    Q_OBJECT

public:
    AddDeviceSheet(ParentConsole &console, QWidget *parent);

    AddDeviceModel &model() { return m_model; }

private:
    void rebuild();
    QAbstractButton *option(const QString &symbol, const QString &title, const QString &subtitle);

    AddDeviceModel m_model;
    QVBoxLayout *m_body = nullptr;
};

// The account's signed-in sessions.
class SignedInDevicesSheet : public QDialog
{
    Q_OBJECT

public:
    SignedInDevicesSheet(ParentConsole &console, QWidget *parent);

    SignedInSessionsModel &model() { return m_model; }

private:
    void rebuild();
    void confirm(const std::optional<SignedInSession> &session);
    void askPassword();

    SignedInSessionsModel m_model;
    QLabel *m_message = nullptr;
    QVBoxLayout *m_rows = nullptr;
    bool m_prompting = false;
};

// Creates, changes or resets the parent PIN; with `gate` it verifies the
// PIN before an action and reports verified() before it closes.
class UserPinSheet : public QDialog
{
    Q_OBJECT

public:
    UserPinSheet(ParentConsole &console, const std::optional<QString> &hint, bool gate, QWidget *parent);

    UserPinModel &model() { return m_model; }
    QPushButton *mainButton() const { return m_main; }

Q_SIGNALS:
    void verified();

protected:
    void done(int result) override;

private:
    void rebuild();

    UserPinModel m_model;
    std::optional<QString> m_hint;
    QVBoxLayout *m_body = nullptr;
    QPushButton *m_main = nullptr;
};

// The weekly break schedule of one device.
class ScheduleEditorSheet : public QDialog
{
    Q_OBJECT

public:
    ScheduleEditorSheet(ParentConsole &console, const FamilyDevice &device, QWidget *parent);

    ScheduleEditorModel &model() { return m_model; }

private:
    void rebuild();
    QWidget *ruleRow(qsizetype index, const ScheduleRule &rule);

    ScheduleEditorModel m_model;
    QVBoxLayout *m_body = nullptr;
};
