/*
 * Shows one Secret Service prompt and reports its outcome once. The constructor subscribes to the
 * Completed signal before show() asks for the prompt, so that a quick answer is not missed. show()
 * tells only whether the service took the request; the user's decision comes later through
 * answered.
 */
#include "secretprompt.h"

#include "Platform/linux/keychain/secretserviceitems.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>

namespace Platform {

namespace {
const char *const promptInterface = "org.freedesktop.Secret.Prompt";
// Limits the wait for the reply to the request, not the time the user has to answer.
constexpr int showTimeoutMs = 5000;
}

SecretPrompt::SecretPrompt(QDBusConnection bus, QDBusObjectPath path, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_path(std::move(path))
{
    m_listening = m_bus.connect(QString::fromLatin1(SecretServiceItems::serviceName), m_path.path(),
                                QString::fromLatin1(promptInterface), QStringLiteral("Completed"), this,
                                SLOT(onCompleted(bool)));
}

SecretPrompt::~SecretPrompt()
{
    // The arguments must equal those given to connect, or the subscription is not found.
    m_bus.disconnect(QString::fromLatin1(SecretServiceItems::serviceName), m_path.path(),
                     QString::fromLatin1(promptInterface), QStringLiteral("Completed"), this,
                     SLOT(onCompleted(bool)));
}

QCoro::Task<bool> SecretPrompt::show()
{
    // Without the subscription the answer could not be received, so no prompt is requested.
    if (!m_listening)
        co_return false;
    // No parent window to attach the prompt to: the service shows it on its own.
    QDBusMessage prompt = QDBusMessage::createMethodCall(QString::fromLatin1(SecretServiceItems::serviceName),
                                                         m_path.path(), QString::fromLatin1(promptInterface),
                                                         QStringLiteral("Prompt"));
    prompt << QString();
    const QDBusMessage reply = co_await m_bus.asyncCall(prompt, showTimeoutMs);
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

void SecretPrompt::onCompleted(bool dismissed)
{
    if (m_answered)
        return;
    m_answered = true;
    // The bus reports dismissal and this signal completion, so true becomes false.
    Q_EMIT answered(!dismissed);
}

} // namespace Platform
