#include "secretprompt.h"

#include "Platform/linux/keychain/secretserviceitems.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroSignal>
#include <QDBusMessage>

#include <memory>

namespace Platform {

namespace {
const char *const promptInterface = "org.freedesktop.Secret.Prompt";
constexpr int showTimeoutMs = 5000;
}

SecretPrompt::SecretPrompt(QDBusConnection bus, QDBusObjectPath path)
    : m_bus(std::move(bus))
    , m_path(std::move(path))
{
    m_listening = m_bus.connect(QString::fromLatin1(SecretServiceItems::serviceName), m_path.path(),
                                QString::fromLatin1(promptInterface), QStringLiteral("Completed"), this,
                                SLOT(onCompleted(bool)));
}

SecretPrompt::~SecretPrompt()
{
    m_bus.disconnect(QString::fromLatin1(SecretServiceItems::serviceName), m_path.path(),
                     QString::fromLatin1(promptInterface), QStringLiteral("Completed"), this,
                     SLOT(onCompleted(bool)));
}

QCoro::Task<bool> SecretPrompt::run(QDBusConnection bus, QDBusObjectPath prompt, std::chrono::milliseconds wait)
{
    if (prompt.path() == QLatin1String("/"))
        co_return true;
    // Owned by this coroutine, whose frame outlives every wait below.
    const std::unique_ptr<SecretPrompt> shown(new SecretPrompt(std::move(bus), std::move(prompt)));
    co_return co_await shown->show(wait);
}

QCoro::Task<bool> SecretPrompt::show(std::chrono::milliseconds wait)
{
    if (!m_listening)
        co_return false;
    // No parent window to attach the prompt to: the service shows it on its own.
    QDBusMessage prompt = call(QStringLiteral("Prompt"));
    prompt << QString();
    const QDBusMessage reply = co_await m_bus.asyncCall(prompt, showTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return false;
    // The answer may have come before the call's reply.
    if (m_answer)
        co_return *m_answer;
    if (const std::optional<bool> answer = co_await qCoro(this, &SecretPrompt::answered, wait))
        co_return *answer;
    m_bus.asyncCall(call(QStringLiteral("Dismiss")));
    co_return false;
}

QDBusMessage SecretPrompt::call(const QString &method) const
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(SecretServiceItems::serviceName), m_path.path(),
                                          QString::fromLatin1(promptInterface), method);
}

void SecretPrompt::onCompleted(bool dismissed)
{
    m_answer = !dismissed;
    Q_EMIT answered(*m_answer);
}

} // namespace Platform
