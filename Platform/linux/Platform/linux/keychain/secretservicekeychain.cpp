/*
 * Keeps account passwords as items of the Secret Service, using coroutines over D-Bus. read() and
 * remove() search first, unlock what is locked if they may prompt, then act on the items found;
 * store() tries to create the item and unlocks only when refused. Replies that can ask for a
 * prompt pass through prompted() to showPrompt(), which keeps at most one prompt in m_prompt, and
 * overlapping unlocks wait for that same one. The object may go during any wait, so coroutines
 * that use members afterwards check a QPointer first.
 */
#include "secretservicekeychain.h"

#include "Platform/linux/keychain/secretprompt.h"
#include "Platform/linux/keychain/secretsession.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroSignal>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QPointer>

namespace Platform {

namespace {
const char *const collectionInterface = "org.freedesktop.Secret.Collection";
const char *const itemInterface = "org.freedesktop.Secret.Item";
const char *const noObject = "/";
constexpr int callTimeoutMs = int(std::chrono::milliseconds(Keychain::callTimeout).count());

QDBusMessage serviceCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(SecretServiceItems::serviceName),
                                          QString::fromLatin1(SecretServiceItems::servicePath),
                                          QString::fromLatin1(SecretServiceItems::serviceInterface), method);
}

QDBusMessage objectCall(const QDBusObjectPath &object, const char *interface, const QString &method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(SecretServiceItems::serviceName), object.path(),
                                          QString::fromLatin1(interface), method);
}

// pathIn() reads its argument without checking that it exists, so defaultCollection() calls this
// first with the exact number of arguments it expects.
bool answered(const QDBusMessage &reply, int arguments)
{
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == arguments;
}

QDBusObjectPath pathIn(const QDBusMessage &reply, int argument)
{
    return qvariant_cast<QDBusObjectPath>(reply.arguments().at(argument));
}
} // namespace

SecretServiceKeychain::SecretServiceKeychain(QDBusConnection bus, std::chrono::milliseconds promptWait,
                                             std::chrono::milliseconds deadline)
    : m_bus(bus)
    , m_items(std::move(bus))
    , m_promptWait(promptWait)
    , m_readDeadline(deadline)
{
    // QtDBus can marshal a custom type only once it is registered, so this comes before the first
    // message that carries a SecretValue.
    qDBusRegisterMetaType<SecretValue>();
    // GNOME Keyring tells an unlocked collection both ways; other services
    // one or the other.
    const QString name = QString::fromLatin1(SecretServiceItems::serviceName);
    m_bus.connect(name, QString::fromLatin1(SecretServiceItems::servicePath),
                  QString::fromLatin1(SecretServiceItems::serviceInterface), QStringLiteral("CollectionChanged"), this,
                  SLOT(onCollectionChanged()));
    // The empty path matches every object, and the match on the first argument narrows that to
    // collections. Any changed property of a collection arrives here, a locking or a new label
    // too, so the callback means "look again" rather than "it is open now".
    m_bus.connect(name, QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                  QStringLiteral("PropertiesChanged"), {QString::fromLatin1(collectionInterface)}, QString(), this,
                  SLOT(onCollectionChanged()));
}

// The bus drops the signal connections of a receiver that goes.
SecretServiceKeychain::~SecretServiceKeychain() = default;

QString SecretServiceKeychain::serviceName() const
{
    return QString::fromLatin1(SecretServiceItems::serviceName);
}

void SecretServiceKeychain::whenOpened(std::function<void()> opened)
{
    m_opened = std::move(opened);
}

void SecretServiceKeychain::onCollectionChanged()
{
    if (m_opened)
        m_opened();
}

QMap<QString, QString> SecretServiceKeychain::searchAttributes(const QString &account)
{
    return {{QStringLiteral("server"), QString::fromLatin1(service)}, {QStringLiteral("user"), account}};
}

