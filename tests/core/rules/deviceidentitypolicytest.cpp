/*
 * Checks how DeviceIdentityPolicy::onResponse turns an HTTP status, an optional error code and the
 * current count of rejections into an action and a new count. The function is given the count and
 * returns the next one, so the caller has to carry rejectCount from reply to reply.
 */
#include "rules/deviceidentitypolicy.h"

#include <gtest/gtest.h>

#include <limits>

using DeviceIdentityPolicy::Action;
using DeviceIdentityPolicy::Reaction;

TEST(DeviceIdentityPolicy, ReactsToIdentityRepliesAndIgnoresTheRest)
{
    struct Case
    {
        int status;
        const char *code;
        int count;
        Reaction reaction;
    };
    // The third rejection unpairs and sets the count back to 0; a count already at the int maximum
    // must do so without overflowing. Success replies clear the count even if they carry an error
    // code. Revoked goes with 403 and removed with 410, and the swapped pairs are ignored. Ignored
    // replies keep the count.
    const Case cases[] = {
        {401, "DEVICE_UNAUTHENTICATED", 0, {Action::count, 1}},
        {401, "DEVICE_UNAUTHENTICATED", 1, {Action::count, 2}},
        {401, "DEVICE_UNAUTHENTICATED", 2, {Action::unpair, 0}},
        {401, "DEVICE_UNAUTHENTICATED", 5, {Action::unpair, 0}},
        {401, "DEVICE_UNAUTHENTICATED", std::numeric_limits<int>::max(), {Action::unpair, 0}},
        {401, "device_unauthenticated", 1, {Action::none, 1}},
        {401, nullptr, 2, {Action::none, 2}},
        {0, nullptr, 2, {Action::none, 2}},
        {500, "DEVICE_UNAUTHENTICATED", 2, {Action::none, 2}},
        {204, nullptr, 2, {Action::none, 0}},
        {200, "DEVICE_REMOVED", 2, {Action::none, 0}},
        {403, "DEVICE_REVOKED", 1, {Action::stopRemoved, 0}},
        {410, "DEVICE_REMOVED", 1, {Action::stopRemoved, 0}},
        {403, "DEVICE_REMOVED", 1, {Action::none, 1}},
        {410, "DEVICE_REVOKED", 1, {Action::none, 1}},
        {404, "NOT_FOUND", 1, {Action::none, 1}},
    };
    for (const Case &c : cases) {
        const std::optional<QString> code = c.code ? std::optional(QString::fromLatin1(c.code)) : std::nullopt;
        EXPECT_EQ(DeviceIdentityPolicy::onResponse(c.status, code, c.count), c.reaction)
            << c.status << " " << (c.code ? c.code : "(no code)") << " " << c.count;
    }
}

TEST(DeviceIdentityPolicy, ThirdRejectionInARowUnpairs)
{
    const std::optional<QString> unauthenticated = QStringLiteral("DEVICE_UNAUTHENTICATED");
    Reaction reaction;
    // The count runs 1, 1, 2: the reply with status 0 neither adds to the row nor breaks it.
    reaction = DeviceIdentityPolicy::onResponse(401, unauthenticated, reaction.rejectCount);
    reaction = DeviceIdentityPolicy::onResponse(0, std::nullopt, reaction.rejectCount);
    reaction = DeviceIdentityPolicy::onResponse(401, unauthenticated, reaction.rejectCount);
    EXPECT_EQ(reaction, (Reaction{Action::count, 2}));
    // The reaction is not reassigned here, so this call and the next both start from a count of 2,
    // one unpairing and the other resetting.
    EXPECT_EQ(DeviceIdentityPolicy::onResponse(401, unauthenticated, reaction.rejectCount).action, Action::unpair);
    EXPECT_EQ(DeviceIdentityPolicy::onResponse(200, std::nullopt, reaction.rejectCount), (Reaction{Action::none, 0}));
}
