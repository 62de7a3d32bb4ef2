#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>

#include <chrono>
#include <optional>

namespace Platform {

// A prompt the Secret Service asks a client to show (to unlock a keyring, to
// create one): shown, then waited for until the user answers it or the wait
// ends, when it is dismissed.
class SecretPrompt final : public QObject
{
    Q_OBJECT
public:
    // True when the user completed the prompt; false when it was dismissed,
    // could not be shown or was not answered within `wait`. The path "/"
    // means there is nothing to ask.
    static QCoro::Task<bool> run(QDBusConnection bus, QDBusObjectPath prompt, std::chrono::milliseconds wait);

    ~SecretPrompt() override;

Q_SIGNALS:
    void answered(bool completed);

public Q_SLOTS:
    // Public: the bus delivers its signals to public slots only. The result
    // the signal also carries (the objects the prompt unlocked or made) is
    // not needed: the caller looks again.
    void onCompleted(bool dismissed);

private:
    SecretPrompt(QDBusConnection bus, QDBusObjectPath path);

    QCoro::Task<bool> show(std::chrono::milliseconds wait);
    QDBusMessage call(const QString &method) const;

    QDBusConnection m_bus;
    const QDBusObjectPath m_path;
    bool m_listening = false;
    std::optional<bool> m_answer;
};

} // namespace Platform
