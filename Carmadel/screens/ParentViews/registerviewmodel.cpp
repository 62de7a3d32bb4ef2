/*
 * Checks the registration input locally, sends it to the console and turns the awaited answer into
 * state that a view rereads on each change signal. A submission can lead to dismissal, to the
 * waiting state with a running countdown, or to an error text. Resending is refused while a
 * countdown is above zero, and its reply starts a new one.
 */
#include "registerviewmodel.h"

#include "Ports/parentconsole.h"
#include "UI/screentext.h"

#include "base/scheduler.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

using ScreenText::text;

RegisterViewModel::RegisterViewModel(ParentConsole &console, Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_console(console)
    , m_scheduler(scheduler)
{
    // Whether submitting and resending are enabled depends on the console's loading flag, so its
    // changes are passed on as the model's own.
    connect(&console, &ParentConsole::loadingChanged, this, &RegisterViewModel::changed);
}

// Defined here because the header only declares Timer, and destroying the unique_ptr needs the
// complete type.
RegisterViewModel::~RegisterViewModel() = default;

void RegisterViewModel::toggleShowPassword()
{
    m_showPassword = !m_showPassword;
    Q_EMIT changed();
}

bool RegisterViewModel::emailValid(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)"));
    return pattern.match(email.trimmed()).hasMatch();
}

qsizetype RegisterViewModel::perceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at 0 and returns -1 past the end, so empty text gives 0, and an "e"
    // followed by a combining accent counts as 1.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

std::optional<QString> RegisterViewModel::firstFailure() const
{
    if (familyName.trimmed().isEmpty())
        return text("register.err_family");
    if (displayName.trimmed().isEmpty())
        return text("register.err_name");
    if (!emailValid(email))
        return text("register.err_email");
    if (perceivedLength(password) < minimumPasswordLength)
        return text("register.err_password");
    // Canonically equivalent texts are the same password.
    if (password.normalized(QString::NormalizationForm_C) != confirmPassword.normalized(QString::NormalizationForm_C))
        return text("register.err_confirm");
    return std::nullopt;
}

bool RegisterViewModel::loading() const
{
    return m_console.loading();
}

QString RegisterViewModel::resendLabel() const
{
    if (m_resendCooldown < 1)
        return text("register.resend");
    return MacText::t(QStringLiteral("register.resend_in"), {{QStringLiteral("a"), QString::number(m_resendCooldown)}});
}

QString RegisterViewModel::verifyText() const
{
    return MacText::t(QStringLiteral("register.verify"), {{QStringLiteral("a"), email.trimmed()}});
}

void RegisterViewModel::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    Q_EMIT changed();
}

void RegisterViewModel::submit()
{
    if (!submitEnabled())
        return;
    if (const auto failure = firstFailure()) {
        setError(failure);
        return;
    }
    setError(std::nullopt);
    // The lambda captures nothing because its closure is gone after the first suspension, while
    // parameters are kept in the coroutine's frame. The QPointer turns null if the model is
    // destroyed during the wait.
    [](QPointer<RegisterViewModel> self, QCoro::Task<ParentConsole::Registration> running) -> QCoro::Task<> {
        const ParentConsole::Registration answer = co_await std::move(running);
        if (!self)
            co_return;
        if (answer.signedIn) {
            Q_EMIT self->dismissRequested();
        } else if (answer.requiresVerification) {
            self->m_verificationPending = true;
            // This emits changed(), which also announces the pending flag set just before.
            self->startCooldown();
        } else if (answer.error) {
            self->setError(answer.error);
        }
    }(this, m_console.registerWithEmail(familyName.trimmed(), displayName.trimmed(), email.trimmed(), password));
}

void RegisterViewModel::resend()
{
    if (!resendEnabled())
        return;
    [](QPointer<RegisterViewModel> self, QCoro::Task<QString> running) -> QCoro::Task<> {
        const QString reply = co_await std::move(running);
        if (!self)
            co_return;
        // The console answers with its confirmation or the reason it failed;
        // a failure shows as one. The count starts again either way.
        self->m_resendFailed = reply != text("register.resent");
        self->m_error = reply;
        self->startCooldown();
    }(this, m_console.resendVerificationEmail(email.trimmed()));
}

void RegisterViewModel::startCooldown()
{
    m_resendCooldown = cooldownSeconds;
    m_cooldownTimer = m_scheduler.repeating(1.0, 0.0, [this] { tick(); });
    Q_EMIT changed();
}

// From 60, the sixtieth tick brings the count to 0, which enables resending unless the console is
// loading; the next tick finds 0 and drops the timer.
void RegisterViewModel::tick()
{
    if (m_resendCooldown < 1) {
        m_cooldownTimer.reset();
        return;
    }
    --m_resendCooldown;
    Q_EMIT changed();
}

void RegisterViewModel::stop()
{
    m_cooldownTimer.reset();
}
