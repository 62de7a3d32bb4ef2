// The Secret Service's answer to a search for the agent's items (the lists of
// items in unlocked and in locked collections), from the stand-in service (see
// dbusstandin.h for how the input becomes replies). Only two lists of paths
// are an answer, read no further than a few paths each; anything else leaves
// the items unknown, and an empty answer is believed only from a service that
// searched everything.
#include "dbusstandin.h"
#include "fuzzsupport.h"

#include "Platform/linux/keychain/secretserviceitems.h"

#include <QCoro/QCoroTask>
#include <QDBusObjectPath>

using Platform::SecretServiceItems;
using Presence = SecretServiceItems::Presence;
using Paths = QList<QDBusObjectPath>;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::DBusStandIn &service = Fuzz::DBusStandIn::instance();
    service.answerWith(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const SecretServiceItems items(service.client());
    const SecretServiceItems::Found found
        = QCoro::waitFor(items.find({{QStringLiteral("service"), QStringLiteral("Carmadel")}}));
    FUZZ_CHECK(!service.calls().isEmpty());

    const QDBusMessage &answer = service.answers().constFirst();
    const QVariantList values = answer.arguments();
    if (answer.type() == QDBusMessage::ReplyMessage && values.size() == 2
        && values[0].metaType() == QMetaType::fromType<Paths>()
        && values[1].metaType() == QMetaType::fromType<Paths>()) {
        FUZZ_CHECK(found.unlocked == values[0].value<Paths>().mid(0, SecretServiceItems::itemsRead)
                   && found.locked == values[1].value<Paths>().mid(0, SecretServiceItems::itemsRead));
        // An empty result is "absent" only from a service that searched every
        // collection, which the calls after the search tell.
        if (!found.unlocked.isEmpty())
            FUZZ_CHECK(found.presence == Presence::unlocked);
        else if (!found.locked.isEmpty())
            FUZZ_CHECK(found.presence == Presence::locked);
        else
            FUZZ_CHECK(found.presence == Presence::absent || found.presence == Presence::unseen);
    } else {
        FUZZ_CHECK(service.calls().size() == 1);
        FUZZ_CHECK(found.presence == Presence::noService || found.presence == Presence::noAnswer);
        FUZZ_CHECK(found.unlocked.isEmpty() && found.locked.isEmpty());
    }
    return 0;
}
