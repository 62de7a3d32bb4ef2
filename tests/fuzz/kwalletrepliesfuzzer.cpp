// kwalletd's replies as the wallet client reads them, from the stand-in
// service (see dbusstandin.h for how the input becomes replies): a read that
// may not prompt, one that may, a write or a deletion, as the input's length
// chooses. A value is found only in a password or stream answer of its own
// type; "not found" and a deletion of what is not there count only once
// kwalletd confirmed it knows the handle; a write succeeds only when kwalletd
// answered 0; a wallet is opened at most twice per call.
#include "dbusstandin.h"
#include "fuzzsupport.h"

#include "Platform/linux/keychain/kwalletkeychain.h"

#include <QCoro/QCoroTask>

using Platform::KWalletKeychain;
using ItemState = Platform::SecureStore::ItemState;
using Prompt = Platform::SecureStore::Prompt;

namespace {

const QString account = QStringLiteral("deviceSecret");

// The calls one operation made and the replies they got.
struct Exchange
{
    QList<QDBusMessage> calls;
    QList<QDBusMessage> answers;

    qsizetype count(QStringView member) const
    {
        return std::count_if(calls.cbegin(), calls.cend(),
                             [member](const QDBusMessage &call) { return call.member() == member; });
    }
    // The reply to the last call of `member`, if there was one.
    std::optional<QDBusMessage> lastAnswer(QStringView member) const
    {
        for (qsizetype at = calls.size() - 1; at >= 0; --at) {
            if (calls[at].member() == member)
                return answers[at];
        }
        return std::nullopt;
    }
    bool endsWithKnownHandle() const
    {
        return !calls.isEmpty() && calls.constLast().member() == u"isOpen"
            && Fuzz::firstValue<bool>(answers.constLast(), true) == true;
    }
};

template <typename Run>
Exchange exchange(Fuzz::DBusStandIn &service, Run run)
{
    const qsizetype from = service.calls().size();
    run();
    return {service.calls().mid(from), service.answers().mid(from)};
}

void checkRead(const KWalletKeychain::Item &item, const Exchange &made)
{
    FUZZ_CHECK(made.count(u"open") <= 2);
    if (item.state == ItemState::found) {
        const bool password = made.lastAnswer(u"readPassword").has_value()
            && Fuzz::firstValue<QString>(*made.lastAnswer(u"readPassword"), true) == item.value;
        const std::optional<QDBusMessage> stream = made.lastAnswer(u"readEntry");
        const std::optional<QByteArray> bytes = stream ? Fuzz::firstValue<QByteArray>(*stream, true) : std::nullopt;
        FUZZ_CHECK(password || (bytes && QString::fromUtf8(*bytes) == item.value));
    } else {
        FUZZ_CHECK(item.value.isEmpty());
    }
    if (item.state == ItemState::notFound) {
        FUZZ_CHECK(Fuzz::firstValue<int>(*made.lastAnswer(u"entryType"), true) == 0);
        FUZZ_CHECK(made.endsWithKnownHandle());
    }
    FUZZ_CHECK(item.state != ItemState::unread);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::DBusStandIn &service = Fuzz::DBusStandIn::instance();
    service.answerWith(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    constexpr std::chrono::seconds wait{10};
    KWalletKeychain wallet(service.client(), QString::fromLatin1(KWalletKeychain::kwalletd5Service),
                           QString::fromLatin1(KWalletKeychain::kwalletd5Path), wait, wait);

    switch (size % 4) {
    case 0:
    case 1: {
        const Prompt prompt = size % 4 == 0 ? Prompt::never : Prompt::allowed;
        KWalletKeychain::Item item;
        const Exchange made = exchange(service, [&] { item = QCoro::waitFor(wallet.read(account, prompt)); });
        checkRead(item, made);
        // A read that may not prompt opens only a wallet kwalletd says is open.
        FUZZ_CHECK(prompt == Prompt::allowed || made.count(u"open") == 0 || made.count(u"isOpen") > 0);
        break;
    }
    case 2: {
        bool written = false;
        const Exchange write = exchange(
            service, [&] { written = QCoro::waitFor(wallet.store(account, QStringLiteral("v"), Prompt::allowed)); });
        FUZZ_CHECK(write.count(u"open") <= 2);
        FUZZ_CHECK(!written || Fuzz::firstValue<int>(*write.lastAnswer(u"writePassword"), true) == 0);
        break;
    }
    default: {
        bool deleted = false;
        const Exchange removal = exchange(service, [&] {
            deleted = QCoro::waitFor(wallet.remove(account, Prompt::allowed)) == KWalletKeychain::Removal::done;
        });
        FUZZ_CHECK(removal.count(u"open") <= 2);
        const std::optional<QDBusMessage> removed = removal.lastAnswer(u"removeEntry");
        FUZZ_CHECK(!deleted || (removed && Fuzz::firstValue<int>(*removed, true) == 0)
                   || (Fuzz::firstValue<bool>(*removal.lastAnswer(u"hasEntry"), true) == false
                       && removal.endsWithKnownHandle()));
        break;
    }
    }
    return 0;
}
