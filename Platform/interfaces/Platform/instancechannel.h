#pragma once

#include <QObject>

namespace Platform {

// The one running instance of the application per user. The first process
// to claim it answers the later ones; a later one sends it a message.
// Messages are delivered on the main thread.
class InstanceChannel : public QObject
{
    Q_OBJECT
public:
    enum class Message {
        // Bring the main window to the front.
        show,
        // An agent-started instance takes over: the running one gives way.
        handoff,
    };
    Q_ENUM(Message)

    using QObject::QObject;

    // Claims the instance; false when another instance holds it. Of several
    // processes claiming at once, exactly one succeeds.
    virtual bool claim() = 0;
    // Sends a message to the instance that holds the claim. After a
    // hand-off this process takes the claim over once that instance is gone.
    virtual void send(Message message) = 0;
    // Tells the instances that sent a hand-off to show their window.
    virtual void answerShow() = 0;

Q_SIGNALS:
    // A message from another instance of this application, of this user.
    void received(Platform::InstanceChannel::Message message);
};

} // namespace Platform
