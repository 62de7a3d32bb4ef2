#pragma once

#include "Parent/parentcontroller.h"

#include "Platform/fake/fakedeviceinfo.h"
#include "Platform/fake/fakenotifier.h"
#include "Platform/fake/fakesecurestore.h"
#include "Platform/fake/fakesettings.h"
#include "Platform/fake/virtualtime.h"
#include "server/apierror.h"
#include "support/fakefamilyservice.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

// A parent console with the Platform fakes, virtual time and the fake family
// service on loopback, which answers the family and list endpoints with
// empty lists until a test scripts otherwise. UUIDs count up from 1.
class ParentHarness
{
public:
    static constexpr int waitMs = 20'000;
    static inline const QString thisComputer = QStringLiteral("dev_mac_me");

    ParentHarness();
    ~ParentHarness();

    ParentController &make();
    // A signed-in console: a sign-in answered with tokens "a1"/"r1", then
    // the first reload. With `withLink` the family is "fam_1" and the
    // realtime link is up; without, no family id is known and the link has
    // no address.
    ParentController &makeSignedIn(bool withLink = false);
    // The same for a console already made.
    void signIn(bool withLink = false);

    // Runs a task of the controller to its end.
    template <typename T>
    T run(QCoro::Task<T> &&task)
    {
        return QCoro::waitFor(std::move(task));
    }
    // Runs a throwing task to its end: its result or its error.
    template <typename T>
    std::variant<T, APIError> attempt(QCoro::Task<T> &&task)
    {
        return QCoro::waitFor(caught(std::move(task)));
    }
    std::optional<APIError> attempt(QCoro::Task<> &&task);
    // Starts a throwing task and returns at once; its result or its error
    // lands in `into` when it ends.
    template <typename T>
    void launch(QCoro::Task<T> &&task, std::optional<std::variant<T, APIError>> &into)
    {
        [](QCoro::Task<std::variant<T, APIError>> running,
           std::optional<std::variant<T, APIError>> &result) -> QCoro::Task<> {
            result = co_await std::move(running);
        }(caught(std::move(task)), into);
    }

    // Waits until `count` requests with this method came for `path`.
    void waitForCount(const QByteArray &method, const QString &path, int count);
    // Waits until the condition holds.
    void waitUntil(const std::function<bool()> &condition, const char *what);
    // Waits until the console is at rest: no call waits for the service
    // beyond the replies a test holds back, and no event is left to handle.
    void settle();
    // Moves virtual time in steps, letting the realtime link's keep-alive
    // reach the service in between.
    void advanceWithLink(double seconds);

    // Scripts a sign-in reply with the given tokens and family.
    static QJsonObject sessionReply(const QString &access, const QString &refresh,
                                    const std::optional<QString> &familyId = QStringLiteral("fam_1"));
    // Requests for a path that carried this bearer token.
    int countWithToken(const QString &path, const QString &token) const;

    Platform::VirtualTime time;
    Platform::FakeSettings settings;
    Platform::FakeSecureStore secureStore;
    // The keychain the console is made with: the fake, unless a test gives
    // another that outlives the console.
    Platform::SecureStore *keychain = &secureStore;
    Platform::FakeNotifier notifier;
    Platform::FakeDeviceInfo deviceInfo;
    FakeFamilyService service;
    int uuids = 0;
    std::unique_ptr<ParentController> controller;

private:
    template <typename T>
    static QCoro::Task<std::variant<T, APIError>> caught(QCoro::Task<T> task)
    {
        try {
            T value = co_await std::move(task);
            co_return std::variant<T, APIError>(std::move(value));
        } catch (const APIError &error) {
            co_return std::variant<T, APIError>(error);
        }
    }
};

QJsonObject jsonObject(const char *json);
// pin/status accepts only the access token `token` and refuses any other as
// expired.
void acceptOnly(FakeFamilyService &service, const QByteArray &token);
