#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <optional>

// kwalletd on a test's private bus, as KDE Plasma 5 runs it: wallets of
// folders of typed entries, opened through a dialog that the test answers for
// the user. Like the daemon, it hands out one handle per open wallet, valid
// for the applications that opened it until the wallet closes, and answers a
// call with a handle it does not know as if the entry were not there (no
// entry, an empty value, -1 for a change).
class FakeKWalletd : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KWallet")
public:
    enum EntryType { unknown = 0, password = 1, stream = 2, map = 3 };
    struct Entry
    {
        int type = password;
        // A password's text in UTF-8, or a stream's or map's bytes.
        QByteArray value;
        bool operator==(const Entry &) const = default;
    };
    // How the user answers the dialog that opening a closed wallet shows.
    enum class User {
        accepts,
        refuses,
        // Lets the dialog stand until the test answers it, if ever.
        waits,
    };

    static constexpr const char *walletName = "kdewallet";

    // Serves the daemon on `connection` under kwalletd5's service name and path.
    bool serve(QDBusConnection connection);

    void put(const QString &wallet, const QString &folder, const QString &key, Entry entry);
    std::optional<Entry> entry(const QString &wallet, const QString &folder, const QString &key) const;
    // The user answers the dialogs that stand: an open they accept opens the
    // wallet even when its caller stopped waiting.
    void answerDialogs(bool accept);
    // The wallet closes (the user closed it, or it was idle): its handle is void.
    void close(const QString &wallet);
    // Another application opens `wallet` through `client`, a connection of
    // its own; true once kwalletd (served on this thread) handed it a handle.
    static bool openFor(QDBusConnection client, const QString &wallet);
    // How often `method` was called.
    qsizetype callsOf(const QString &method) const { return m_calls.count(method); }

    User user = User::accepts;
    // Every write and removal is refused.
    bool refusesChanges = false;
    // kwalletd closes its wallets just before it serves this method, once (as
    // its idle timer may fire between two calls of an application).
    QString closesWalletsBefore;

public Q_SLOTS:
    QString networkWallet();
    int open(const QString &wallet, qlonglong wId, const QString &appid);
    bool isOpen(const QString &wallet);
    bool isOpen(int handle);
    int entryType(int handle, const QString &folder, const QString &key, const QString &appid);
    QString readPassword(int handle, const QString &folder, const QString &key, const QString &appid);
    QByteArray readEntry(int handle, const QString &folder, const QString &key, const QString &appid);
    int writePassword(int handle, const QString &folder, const QString &key, const QString &value,
                      const QString &appid);
    bool hasEntry(int handle, const QString &folder, const QString &key, const QString &appid);
    int removeEntry(int handle, const QString &folder, const QString &key, const QString &appid);

private:
    using Folder = QHash<QString, Entry>;
    using Wallet = QHash<QString, Folder>;
    struct OpenWallet
    {
        QString name;
        QSet<QString> applications;
    };
    struct Dialog
    {
        QDBusConnection connection;
        QDBusMessage call;
    };

    void called(const QString &method);
    // Opens `wallet` for `appid`, or lets it share the wallet's handle.
    int opened(const QString &wallet, const QString &appid);
    std::optional<int> handleOf(const QString &wallet) const;
    // The wallet behind a handle `appid` was given, or nothing.
    Wallet *walletOf(int handle, const QString &appid);
    const Entry *find(int handle, const QString &folder, const QString &key, const QString &appid);

    QDBusConnection m_connection{QStringLiteral("unset")};
    QStringList m_calls;
    QHash<QString, Wallet> m_wallets;
    QHash<int, OpenWallet> m_open;
    int m_lastHandle = 4000;
    QList<Dialog> m_dialogs;
};
