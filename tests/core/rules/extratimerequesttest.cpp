/*
 * Checks how ExtraTimeRequest::fromJson reads a request whose keys may be spelled in camelCase or
 * snake_case. A textual request id under either spelling is required; the device and the minutes
 * have defaults.
 */
#include "rules/extratimerequest.h"
#include "support/scopedguards.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}
}

TEST(ExtraTimeRequest, ReadsEitherSpellingOfEveryKey)
{
    // The default device name depends on the language, so the language is fixed while the expected
    // texts are compared.
    const ScopedLangEnvironment english(QStringLiteral("en"));
    const QString childDevice = QStringLiteral("Child's device");
    struct Case
    {
        const char *json;
        ExtraTimeRequest request;
    };
    // When both spellings are usable, the camelCase one wins, as with r1 and 20 minutes in the
    // third row. The text "30" is no number, so 45.9 from the other key is used and cut to 45;
    // with no usable number the request is for 15 minutes. An empty device name that is present is
    // kept and not replaced by the default.
    const Case cases[] = {
        {R"({"requestId": "r1", "deviceId": "d1", "deviceName": "Mac", "requestedMinutes": 30})",
         {"r1", "d1", "Mac", 30}},
        {R"({"request_id": "r1", "device_id": "d1", "device_name": "Mac", "requested_minutes": 30})",
         {"r1", "d1", "Mac", 30}},
        {R"({"requestId": "r1", "request_id": "r2", "deviceId": "d1", "device_id": "d2",
             "requestedMinutes": 20, "requested_minutes": 30})",
         {"r1", "d1", childDevice, 20}},
        // A value of another kind under the camelCase key does not hide the snake_case one.
        {R"({"requestId": 7, "request_id": "r2", "deviceName": null, "device_name": "Mac",
             "requestedMinutes": null, "requested_minutes": 30})",
         {"r2", "", "Mac", 30}},
        {R"({"requestId": "r1", "requestedMinutes": "30", "requested_minutes": 45.9})", {"r1", "", childDevice, 45}},
        {R"({"requestId": "r1", "requestedMinutes": "30"})", {"r1", "", childDevice, 15}},
        {R"({"requestId": "r1"})", {"r1", "", childDevice, 15}},
        {R"({"requestId": "r1", "deviceName": ""})", {"r1", "", "", 15}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExtraTimeRequest::fromJson(parse(c.json)), c.request) << c.json;
}

TEST(ExtraTimeRequest, NeedsARequestIdText)
{
    EXPECT_EQ(ExtraTimeRequest::fromJson(parse(R"({"deviceId": "d1", "requestedMinutes": 30})")), std::nullopt);
    // Neither value is text, so falling back to the second spelling does not help and the request
    // is rejected.
    EXPECT_EQ(ExtraTimeRequest::fromJson(parse(R"({"requestId": 5, "request_id": null})")), std::nullopt);
}