// A search matches items that have at least the attributes it names, so an item made with these
// four is found by the two of searchAttributes(). Changing either of those two would hide the
// items already stored.
QMap<QString, QString> SecretServiceKeychain::itemAttributes(const QString &account)
{
    QMap<QString, QString> attributes = searchAttributes(account);
    attributes.insert(QStringLiteral("type"), QStringLiteral("plaintext"));
    attributes.insert(QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain"));
    return attributes;
}

QCoro::Task<Keychain::Item> SecretServiceKeychain::read(QString account, SecureStore::Prompt prompt)
{
    QPointer self(this);
    using Presence = SecretServiceItems::Presence;
    // One budget for the search, the session and GetSecret together, not one for each call.
    QDeadlineTimer deadline(m_readDeadline);
    const SecretServiceItems::Found found = co_await m_items.find(searchAttributes(account), deadline);
    // None of these tells whether the item exists, so the result is a default Item and not
    // notFound, which is kept for a search that could rule the item out.
    if (!self || found.presence == Presence::noService || found.presence == Presence::noAnswer
        || found.presence == Presence::unseen)
        co_return Item{};
    if (found.presence == Presence::absent)
        co_return Item{SecureStore::ItemState::notFound, {}};
    if (found.presence == Presence::locked) {
        if (prompt == SecureStore::Prompt::never)
            co_return Item{};
        // The user's time at the prompt is bounded on its own.
        const qint64 left = deadline.remainingTime();
        const bool unlocked = co_await unlock(found.locked);
        if (!self || !unlocked)
            co_return Item{};
        // Restarts the clock with what was left before the prompt. With a budget of 5000 ms and a
        // search that took 800, the session and GetSecret get 4200 ms, even if the user took a
        // minute to answer.
        deadline = QDeadlineTimer(left);
    }
    // Prefers an item that was already unlocked. After an unlock that list is empty and the first
    // formerly locked path is used, as unlocking does not change an item's path. Further matches
    // are ignored.
    const QDBusObjectPath item = found.unlocked.value(0, found.locked.value(0));

    const std::optional<SecretSession> session = co_await SecretSession::open(m_bus, deadline);
    const std::optional<int> timeout = timeoutWithin(deadline, callTimeout);
    if (!self || !session || !timeout)
        co_return Item{};
    QDBusMessage get = objectCall(item, itemInterface, QStringLiteral("GetSecret"));
    get << QVariant::fromValue(session->path());
    std::optional<QString> value;
    {
        // The reply goes as soon as it is read: it may hold the secret in the clear.
        const QDBusMessage reply = co_await m_bus.asyncCall(get, *timeout);
        if (!self)
            co_return Item{};
        value = session->secretIn(reply);
    }
    // A failed GetSecret, or a secret the session cannot read, is not reported as notFound: the
    // search did see the item.
    if (!value)
        co_return Item{};
    co_return Item{SecureStore::ItemState::found, *value};
}

QCoro::Task<bool> SecretServiceKeychain::store(QString account, QString value, SecureStore::Prompt prompt)
{
    QPointer self(this);
    const QDBusObjectPath collection = co_await defaultCollection();
    if (!self || collection.path().isEmpty())
        co_return false;
    const std::optional<SecretSession> session = co_await SecretSession::open(m_bus);
    if (!self || !session)
        co_return false;
    QDBusMessage reply = co_await createItem(collection, *session, account, value);
    if (!self)
        co_return false;
    // The lock state is not asked for beforehand; the refused call tells it. A successful reply
    // has an empty error name and skips this block.
    if (reply.errorName() == QLatin1String("org.freedesktop.Secret.Error.IsLocked")) {
        if (prompt == SecureStore::Prompt::never)
            co_return false;
        QList<QDBusObjectPath> locked;
        locked.append(collection);
        const bool unlocked = co_await unlock(std::move(locked));
        if (!self || !unlocked)
            co_return false;
        // Encrypts the value again, since createItem() wiped the secret it sent the first time.
        // The session is still the same one.
        reply = co_await createItem(collection, *session, account, value);
        if (!self)
            co_return false;
    }
    // CreateItem answers with the item and then a prompt, hence argument 1. Any error reply,
    // including the one createItem() makes itself, holds no path there and gives false.
    co_return co_await prompted(reply, 1);
}

QCoro::Task<QDBusMessage> SecretServiceKeychain::createItem(QDBusObjectPath collection, const SecretSession &session,
                                                            QString account, QString value)
{
    // A failed encryption is returned as an error message, so store() handles it like a refusal by
    // the service. Its name is not IsLocked, so it causes no unlock and no second try.
    std::optional<SecretValue> secret = session.encrypt(value);
    if (!secret)
        co_return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                            QStringLiteral("the secret could not be encrypted"));
    // Once the reply came the message is long marshalled: the value it
    // carried (in the clear, in a session without encryption) is wiped where
    // it is, in the copy of the message the finished call may still keep too.
    QDBusMessage reply = co_await m_bus.asyncCall(createItemCall(collection, *secret, account), callTimeoutMs);
    SecretSession::wipeSent(secret->value);
    co_return reply;
}

