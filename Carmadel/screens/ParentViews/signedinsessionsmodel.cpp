/*
 * Reads the account's sessions, signs sessions out and holds a sign-out back until the account
 * password is given. Each request runs as a coroutine that sets its flag, emits changed(), waits
 * for the console and emits changed() again with the outcome in the model. A REAUTH_REQUIRED reply
 * parks the target in m_reauthTarget; continueWithPassword() takes it out and repeats revoke()
 * with the password, while cancelReauth() drops it.
 */
#include "signedinsessionsmodel.h"

#include "Ports/parentconsole.h"

#include "server/apierror.h"
#include "texts/desktoplang.h"
#include "texts/mactext.h"

#include <QPointer>

SignedInSessionsModel::SignedInSessionsModel(ParentConsole &console, QObject *parent)
    : QObject(parent)
    , m_console(console)
{
}

bool SignedInSessionsModel::hasOthers() const
{
    return std::any_of(sessions().cbegin(), sessions().cend(),
                       [](const SignedInSession &session) { return !session.isCurrent; });
}

QString SignedInSessionsModel::detail(const SignedInSession &session) const
{
    return session.detail(m_console.now(), DesktopLang::current().locale());
}

QString SignedInSessionsModel::signOutQuestion(const std::optional<SignedInSession> &session)
{
    const QString name = session ? session->title() : MacText::t(QStringLiteral("sessions.this_device_lower"));
    return MacText::t(QStringLiteral("sessions.signout_q"), {{QStringLiteral("a"), name}});
}

void SignedInSessionsModel::load()
{
    reload();
}

QCoro::Task<> SignedInSessionsModel::reload()
{
    const QPointer<SignedInSessionsModel> self(this);
    m_loading = true;
    Q_EMIT changed();
    std::optional<QList<SignedInSession>> sessions;
    std::optional<QString> failure;
    try {
        sessions = co_await m_console.loadSessions();
    } catch (const APIError &error) {
        failure = error.errorDescription();
    }
    // The model may be gone after the wait, so the reply stays in locals until this check.
    if (!self)
        co_return;
    if (sessions) {
        m_sessions.replace(*sessions);
        m_message.reset();
    } else {
        m_message = failure;
    }
    m_loading = false;
    Q_EMIT changed();
}

void SignedInSessionsModel::revoke(const std::optional<QString> &sessionId, const std::optional<QString> &password)
{
    // Everything comes in as parameters, which live in the coroutine frame; captures would die
    // with this temporary lambda.
    [](QPointer<SignedInSessionsModel> self, std::optional<QString> target,
       std::optional<QString> accountPassword) -> QCoro::Task<> {
        self->m_busy = true;
        Q_EMIT self->changed();
        std::optional<APIError> failure;
        try {
            co_await self->m_console.revoke(target, std::move(accountPassword));
        } catch (const APIError &error) {
            failure = error;
        }
        if (!self)
            co_return;
        if (!failure) {
            // Still busy while the list is read again; that wait can outlive the model too, hence
            // the second check.
            co_await self->reload();
            if (!self)
                co_return;
        } else if (failure->code == u"REAUTH_REQUIRED") {
            self->m_message.reset();
            // An empty target, meaning all others, still makes the outer optional present, so it
            // differs from no waiting sign-out.
            self->m_reauthTarget = target;
        } else if (failure->code == u"INVALID_CREDENTIALS") {
            self->m_message = MacText::t(QStringLiteral("reauth.wrong_password"));
        } else if (failure->code == u"PASSWORD_NOT_SET") {
            self->m_message = MacText::t(QStringLiteral("reauth.no_password"));
        } else if (failure->code == u"REAUTH_LOCKED") {
            self->m_message = MacText::t(QStringLiteral("gate.too_many"));
        } else {
            self->m_message = failure->errorDescription();
        }
        self->m_busy = false;
        Q_EMIT self->changed();
    }(this, sessionId, password);
}

void SignedInSessionsModel::continueWithPassword(const QString &password)
{
    if (!m_reauthTarget)
        return;
    // Emptied before the retry, so a wrong password leaves no sign-out waiting and a new
    // REAUTH_REQUIRED can park it afresh.
    const std::optional<QString> target = *std::exchange(m_reauthTarget, std::nullopt);
    revoke(target, password);
}

void SignedInSessionsModel::cancelReauth()
{
    m_reauthTarget.reset();
    Q_EMIT changed();
}
