#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>

namespace Platform {

// A prompt the Secret Service asks a client to show (to unlock a keyring, to
// create one). Once shown it is the user's: it is never dismissed or taken
// back by this side (GNOME Keyring 42 aborts when a client dismisses an
// unlock prompt it still shows), and it ends only with the user's answer.
class SecretPrompt final : public QObject
{
    Q_OBJECT
public:
    // Listens for the prompt's answer from now on.
    SecretPrompt(QDBusConnection bus, QDBusObjectPath path, QObject *parent = nullptr);
    ~SecretPrompt() override;

    // Asks the service to show the prompt: false when it could not.
    QCoro::Task<bool> show();

Q_SIGNALS:
    // Once: true when the user completed the prompt.
    void answered(bool completed);

public Q_SLOTS:
    // Public: the bus delivers its signals to public slots only. The result
    // the signal also carries (the objects the prompt unlocked or made) is
    // not needed: the caller looks again.
    void onCompleted(bool dismissed);

private:
    QDBusConnection m_bus;
    const QDBusObjectPath m_path;
    bool m_listening = false;
    bool m_answered = false;
};

} // namespace Platform
