// The lines of the local instance socket: what a later start of the program
// sends the running instance ("show", "handoff"), and what the running one
// answers it ("show"). The input is sent both ways, each time on a fresh
// connection and followed by one more "show" that tells when all of it was
// read. Every whole line that reads as a message, and nothing else, is
// received, in order. One running instance and one sender serve the whole
// run.
#include "fuzzsupport.h"

#include "Platform/linux/localinstancechannel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using Platform::InstanceChannel;
using Platform::LocalInstanceChannel;
using Message = InstanceChannel::Message;

namespace {

const QString name = QStringLiteral("com.carmadel.fuzz");
constexpr int waitMs = 10'000;

struct Channels
{
    // The running instance, in a runtime folder of its own.
    QTemporaryDir runningRuntime;
    LocalInstanceChannel running{runningRuntime.path(), name};
    QList<Message> atRunning;
    // A later start, whose messages go to a stand-in for the running
    // instance that answers with the input.
    QTemporaryDir senderRuntime;
    LocalInstanceChannel sender{senderRuntime.path(), name};
    QLocalServer answering;
    QList<Message> atSender;

    Channels()
    {
        FUZZ_CHECK(running.claim());
        FUZZ_CHECK(answering.listen(senderRuntime.filePath(name + QStringLiteral(".socket"))));
        QObject::connect(&running, &InstanceChannel::received, &running,
                         [this](Message message) { atRunning.append(message); });
        QObject::connect(&sender, &InstanceChannel::received, &sender,
                         [this](Message message) { atSender.append(message); });
    }
};

Channels &channels()
{
    Fuzz::initApplication();
    static Channels made;
    return made;
}

// The messages the whole lines of `sent` carry, for a reader that knows
// `known`.
QList<Message> messagesIn(const QByteArray &sent, const QList<Message> &known)
{
    QList<Message> messages;
    QList<QByteArray> lines = sent.split('\n');
    lines.removeLast();
    for (const QByteArray &line : std::as_const(lines)) {
        const QByteArray word = line.trimmed();
        if (word == "show")
            messages.append(Message::show);
        else if (word == "handoff" && known.contains(Message::handoff))
            messages.append(Message::handoff);
    }
    return messages;
}

// Sleeps until an event comes, rather than spinning: a timer wakes the wait
// now and then to look at the deadline.
void waitFor(const QList<Message> &received, qsizetype count)
{
    constexpr int lookMs = 100;
    const QDeadlineTimer deadline(waitMs);
    QTimer wake;
    wake.start(lookMs);
    while (received.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Nothing further arrives for the connection.
    QCoreApplication::processEvents();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Channels &at = channels();
    const QByteArray sent = Fuzz::bytes(data, size) + "\nshow\n";

    // To the running instance.
    at.atRunning.clear();
    QLocalSocket later;
    later.connectToServer(at.runningRuntime.filePath(name + QStringLiteral(".socket")));
    FUZZ_CHECK(later.waitForConnected(waitMs));
    FUZZ_CHECK(later.write(sent) == sent.size() && later.flush());
    const QList<Message> toRunning = messagesIn(sent, {Message::show, Message::handoff});
    waitFor(at.atRunning, toRunning.size());
    FUZZ_CHECK(at.atRunning == toRunning);
    later.abort();

    // The running instance's answer to a later start.
    at.atSender.clear();
    at.sender.send(Message::show);
    FUZZ_CHECK(at.answering.waitForNewConnection(waitMs));
    std::unique_ptr<QLocalSocket> answer(at.answering.nextPendingConnection());
    FUZZ_CHECK(answer && answer->write(sent) == sent.size() && answer->flush());
    const QList<Message> toSender = messagesIn(sent, {Message::show});
    waitFor(at.atSender, toSender.size());
    FUZZ_CHECK(at.atSender == toSender);
    answer->abort();
    // The connections' sockets go once they have seen the end.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
