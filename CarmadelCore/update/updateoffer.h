#pragma once

#include <QString>
#include <QUrl>

// A newer version that the maker publishes and that this computer may
// install: where its release file lies and how to recognise it.
struct UpdateOffer
{
    QString version;
    // Where the release file is fetched from (a local file for the
    // command-line install job).
    QUrl url;
    // 64 lower-case hexadecimal digits.
    QString sha256;
    qint64 size = 0;
    // Empty when the manifest has none.
    QString notes;

    bool operator==(const UpdateOffer &) const = default;
};
