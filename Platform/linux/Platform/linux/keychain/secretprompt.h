#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QObject>

#include <optional>

namespace Platform {

// A prompt the Secret Service asks a client to show (to unlock a keyring, to
// create one). Once shown it is the user's: it is never dismissed or taken
// back by this side (GNOME Keyring 42 aborts when a client dismisses an
// unlock prompt it still shows), and it ends with the user's answer, or when
// the service that made it is gone (it stopped, or another process owns its
// name now) and no answer can come any more.
class SecretPrompt final : public QObject
{
    Q_OBJECT
public:
    // Listens for the prompt's answer from now on.
    SecretPrompt(QDBusConnection bus, QDBusObjectPath path, QObject *parent = nullptr);
    ~SecretPrompt() override;

    // Asks the service to show the prompt: false when it could not.
    QCoro::Task<bool> show();
    // Whether the prompt still stands: not answered, and the service still
    // has it. A prompt found gone ends as not completed.
    QCoro::Task<bool> stands();

    // The prompt a call's reply asks for in its argument `argument`: the path
    // "/" when it asks for none. Nothing when the call failed or the reply
    // holds no object path there.
    static std::optional<QDBusObjectPath> requestedIn(const QDBusMessage &reply, int argument);
    // The user's answer a Completed signal tells: true when they completed
    // the prompt. Nothing for a signal that does not start with the flag.
    static std::optional<bool> completedIn(const QDBusMessage &completed);

Q_SIGNALS:
    // Once: true when the user completed the prompt.
    void answered(bool completed);

public Q_SLOTS:
    // Public: the bus delivers its signals to public slots only. The result
    // the signal also carries (the objects the prompt unlocked or made) is
    // not needed: the caller looks again.
    void onCompleted(const QDBusMessage &completed);

private:
    void end(bool completed);

    QDBusConnection m_bus;
    const QDBusObjectPath m_path;
    // The service that made the prompt goes or changes hands.
    QDBusServiceWatcher m_service;
    bool m_listening = false;
    bool m_answered = false;
};

} // namespace Platform
