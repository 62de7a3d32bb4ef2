#pragma once

#include <QString>

// What the home's sidebar has selected: a device by its id, the time
// requests or the activity.
struct ParentSection
{
    enum class Kind { device, requests, history };

    Kind kind = Kind::requests;
    QString deviceId; // only for a device

    static ParentSection device(const QString &id) { return {Kind::device, id}; }
    static ParentSection requests() { return {Kind::requests, {}}; }
    static ParentSection history() { return {Kind::history, {}}; }

    bool operator==(const ParentSection &) const = default;
};
