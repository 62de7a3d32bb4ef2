#pragma once

#include "Ports/gateintent.h"
#include "server/apierror.h"
#include "server/parentgatedecision.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class GateBackend;
class Scheduler;
class Timer;

// One command button of the parent's menu on this computer.
struct GateCommand
{
    QString label;
    // A desktop symbol name.
    QString symbol;
    QColor tint;
    QString type;
    QJsonObject payload;
    // Only while granted extra time is running.
    bool needsExtraTime = false;

    bool operator==(const GateCommand &) const = default;
};

// The state and the steps of the parent PIN gate sheet: the PIN, a reset of
// a forgotten PIN with a parent's account, and once open the actions of the
// intent. Built fresh each time the gate opens. Left without input for
// idleSeconds, the gate closes itself.
class ParentGateModel : public QObject
{
    Q_OBJECT

public:
    enum class Step { pin, reset, actions };

    static constexpr double idleSeconds = 300;

    ParentGateModel(std::shared_ptr<GateBackend> backend, GateIntent intent, Scheduler &scheduler,
                    QObject *parent = nullptr);
    ~ParentGateModel() override;

    GateIntent intent() const { return m_intent; }
    Step step() const { return m_step; }
    QString pin() const { return m_pin; }
    QString verifiedPin() const { return m_verifiedPin; }
    QString email() const { return m_email; }
    QString password() const { return m_password; }
    QString newPin() const { return m_newPin; }
    QString confirmNewPin() const { return m_confirmNewPin; }
    std::optional<QString> error() const { return m_error; }
    std::optional<QString> info() const { return m_info; }
    std::optional<QString> historyNote() const { return m_historyNote; }
    bool busy() const { return m_busy; }

    void setPin(const QString &pin);
    void setEmail(const QString &email);
    void setPassword(const QString &password);
    void setNewPin(const QString &pin);
    void setConfirmNewPin(const QString &pin);

    // The title of the step shown.
    QString title() const;
    // Enable rules of the buttons.
    bool canContinue() const;
    bool canSavePin() const;
    bool canSwitchStep() const { return !m_busy; }
    // The child menu's minus buttons work.
    bool hasExtraTime() const;

    // Any key or click in the sheet: the idle time starts again.
    void noteInput();

    // The PIN step.
    QCoro::Task<> checkPin();
    void forgotPin();
    // The reset step.
    QCoro::Task<> resetPin();
    void back();
    // Cancel and close.
    void cancel();
    // The actions step.
    QCoro::Task<> runCommand(const GateCommand &command);
    QCoro::Task<> goHome();
    void quit();
    void checkForUpdate();

    // The parent's menu, in the order of its buttons, in the language in
    // force now.
    static QList<GateCommand> childMenu();
    // The error line for a PIN check; nothing for a verified PIN.
    static std::optional<QString> checkError(const ParentGateDecision::Outcome &outcome);
    // The error line for a refused reset.
    static QString resetError(const APIError &error);

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<> checkPin(QPointer<ParentGateModel> self, std::shared_ptr<GateBackend> backend, QString pin);
    static QCoro::Task<> resetPin(QPointer<ParentGateModel> self, std::shared_ptr<GateBackend> backend, QString email,
                                  QString password, QString candidate);
    static QCoro::Task<> runCommand(QPointer<ParentGateModel> self, std::shared_ptr<GateBackend> backend,
                                    GateCommand command, QString pin);
    static QCoro::Task<> goHome(QPointer<ParentGateModel> self, std::shared_ptr<GateBackend> backend);
    void edit(QString &field, const QString &value);
    void setError(std::optional<QString> error);
    void setStep(Step step);
    void setBusy(bool busy);

    // Shared with the checks still running, which finish their work (the
    // gate opening, say) even after the sheet went away.
    std::shared_ptr<GateBackend> m_backend;
    const GateIntent m_intent;
    Scheduler &m_scheduler;
    std::unique_ptr<Timer> m_idle;

    Step m_step = Step::pin;
    QString m_pin;
    QString m_verifiedPin;
    QString m_email;
    QString m_password;
    QString m_newPin;
    QString m_confirmNewPin;
    std::optional<QString> m_error;
    std::optional<QString> m_info;
    std::optional<QString> m_historyNote;
    bool m_busy = false;
};
