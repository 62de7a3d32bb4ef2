#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class ParentConsole;
class Scheduler;
class Timer;

// The registration sheet's form: the five fields, the local checks in their
// order, the service's three answers (signed in, waiting for the e-mail
// confirmation, refused) and the resend button's cool-down. Every
// presentation starts with a new model.
class RegisterViewModel : public QObject
{
    Q_OBJECT

public:
    static constexpr int cooldownSeconds = 60;
    static constexpr qsizetype minimumPasswordLength = 8;

    RegisterViewModel(ParentConsole &console, Scheduler &scheduler, QObject *parent = nullptr);
    ~RegisterViewModel() override;

    QString familyName;
    QString displayName;
    QString email;
    QString password;
    QString confirmPassword;

    bool showPassword() const { return m_showPassword; }
    void toggleShowPassword();

    // The trimmed e-mail is one address: no blanks, one at-sign, a dot after it.
    static bool emailValid(const QString &email);
    // Counted in user-perceived characters.
    static qsizetype perceivedLength(const QString &text);
    // The text of the first failing check, or nothing.
    std::optional<QString> firstFailure() const;

    std::optional<QString> error() const { return m_error; }
    // In the waiting view the line confirms a resend, unless the resend failed.
    bool errorIsFailure() const { return !m_verificationPending || m_resendFailed; }
    bool verificationPending() const { return m_verificationPending; }
    int resendCooldown() const { return m_resendCooldown; }
    bool loading() const;
    bool submitEnabled() const { return !loading(); }
    bool resendEnabled() const { return m_resendCooldown <= 0 && !loading(); }
    QString resendLabel() const;
    QString verifyText() const;

    void submit();
    void resend();
    // The sheet left the screen: the cool-down stops.
    void stop();

Q_SIGNALS:
    void changed();
    // The parent is signed in; the sheet closes.
    void dismissRequested();

private:
    void setError(std::optional<QString> error);
    void startCooldown();
    void tick();

    ParentConsole &m_console;
    Scheduler &m_scheduler;
    bool m_showPassword = false;
    std::optional<QString> m_error;
    bool m_verificationPending = false;
    bool m_resendFailed = false;
    int m_resendCooldown = 0;
    std::unique_ptr<Timer> m_cooldownTimer;
};
