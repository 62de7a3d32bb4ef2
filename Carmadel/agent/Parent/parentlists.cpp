// The family's lists: devices (this computer first), command history and
// pending extra-time requests, with a notification for each new request.

#include "parentcontroller.h"

#include "Platform/notifier.h"
#include "base/clock.h"
#include "server/parentapi.h"
#include "texts/mactext.h"

#include <QJsonArray>

namespace {

// The objects of a reply's list; none when the key holds no list.
QList<QJsonObject> objects(const QJsonObject &reply, const QString &key)
{
    QList<QJsonObject> list;
    const QJsonValue value = reply.value(key);
    if (!value.isArray())
        return list;
    const QJsonArray elements = value.toArray();
    for (const QJsonValue &element : elements) {
        // One element that is not an object discards the whole list: [{...}, 5] gives no objects,
        // not one.
        if (!element.isObject())
            return {};
        list.append(element.toObject());
    }
    return list;
}

} // namespace

QCoro::Task<> ParentController::loadDevices()
{
    const SameSession current(this);
    QJsonObject reply;
    try {
        reply = co_await call(ParentApi::devices());
    } catch (const APIError &error) {
        // Only a request that got no HTTP status raises the offline banner. Other errors pass
        // silently, and in both cases the previous list stays.
        if (current && error.status == 0)
            setBanner(MacText::t(QStringLiteral("parent.offline")));
        co_return;
    }
    if (!current)
        co_return;
    // Read once, so the devices of one reply share the same reception time.
    const Date receivedAt = m_clock.now();
    const QString thisComputer = installId();
    QList<FamilyDevice> own;
    QList<FamilyDevice> others;
    // Entries that fromJson() cannot read are skipped. Splitting into two lists keeps the
    // service's order otherwise: a reply of A, this computer, B is published as this computer, A,
    // B.
    for (const QJsonObject &object : objects(reply, QStringLiteral("devices"))) {
        if (std::optional<FamilyDevice> device = FamilyDevice::fromJson(object, receivedAt))
            (device->id == thisComputer ? own : others).append(*device);
    }
    publish(m_devices, own + others, &ParentController::devicesChanged);
}

QCoro::Task<> ParentController::loadHistory()
{
    const SameSession current(this);
    QJsonObject reply;
    try {
        reply = co_await call(ParentApi::history());
    } catch (const APIError &) {
        // A failed load keeps the history already shown and says nothing.
        co_return;
    }
    if (!current)
        co_return;
    QList<CommandHistoryItem> items;
    for (const QJsonObject &object : objects(reply, QStringLiteral("commands"))) {
        if (std::optional<CommandHistoryItem> item = CommandHistoryItem::fromJson(object))
            items.append(*item);
    }
    // A changed list also runs followSentCommand(), connected in the constructor; an equal list
    // emits nothing and does not run it.
    publish(m_history, items, &ParentController::historyChanged);
}

QCoro::Task<> ParentController::loadRequests()
{
    const SameSession current(this);
    QJsonObject reply;
    try {
        reply = co_await call(ParentApi::extraTimeRequests());
    } catch (const APIError &) {
        co_return;
    }
    if (!current)
        co_return;
    QList<ExtraTimeRequest> requests;
    for (const QJsonObject &object : objects(reply, QStringLiteral("requests"))) {
        if (std::optional<ExtraTimeRequest> request = ExtraTimeRequest::fromJson(object))
            requests.append(*request);
    }
    QSet<QString> ids;
    for (const ExtraTimeRequest &request : requests) {
        // With known ids 1 and 2 and a reply holding 2 and 3, only 3 is announced.
        if (!m_knownRequestIds.contains(request.id))
            m_notifier.post(QStringLiteral("xtr-") + request.id, MacText::t(QStringLiteral("parent.req_title")),
                            MacText::t(QStringLiteral("parent.req_body"),
                                       {{QStringLiteral("a"), request.deviceName},
                                        {QStringLiteral("b"), QString::number(request.minutes)}}));
        ids.insert(request.id);
    }
    // Replaced, not merged: an id missing from this reply is forgotten and would be announced
    // again if it came back.
    m_knownRequestIds = ids;
    publish(m_requests, requests, &ParentController::requestsChanged);
    // Emitted after each successful load, even when publish() found the list unchanged.
    Q_EMIT statusNeedsRefresh();
}

QString ParentController::deviceName(const QString &deviceId) const
{
    // An id that is not in the loaded list, including before the first load, gets the generic
    // device name and not an empty string.
    for (const FamilyDevice &device : m_devices) {
        if (device.id == deviceId)
            return device.name;
    }
    return MacText::t(QStringLiteral("common.device"));
}
