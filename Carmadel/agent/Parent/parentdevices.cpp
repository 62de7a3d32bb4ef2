// Renaming, removing and pairing the family's devices, and enrolling this
// computer.

#include "parentcontroller.h"

#include "parenttokenstore.h"

#include "Platform/deviceinfo.h"
#include "server/parentapi.h"
#include "texts/mactext.h"

#include <QPointer>

namespace {

// Both codes lead to the same message for the parent, so they are handled as one case.
const QStringList otherFamilyCodes{QStringLiteral("DEVICE_IN_OTHER_FAMILY"),
                                   QStringLiteral("DEVICE_ALREADY_REGISTERED")};

bool isOtherFamily(const APIError &error)
{
    // Status and code must both match: a 409 with another code, or one of these codes under
    // another status, keeps its own error text.
    return error.status == 409 && error.code && otherFamilyCodes.contains(*error.code);
}

} // namespace

QCoro::Task<> ParentController::renameDevice(QString deviceId, QString name)
{
    const QString trimmed = ParentApi::trimmed(name);
    // A name of nothing but blanks is dropped silently, with no request and no banner.
    if (trimmed.isEmpty())
        co_return;
    // Shortened here rather than left to the service, so the name in the success notice is the
    // same one that was sent.
    const QString saved = ParentApi::firstCharacters(trimmed, ParentApi::deviceNameLimit);
    const std::optional<ParentRequest> request = ParentApi::renameDevice(deviceId, saved);
    if (!request)
        co_return;
    // gcc 12 cannot take a braced argument list inside a co_await expression.
    QString success = MacText::t(QStringLiteral("parent.renamed"), {{QStringLiteral("a"), saved}});
    co_await callAndReport(*request, std::move(success));
}

QCoro::Task<> ParentController::deleteDevice(QString deviceId)
{
    // Looked up before the request, because the reload afterwards drops the device from the list
    // and deviceName() would then give only the generic name.
    const QString name = deviceName(deviceId);
    const std::optional<ParentRequest> request = ParentApi::deleteDevice(deviceId);
    if (!request)
        co_return;
    QString success = MacText::t(QStringLiteral("parent.removed"), {{QStringLiteral("a"), name}});
    co_await callAndReport(*request, std::move(success));
}

QCoro::Task<> ParentController::callAndReport(ParentRequest request, QString success)
{
    // Taken before the request so that it holds the epoch the request was sent under.
    const SameSession current(this);
    QString banner;
    try {
        co_await call(request);
        banner = std::move(success);
    } catch (const APIError &error) {
        banner = error.errorDescription();
    }
    // Covers success and failure alike: an error that arrives after a sign-out must not appear in
    // the next session's banner. Otherwise the lists are reloaded even after a failure.
    if (!current)
        co_return;
    setBanner(banner);
    co_await reloadAll();
}

QCoro::Task<bool> ParentController::pairDevice(QString code, QString name)
{
    // Worked out once so that verify and confirm send the same code.
    const QString pairingCode = ParentApi::pairingCode(code);
    const SameSession current(this);
    std::optional<APIError> failure;
    try {
        co_await call(ParentApi::pairVerify(pairingCode));
        // Checked between the two requests; otherwise a sign-in during the first wait would let
        // the confirmation go out under the newer session.
        if (!current)
            co_return false;
        co_await call(ParentApi::pairConfirm(pairingCode, name));
    } catch (const APIError &error) {
        failure = error;
    }
    if (!current)
        co_return false;
    if (failure) {
        // Pairing stops at the first failed request, so a refused verification means that no
        // confirmation was sent.
        setBanner(isOtherFamily(*failure) ? MacText::t(QStringLiteral("device.other_family"))
                                          : failure->errorDescription());
        co_return false;
    }
    setBanner(MacText::t(QStringLiteral("parent.paired")));
    co_await reloadAll();
    co_return true;
}

QCoro::Task<ParentController::Enrollment> ParentController::selfEnroll()
{
    // Unlike the other device actions, this follows only the console's lifetime and not the
    // session epoch, because the result goes to the caller and not to the banner.
    const QPointer<ParentController> self(this);
    const std::optional<QString> hostName = co_await m_deviceInfo.deviceName();
    if (!self)
        throw APIError::offline();
    const QString thisComputer = installId();
    const ParentRequest request = ParentApi::selfEnroll(
        thisComputer, m_deviceInfo.osVersion(),
        hostName && !hostName->isEmpty() ? *hostName : MacText::t(QStringLiteral("child.default_mac_name")));
    QJsonObject reply;
    try {
        reply = co_await call(request);
    } catch (const APIError &error) {
        // Status and code are kept and only the text is replaced, so a caller can still tell this
        // case from others.
        if (isOtherFamily(error))
            throw APIError{409, error.code, MacText::t(QStringLiteral("device.other_family"))};
        throw;
    }
    const auto text = [&reply](const char *key) {
        const QJsonValue value = reply.value(QString::fromLatin1(key));
        return value.isString() ? std::optional(value.toString()) : std::nullopt;
    };
    const QString secret = text("sharedSecret").value_or(QString());
    const QString familyId = text("familyId").value_or(QString());
    // The secret and family id are required, and a value that is not a string counts as missing.
    // The device id falls back to the one sent, and the name to an empty string.
    if (secret.isEmpty() || familyId.isEmpty())
        throw APIError{0, std::nullopt, MacText::t(QStringLiteral("parent.enroll_failed"))};
    Enrollment enrollment{text("deviceId").value_or(thisComputer), familyId, secret,
                          text("deviceName").value_or(QString())};
    if (!self)
        co_return enrollment;
    // loadDevices() handles its own APIError, so a failed reload does not cost the caller the
    // enrolment already made.
    co_await loadDevices();
    // This computer is lent from now on: a child could read what its
    // keychain holds of the parent.
    if (self)
        m_tokens->erase();
    co_return enrollment;
}
