// The Secret Service's prompts as the keychain reads them, from the stand-in
// service (see dbusstandin.h for how the input becomes replies): the prompt a
// call's reply asks for (Unlock answers the objects it unlocked and the
// prompt), the user's answer a Completed signal carries (here the values of
// that same reply), and for a prompt asked for, whether it could be shown and
// whether it still stands. A prompt is asked for only by an object path where the prompt
// goes; only a leading flag is an answer; a prompt the service calls unknown
// stands no more, and nothing else ends it.
#include "dbusstandin.h"
#include "fuzzsupport.h"

#include "Platform/linux/keychain/secretprompt.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroTask>

using Platform::SecretPrompt;

namespace {

const QString promptPath = QStringLiteral("/org/freedesktop/secrets/prompt/u1");

QCoro::Task<QDBusMessage> call(QDBusConnection bus, QString method)
{
    co_return co_await bus.asyncCall(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), method));
}

bool gone(const QDBusMessage &reply)
{
    static const QStringList unknown{QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                     QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                     QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                     QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
                                     QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner")};
    return reply.type() == QDBusMessage::ErrorMessage && unknown.contains(reply.errorName());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::DBusStandIn &service = Fuzz::DBusStandIn::instance();
    service.answerWith(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    const QDBusMessage unlocked = QCoro::waitFor(call(service.client(), QStringLiteral("Unlock")));
    for (int argument = 0; argument < 3; ++argument) {
        const std::optional<QDBusObjectPath> requested = SecretPrompt::requestedIn(unlocked, argument);
        const QVariant value = unlocked.arguments().value(argument);
        FUZZ_CHECK(requested.has_value()
                   == (unlocked.type() == QDBusMessage::ReplyMessage
                       && value.metaType() == QMetaType::fromType<QDBusObjectPath>()));
        FUZZ_CHECK(!requested || *requested == value.value<QDBusObjectPath>());
    }

    QDBusMessage completed = QDBusMessage::createSignal(promptPath, QStringLiteral("org.freedesktop.Secret.Prompt"),
                                                        QStringLiteral("Completed"));
    completed.setArguments(unlocked.arguments());
    const std::optional<bool> answer = SecretPrompt::completedIn(completed);
    const std::optional<bool> flag = Fuzz::firstValue<bool>(unlocked, false);
    FUZZ_CHECK(answer.has_value() == flag.has_value());
    FUZZ_CHECK(!answer || *answer == !*flag);

    // The keychain shows the prompt the service asked for, if any.
    const std::optional<QDBusObjectPath> requested = SecretPrompt::requestedIn(unlocked, 1);
    if (!requested || requested->path() == u"/")
        return 0;
    SecretPrompt prompt(service.client(), *requested);
    std::optional<bool> ended;
    QObject::connect(&prompt, &SecretPrompt::answered, [&ended](bool outcome) { ended = outcome; });
    const qsizetype before = service.calls().size();
    const bool shown = QCoro::waitFor(prompt.show());
    const bool asked = service.calls().size() > before;
    FUZZ_CHECK(!shown || (asked && service.answers().constLast().type() == QDBusMessage::ReplyMessage));

    const bool stands = QCoro::waitFor(prompt.stands());
    const QDBusMessage &looked = service.answers().constLast();
    FUZZ_CHECK(service.calls().constLast().member() == u"GetAll");
    FUZZ_CHECK(stands == !gone(looked));
    FUZZ_CHECK(ended == (stands ? std::nullopt : std::optional(false)));
    // An ended prompt is not looked for again.
    const qsizetype calls = service.calls().size();
    const bool again = QCoro::waitFor(prompt.stands());
    FUZZ_CHECK(stands || (!again && service.calls().size() == calls));
    return 0;
}
