#include "fuzzsupport.h"

#include "base/diag.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace Fuzz {

QByteArray bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

std::optional<QJsonObject> object(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

QList<QByteArray> parts(const QByteArray &bytes, qsizetype count)
{
    static constexpr QByteArrayView separator("\n----\n");
    QList<QByteArray> parts;
    qsizetype from = 0;
    while (parts.size() < count - 1) {
        const qsizetype at = bytes.indexOf(separator, from);
        if (at < 0)
            break;
        parts.append(bytes.mid(from, at - from));
        from = at + separator.size();
    }
    parts.append(bytes.mid(from));
    parts.resize(count);
    return parts;
}

void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(contents) == contents.size());
}

void initApplication()
{
    if (QCoreApplication::instance())
        return;
    // The application object the agent itself runs with: a settings file may
    // hold values (pixmaps, cursors, …) that only a GUI application can make.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    // Qt warns about each malformed value it meets (unknown types in a
    // settings file, …); here they are expected and would only slow the run.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    static int argc = 1;
    static char name[] = "carmadel-fuzz";
    static char *argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    static QTemporaryDir logs;
    Diag::setLogFile(logs.filePath(QStringLiteral("diagnostic-dev.log")));
}

void fail(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

} // namespace Fuzz
