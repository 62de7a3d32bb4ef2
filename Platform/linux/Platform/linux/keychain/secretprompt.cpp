/*
 * Follows one prompt object of the Secret Service from subscription to a single final answer. The
 * constructor subscribes before show() can be called, so an early answer is not missed. A
 * Completed signal, a new owner of the service name and a query that finds the object gone all
 * lead to end(), which records the end and emits answered. That signal is not repeated, so a
 * caller connects to it before calling show().
 */
#include "secretprompt.h"

#include "Platform/linux/keychain/secretserviceitems.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QPointer>

namespace Platform {

namespace {
const char *const promptInterface = "org.freedesktop.Secret.Prompt";
// Bounds the calls to the service only. How long the user may take is not limited here.
constexpr int showTimeoutMs = 5000;

QDBusMessage promptCall(const QDBusObjectPath &path, const QString &interface, const QString &method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(SecretServiceItems::serviceName), path.path(), interface,
                                          method);
}
} // namespace

SecretPrompt::SecretPrompt(QDBusConnection bus, QDBusObjectPath path, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_path(std::move(path))
    , m_service(QString::fromLatin1(SecretServiceItems::serviceName), m_bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    // A prompt belongs to the process that made it: once another owns the
    // name (or none does), its Completed never comes.
    connect(&m_service, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { end(false); });
    // When the subscription fails, show() refuses: a prompt whose answer cannot be heard would
    // leave its caller waiting.
    m_listening = m_bus.connect(QString::fromLatin1(SecretServiceItems::serviceName), m_path.path(),
                                QString::fromLatin1(promptInterface), QStringLiteral("Completed"), this,
                                SLOT(onCompleted(QDBusMessage)));
}

SecretPrompt::~SecretPrompt()
{
    m_bus.disconnect(QString::fromLatin1(SecretServiceItems::serviceName), m_path.path(),
                     QString::fromLatin1(promptInterface), QStringLiteral("Completed"), this,
                     SLOT(onCompleted(QDBusMessage)));
}

QCoro::Task<bool> SecretPrompt::show()
{
    if (!m_listening)
        co_return false;
    // No parent window to attach the prompt to: the service shows it on its own.
    QDBusMessage prompt = promptCall(m_path, QString::fromLatin1(promptInterface), QStringLiteral("Prompt"));
    prompt << QString();
    const QDBusMessage reply = co_await m_bus.asyncCall(prompt, showTimeoutMs);
    // A reply means that the service took the call, not that the user answered; that comes with
    // Completed.
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

QCoro::Task<bool> SecretPrompt::stands()
{
    if (m_answered)
        co_return false;
    // The object may be deleted while the reply is awaited, so no member is touched before this
    // pointer is checked.
    QPointer self(this);
    // Every object of the service answers for its properties; one the
    // service no longer has is unknown to it.
    QDBusMessage properties
        = promptCall(m_path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    properties << QString::fromLatin1(promptInterface);
    const QDBusMessage reply = co_await m_bus.asyncCall(properties, showTimeoutMs);
    if (!self)
        co_return false;
    // Only errors that tell the object or its service is gone end the prompt. A timeout is not
    // among them: the prompt may still be on screen, so it goes on standing.
    static const QStringList gone{QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                  QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                  QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                  QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
                                  QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner")};
    if (reply.type() == QDBusMessage::ErrorMessage && gone.contains(reply.errorName()))
        end(false);
    // Reads the member again, as Completed may also have arrived during the wait.
    co_return !m_answered;
}

std::optional<QDBusObjectPath> SecretPrompt::requestedIn(const QDBusMessage &reply, int argument)
{
    if (reply.type() != QDBusMessage::ReplyMessage || argument < 0 || argument >= reply.arguments().size())
        return std::nullopt;
    const QVariant value = reply.arguments().at(argument);
    if (value.metaType() != QMetaType::fromType<QDBusObjectPath>())
        return std::nullopt;
    return value.value<QDBusObjectPath>();
}

std::optional<bool> SecretPrompt::completedIn(const QDBusMessage &completed)
{
    // A signal without a leading bool gives nothing and leaves the prompt standing. A flag of true
    // gives false, a flag of false gives true.
    if (completed.arguments().isEmpty() || completed.arguments().constFirst().metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    // The flag says whether the prompt was dismissed.
    return !completed.arguments().constFirst().toBool();
}

void SecretPrompt::onCompleted(const QDBusMessage &completed)
{
    if (const std::optional<bool> answer = completedIn(completed))
        end(*answer);
}

void SecretPrompt::end(bool completed)
{
    if (m_answered)
        return;
    // Set before the signal goes out, so that a second ending, such as the service stopping after
    // a Completed, returns above.
    m_answered = true;
    Q_EMIT answered(completed);
}

} // namespace Platform
