#pragma once

#include "updatesettings.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace Platform {
class ToolRunner;
}

// The checks and external tools of an update: the file proof by size and
// SHA-256, the signature check of an install folder, the copy. Every tool runs
// through the tool runner with a time limit; hashing runs on a worker thread.
// Each failure throws UpdateFailure.
class UpdateTools
{
public:
    static constexpr std::chrono::seconds toolTimeout{180};
    static constexpr int outputTail = 200;

    UpdateTools(Platform::ToolRunner &runner, UpdateSettings settings);

    // The tool's output (standard output and error). A tool that cannot start
    // fails with the system's text; one that fails or runs too long with
    // "upd.check_failed" naming the tool and the end of its output.
    QCoro::Task<QString> run(QString tool, QStringList arguments) const;

    // The file must have exactly `size` bytes (checked before any hashing)
    // and the SHA-256 `sha256`, written in lower case.
    static QCoro::Task<> checkDigest(QString file, qint64 size, QString sha256);
    static QCoro::Task<QString> sha256Hex(QString file);

    // The version an install folder declares (share/carmadel/bundle.json).
    static std::optional<QString> versionAt(const QString &folder);

    // The install folder must exist, carry a valid signature of the maker's
    // team with exactly the release identifier, and hold `expectedVersion`.
    QCoro::Task<> verifyApp(QString folder, QString expectedVersion) const;

    // Copies a file or a folder to `destination`, which must not exist.
    QCoro::Task<> copy(QString source, QString destination) const;

private:
    Platform::ToolRunner &m_runner;
    UpdateSettings m_settings;
};