QDBusMessage SecretServiceKeychain::createItemCall(const QDBusObjectPath &collection, const SecretValue &secret,
                                                   const QString &account)
{
    const QVariantMap properties{
        {QStringLiteral("org.freedesktop.Secret.Item.Label"), QString::fromLatin1(service)},
        {QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(itemAttributes(account))},
    };
    QDBusMessage create = objectCall(collection, collectionInterface, QStringLiteral("CreateItem"));
    // Replaces the item with the same attributes rather than adding another.
    create << properties << QVariant::fromValue(secret) << true;
    return create;
}

// The collection new items go to; a keyring without one gets it created, as
// its first client's store would.
QCoro::Task<QDBusObjectPath> SecretServiceKeychain::defaultCollection()
{
    QPointer self(this);
    QDBusMessage read = serviceCall(QStringLiteral("ReadAlias"));
    read << QStringLiteral("default");
    const QDBusMessage alias = co_await m_bus.asyncCall(read, callTimeoutMs);
    // An empty path, which no D-Bus object can have, stands for failure here and below; store()
    // tests for it.
    if (!self || !answered(alias, 1))
        co_return QDBusObjectPath();
    // The service answers "/" when no collection has the alias.
    if (pathIn(alias, 0).path() != QLatin1String(noObject))
        co_return pathIn(alias, 0);

    QDBusMessage create = serviceCall(QStringLiteral("CreateCollection"));
    create << QVariantMap{{QStringLiteral("org.freedesktop.Secret.Collection.Label"), QStringLiteral("Login")}}
           << QStringLiteral("default");
    const QDBusMessage created = co_await m_bus.asyncCall(create, callTimeoutMs);
    if (!self || !answered(created, 2))
        co_return QDBusObjectPath();
    // The reply holds the collection and then a prompt. A real path in the first means the
    // collection exists already and there is nothing to ask the user.
    if (pathIn(created, 0).path() != QLatin1String(noObject))
        co_return pathIn(created, 0);
    // The collection is made once the user answers the prompt.
    const bool made = co_await prompted(created, 1);
    if (!self || !made)
        co_return QDBusObjectPath();
    // The path of the new collection comes with the Completed signal, whose result SecretPrompt
    // does not pass on, so the alias is read a second time.
    const QDBusMessage reread = co_await m_bus.asyncCall(read, callTimeoutMs);
    if (!self || !answered(reread, 1) || pathIn(reread, 0).path() == QLatin1String(noObject))
        co_return QDBusObjectPath();
    co_return pathIn(reread, 0);
}

QCoro::Task<Keychain::Removal> SecretServiceKeychain::remove(QString account, SecureStore::Prompt prompt)
{
    QPointer self(this);
    using Presence = SecretServiceItems::Presence;
    QDeadlineTimer deadline(m_readDeadline);
    const SecretServiceItems::Found found = co_await m_items.find(searchAttributes(account), deadline);
    if (!self || found.presence == Presence::noService || found.presence == Presence::noAnswer)
        co_return Removal::failed;
    // Told apart from a failure: the search worked, but a collection it did not cover may still
    // hold the item.
    if (found.presence == Presence::unseen)
        co_return Removal::unseen;
    // Looks at the list, not at the presence, which is `unlocked` as soon as one match is. With
    // one unlocked and two locked matches the two still need unlocking before all three can be
    // deleted. This comes before the first Delete, so a refused prompt leaves every item in place.
    if (!found.locked.isEmpty()) {
        if (prompt == SecureStore::Prompt::never)
            co_return Removal::failed;
        // The user's time at the prompt is bounded on its own.
        const qint64 left = deadline.remainingTime();
        const bool unlocked = co_await unlock(found.locked);
        if (!self || !unlocked)
            co_return Removal::failed;
        deadline = QDeadlineTimer(left);
    }
    // Deletes all matches that were read, at most 8 from each list, so that no duplicate turns up
    // in a later read. For an absent item both lists are empty and the result is `done`. A failure
    // on the way leaves the earlier items deleted.
    for (const QDBusObjectPath &item : found.unlocked + found.locked) {
        const std::optional<int> timeout = timeoutWithin(deadline, callTimeout);
        if (!timeout)
            co_return Removal::failed;
        const QDBusMessage reply
            = co_await m_bus.asyncCall(objectCall(item, itemInterface, QStringLiteral("Delete")), *timeout);
        if (!self)
            co_return Removal::failed;
        // Delete answers with nothing but a prompt, hence argument 0. The next item waits until
        // this one is settled, as a second prompt would be refused.
        const bool deleted = co_await prompted(reply, 0);
        if (!self || !deleted)
            co_return Removal::failed;
    }
    co_return Removal::done;
}

