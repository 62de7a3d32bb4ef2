/*
 * Runs the updater's outside programs and its hashing without blocking the caller, and turns their
 * failures into a thrown UpdateFailure. Programs go through run(), which gives back the output
 * only of a run that succeeded; digests are computed by digestOf() on a worker thread, which
 * returns its failures as values for the awaiting method to throw. verifyApp() builds on run() and
 * versionAt() to accept a folder only when signature, team, identifier and version all fit.
 */
#include "updatetools.h"

#include "updatefailure.h"

#include "Platform/toolrunner.h"
#include "base/diag.h"
#include "update/sha256.h"
#include "update/updateinstalltarget.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

#include <variant>

namespace {

struct SizeMismatch
{};
struct Unreadable
{
    QString errorText;
};
using Digest = std::variant<QString, SizeMismatch, Unreadable>;

// Runs on a worker thread: no hashing when the size differs.
Digest digestOf(const QString &path, std::optional<qint64> expectedSize)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return Unreadable{QStringLiteral("No such file: ") + path};
    // With 100 bytes expected and 99 on disk this ends before the file is opened. Without an
    // expected size the check is skipped and the whole file is hashed.
    if (expectedSize && info.size() != *expectedSize)
        return SizeMismatch{};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Unreadable{file.errorString()};
    const std::optional<QString> hex = Sha256::hexOf(file);
    if (!hex)
        return Unreadable{file.errorString()};
    return *hex;
}

QString toolName(const QString &tool)
{
    // Takes what follows the last slash: "/opt/app/carmadel-codesign" gives "carmadel-codesign",
    // and a bare name stays whole.
    return tool.section(u'/', -1);
}

bool hasLine(const QString &text, const QString &line)
{
    // Compares whole lines, since "Identifier=" also occurs inside "TeamIdentifier=", and a longer
    // identifier that merely begins with the expected one must not match.
    return text.split(u'\n').contains(line);
}

} // namespace

UpdateTools::UpdateTools(Platform::ToolRunner &runner, UpdateSettings settings)
    : m_runner(runner)
    , m_settings(std::move(settings))
{
}

// The arguments are taken by value because the coroutine may still need them after the caller's
// own strings are gone.
QCoro::Task<QString> UpdateTools::run(QString tool, QStringList arguments) const
{
    const Platform::ToolResult result = co_await m_runner.run(tool, arguments, toolTimeout);
    // A program that never started has no output to show, so the runner's text is thrown as it is,
    // without the "check failed" wording.
    if (result.status == Platform::ToolResult::Status::failedToStart)
        throw UpdateFailure{result.errorText};
    const QString output = QString::fromUtf8(result.output);
    if (!result.succeeded()) {
        // A run that ended in another way than by exiting may have printed something first: that
        // output is kept and the runner's text follows on a new line.
        QString shown = result.status == Platform::ToolResult::Status::exited
            ? output
            : output + (output.isEmpty() ? QString() : QStringLiteral("\n")) + result.errorText;
        // Trailing blanks go before the cut below, so they don't use up the `outputTail`
        // characters, which are taken from the end.
        while (!shown.isEmpty() && shown.back().isSpace())
            shown.chop(1);
        throw UpdateFailure::fromKey(
            QStringLiteral("upd.check_failed"),
            {{QStringLiteral("a"), toolName(tool)}, {QStringLiteral("b"), shown.right(outputTail)}});
    }
    co_return output;
}

QCoro::Task<> UpdateTools::checkDigest(QString file, qint64 size, QString sha256)
{
    const Digest digest = co_await QtConcurrent::run(digestOf, file, std::optional(size));
    if (std::holds_alternative<SizeMismatch>(digest))
        throw UpdateFailure::fromKey(QStringLiteral("upd.size_mismatch"));
    if (const auto *unreadable = std::get_if<Unreadable>(&digest))
        throw UpdateFailure{unreadable->errorText};
    // Reached only with a digest in hand, so std::get cannot throw. The comparison is exact,
    // letter case included.
    if (std::get<QString>(digest) != sha256)
        throw UpdateFailure::fromKey(QStringLiteral("upd.hash_mismatch"));
}

QCoro::Task<QString> UpdateTools::sha256Hex(QString file)
{
    // No expected size is passed, so SizeMismatch cannot come back and Unreadable is the only
    // failure to handle.
    const Digest digest = co_await QtConcurrent::run(digestOf, file, std::optional<qint64>());
    if (const auto *unreadable = std::get_if<Unreadable>(&digest))
        throw UpdateFailure{unreadable->errorText};
    co_return QString(std::get<QString>(digest));
}

std::optional<QString> UpdateTools::versionAt(const QString &folder)
{
    QFile file(folder + u'/' + UpdateInstallTarget::infoFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Broken JSON, a document that isn't an object and a missing key all lead to a value that
    // isn't a string, and so to no version.
    const QJsonValue version = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1StringView("version"));
    return version.isString() ? std::optional(version.toString()) : std::nullopt;
}

// The order matters: the details and the version file are read only after the signature held, as
// run() throws otherwise. This object must live until the coroutine ends, since the second run()
// uses it after a suspension.
QCoro::Task<> UpdateTools::verifyApp(QString folder, QString expectedVersion) const
{
    if (!QFileInfo(folder).isDir())
        throw UpdateFailure::fromKey(QStringLiteral("upd.no_app"));
    const QString checker = m_settings.codesignTool;
    const QString key = m_settings.trust.publicKeyBase64;
    const QString team = m_settings.teamIdentifier;
    const QStringList verify{QStringLiteral("--verify"), QStringLiteral("--key"), key, folder};
    co_await run(checker, verify);
    const QStringList display{QStringLiteral("--display"), QStringLiteral("--key"), key, folder};
    const QString details = co_await run(checker, display);
    if (!hasLine(details, QStringLiteral("TeamIdentifier=") + team))
        throw UpdateFailure::fromKey(QStringLiteral("upd.bad_signer"));
    if (!hasLine(details, QStringLiteral("Identifier=") + UpdateSettings::releaseIdentifier))
        throw UpdateFailure::fromKey(QStringLiteral("upd.wrong_app"));
    // Linux has no system assessment of downloaded programs: the signature
    // checked above is the whole proof.
    Diag::log(QStringLiteral("UPDATE_ASSESSMENT"), QStringLiteral("không có đánh giá hệ thống trên Linux, bỏ qua"));
    // A copy without a readable version gives an empty optional, which equals no string, so it
    // fails here too.
    if (versionAt(folder) != expectedVersion)
        throw UpdateFailure::fromKey(QStringLiteral("upd.version_mismatch"));
}

QCoro::Task<> UpdateTools::copy(QString source, QString destination) const
{
    // Links are copied as links, not followed. Should the destination already be a folder,
    // --no-target-directory keeps cp from placing the copy one level deeper inside it, and "--"
    // keeps a path that starts with a dash from being read as an option.
    const QStringList arguments{QStringLiteral("-R"),
                                QStringLiteral("-P"),
                                QStringLiteral("--preserve=mode,timestamps"),
                                QStringLiteral("--no-target-directory"),
                                QStringLiteral("--"),
                                source,
                                destination};
    co_await run(QStringLiteral("/usr/bin/cp"), arguments);
}
