#pragma once

#include "Platform/instancechannel.h"

#include <QList>

namespace Platform {

// The single-instance channel in memory: whether another instance runs is
// set by the test, messages sent are recorded, and deliver() plays one
// arriving from another instance.
class FakeInstanceChannel final : public InstanceChannel
{
    Q_OBJECT
public:
    bool claim() override { return !otherInstance; }
    void send(Message message) override { sent.append(message); }
    void answerShow() override { ++showAnswers; }

    void deliver(Message message) { Q_EMIT received(message); }

    bool otherInstance = false;
    QList<Message> sent;
    int showAnswers = 0;
};

} // namespace Platform