QCoro::Task<bool> SecretServiceKeychain::unlock(QList<QDBusObjectPath> objects)
{
    QPointer self(this);
    // Never two unlocks at once: the standing prompt asks for the same,
    // while the service still has it.
    if (m_prompt) {
        // When the service no longer has the prompt, stands() ends it, which runs promptAnswered()
        // and empties m_prompt. The Unlock below can then show a prompt of its own.
        const bool stands = co_await m_prompt->stands();
        if (!self)
            co_return false;
        if (stands)
            co_return co_await standingPromptAnswer();
    }
    QDBusMessage call = serviceCall(QStringLiteral("Unlock"));
    call << QVariant::fromValue(objects);
    const QDBusMessage reply = co_await m_bus.asyncCall(call, callTimeoutMs);
    if (!self)
        co_return false;
    // Unlock answers with the objects it opened at once and then a prompt. The first list is not
    // needed: a prompt of "/" already means that no question is left.
    co_return co_await prompted(reply, 1);
}

// A call's reply that may carry a prompt at `promptArgument`: false for a
// failed call or a prompt that was not completed.
QCoro::Task<bool> SecretServiceKeychain::prompted(QDBusMessage reply, int promptArgument)
{
    // No path at all means the call failed, whereas the path "/" means it succeeded without a
    // prompt; showPrompt() turns the latter into true.
    std::optional<QDBusObjectPath> prompt = SecretPrompt::requestedIn(reply, promptArgument);
    if (!prompt)
        co_return false;
    co_return co_await showPrompt(std::move(*prompt));
}

QCoro::Task<bool> SecretServiceKeychain::showPrompt(QDBusObjectPath path)
{
    if (path.path() == QLatin1String(noObject))
        co_return true;
    // The service asked for a second prompt while one stands: it is not
    // shown, and what needed it fails.
    if (m_prompt)
        co_return false;
    QPointer self(this);
    m_prompt = std::make_unique<SecretPrompt>(m_bus, std::move(path));
    // The answer may come before the call that shows the prompt returns.
    const auto early = std::make_shared<std::optional<bool>>();
    // Without this record an answer during show() would be lost: promptAnswered() has emptied
    // m_prompt by then, so standingPromptAnswer() would return false even for a completed prompt.
    // The flag is shared because the slot can outlive this coroutine.
    connect(m_prompt.get(), &SecretPrompt::answered, this, [early](bool completed) { *early = completed; });
    connect(m_prompt.get(), &SecretPrompt::answered, this, &SecretServiceKeychain::promptAnswered);
    SecretPrompt *const prompt = m_prompt.get();
    const bool shown = co_await prompt->show();
    if (!self)
        co_return false;
    // Comes before the test of `shown`, as the user may have answered although the call itself
    // timed out. m_prompt has then been released already.
    if (*early)
        co_return **early;
    if (!shown) {
        // A prompt left here would make later calls wait for an answer to something that was not
        // shown.
        m_prompt.reset();
        co_return false;
    }
    co_return co_await standingPromptAnswer();
}

QCoro::Task<bool> SecretServiceKeychain::standingPromptAnswer()
{
    if (!m_prompt)
        co_return false;
    // Running out of time gives no answer and counts as false, but m_prompt is kept. A later
    // unlock() can join the same prompt, and a late answer still reaches promptAnswered().
    const std::optional<bool> answer = co_await qCoro(this, &SecretServiceKeychain::promptEnded, m_promptWait);
    co_return answer.value_or(false);
}

void SecretServiceKeychain::promptAnswered(bool completed)
{
    // The prompt is the sender: it goes once its signal has been delivered.
    m_prompt.release()->deleteLater();
    // m_prompt is empty by now, so an operation that this signal resumes can show the next prompt,
    // as remove() may for its next item.
    Q_EMIT promptEnded(completed);
    // Also tells of a prompt completed after the operation that asked for it gave up waiting, so
    // the receiver can try again.
    if (completed && m_opened)
        m_opened();
}

} // namespace Platform
