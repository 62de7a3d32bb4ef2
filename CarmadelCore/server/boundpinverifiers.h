#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The parent-PIN verifiers the server gave for one family and device, kept on
// the computer for the offline check.
struct BoundPinVerifiers
{
    QString familyId;
    // The device they were issued for; empty when the server named none.
    QString deviceId;
    QStringList verifiers;

    bool operator==(const BoundPinVerifiers &) const = default;

    // A record of the verifier texts that hold a ":", in their order.
    static BoundPinVerifiers make(const QString &familyId, const QString &deviceId, const QStringList &verifiers);
    // The record in the server's verifier reply (or a successful PIN check's
    // reply); nothing without a family id or verifiers, or with "hasPin" false.
    static std::optional<BoundPinVerifiers> from(const QJsonObject &json);
    // The verifiers that may be used on this computer now: only those of its
    // current family, issued for this device or for none.
    static QStringList usable(const std::optional<BoundPinVerifiers> &stored, const QString &currentFamilyId,
                              const QString &currentDeviceId);

    // The stored form: {"familyId":…,"deviceId":…,"verifiers":[…]}, keys in
    // that order. Decoding needs all three with their types and keeps the
    // verifiers as they are.
    QByteArray encoded() const;
    static std::optional<BoundPinVerifiers> decode(const QByteArray &bytes);
};
