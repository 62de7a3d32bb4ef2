#pragma once

#include "Platform/linux/keychain/keychain.h"
#include "Platform/linux/keychain/secretserviceitems.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QMap>
#include <QObject>

#include <functional>
#include <memory>

namespace Platform {

class SecretPrompt;
class SecretSession;
struct SecretValue;

// The Secret Service (org.freedesktop.secrets: GNOME Keyring, KeePassXC,
// KWallet's own) over the session bus. Items are laid out as the Qt keychain
// library lays out its text items (schema "org.qt.keychain", attributes
// server, user and type, labelled with the service name, in the default
// collection), so that the items stored before are read and replaced, not
// duplicated.
//
// At most one prompt of the service stands at a time: an unlock asked while
// one stands waits for that one. A prompt's answer is waited for a bounded
// time, after which the call gives up but the prompt stays the user's; the
// service's own signals (a collection changed, a prompt completed) tell when
// a locked collection opened. A prompt the service no longer has (it
// restarted) stands no more: the next unlock asks for a new one.
//
// A read or a deletion waits for the service's answers until one deadline,
// whatever the number of calls; the time its prompt waits for the user is
// not counted.
class SecretServiceKeychain final : public QObject, public Keychain
{
    Q_OBJECT
public:
    explicit SecretServiceKeychain(QDBusConnection bus, std::chrono::milliseconds promptWait = defaultPromptWait,
                                   std::chrono::milliseconds readDeadline = Keychain::readDeadline);
    ~SecretServiceKeychain() override;

    QString serviceName() const override;
    QCoro::Task<Item> read(QString account, SecureStore::Prompt prompt) override;
    QCoro::Task<bool> store(QString account, QString value, SecureStore::Prompt prompt) override;
    QCoro::Task<Removal> remove(QString account, SecureStore::Prompt prompt) override;
    void whenOpened(std::function<void()> opened) override;

    // What a search for the item of `account` matches.
    static QMap<QString, QString> searchAttributes(const QString &account);
    // What the item of `account` is stored with.
    static QMap<QString, QString> itemAttributes(const QString &account);

Q_SIGNALS:
    // The standing prompt ended with the user's answer.
    void promptEnded(bool completed);

public Q_SLOTS:
    // Public: the bus delivers its signals to public slots only. Something
    // about a collection changed: it may have been unlocked.
    void onCollectionChanged();

private:
    QCoro::Task<QDBusObjectPath> defaultCollection();
    QCoro::Task<QDBusMessage> createItem(QDBusObjectPath collection, const SecretSession &session, QString account,
                                         QString value);
    static QDBusMessage createItemCall(const QDBusObjectPath &collection, const SecretValue &secret,
                                       const QString &account);
    // Unlocks `objects`, showing the service's prompt when it asks for one.
    QCoro::Task<bool> unlock(QList<QDBusObjectPath> objects);
    QCoro::Task<bool> prompted(QDBusMessage reply, int promptArgument);
    // Shows the prompt at `path` unless one stands already, and waits a
    // bounded time for the user's answer.
    QCoro::Task<bool> showPrompt(QDBusObjectPath path);
    // Waits a bounded time for the standing prompt's answer.
    QCoro::Task<bool> standingPromptAnswer();
    void promptAnswered(bool completed);

    QDBusConnection m_bus;
    SecretServiceItems m_items;
    const std::chrono::milliseconds m_promptWait;
    const std::chrono::milliseconds m_readDeadline;
    std::unique_ptr<SecretPrompt> m_prompt;
    std::function<void()> m_opened;
};

} // namespace Platform
