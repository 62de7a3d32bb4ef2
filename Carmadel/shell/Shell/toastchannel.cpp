/*
 * Carries toasts as JSON lines from the agent to the process that draws them. The reader wakes
 * when its input has data, collects bytes until a line is complete, shows the newest valid toast
 * and starts the timer that ends the process. A closed input ends it at once, through the same
 * end().
 */
#include "toastchannel.h"

#include "base/scheduler.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

bool ToastChannel::isToastProcess(const QStringList &arguments)
{
    return arguments.indexOf(flag(), 1) > 0;
}

QByteArray ToastChannel::Toast::line() const
{
    const QJsonObject object{
        {QStringLiteral("title"), title}, {QStringLiteral("body"), body}, {QStringLiteral("lang"), lang.rawValue()}};
    // Compact JSON escapes a line break inside a text, so the only raw newline is the one that
    // ends the toast.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<ToastChannel::Toast> ToastChannel::Toast::fromLine(const QByteArray &line)
{
    // Malformed JSON yields an empty object, which fails the checks below, so a bad line is
    // skipped without an error.
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    const QJsonValue title = object.value(QStringLiteral("title"));
    const QJsonValue body = object.value(QStringLiteral("body"));
    const auto lang = DesktopLang::fromRawValue(object.value(QStringLiteral("lang")).toString());
    if (!title.isString() || !body.isString() || !lang)
        return std::nullopt;
    return Toast{title.toString(), body.toString(), *lang};
}

ToastChannel::Reader::Reader(int input, Collaborators collaborators)
    : m_input(input)
    , m_c(std::move(collaborators))
    , m_readable(std::make_unique<QSocketNotifier>(input, QSocketNotifier::Read))
{
    QObject::connect(m_readable.get(), &QSocketNotifier::activated, m_readable.get(), [this] { read(); });
}

// Defined here, where the types behind the unique_ptr members are complete.
ToastChannel::Reader::~Reader() = default;

void ToastChannel::Reader::read()
{
    char buffer[4096];
    const ssize_t count = ::read(m_input, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // The agent closed its end (it quit, or ended in any other way): a toast
    // never stays behind it.
    if (count <= 0) {
        end();
        return;
    }
    m_partial.append(buffer, count);
    std::optional<Toast> latest;
    // Reading "A\nB\nC" handles A and B and keeps C until its newline arrives.
    for (qsizetype newline = m_partial.indexOf('\n'); newline >= 0; newline = m_partial.indexOf('\n')) {
        if (auto toast = Toast::fromLine(m_partial.first(newline)))
            latest = std::move(toast);
        m_partial.remove(0, newline + 1);
    }
    // Of several toasts read at once only the newest would be seen.
    if (!latest)
        return;
    m_c.show(*latest);
    // Replaces the timer of the earlier toast, so the newest one gets its full time.
    m_hidden = m_c.scheduler.singleShot(m_c.shownSeconds, 0, [this] { end(); });
}

void ToastChannel::Reader::end()
{
    // An input at its end stays readable, so the notifier would keep firing until the process is
    // gone.
    m_readable->setEnabled(false);
    m_hidden.reset();
    m_c.endProcess(0);
}
