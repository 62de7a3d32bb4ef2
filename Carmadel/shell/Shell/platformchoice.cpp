/*
 * Builds the argument vector handed to Qt, with one "-platform" entry of its own right after the
 * program name. The constructor takes the list from the command line, else QT_QPA_PLATFORM, else
 * the displays of the session, and adds offscreen unless the last entry already needs no display.
 * It also records the reason for the choice, which report() later joins with the platform Qt took
 * to tell which ones failed before it.
 */
#include "platformchoice.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <cstring>

namespace {

// The platform's name without its arguments ("xcb:foo" is "xcb").
QString nameOf(const QString &entry)
{
    // Lower case and trimmed, so " XCB:foo" also compares as "xcb".
    return entry.section(u':', 0, 0).trimmed().toLower();
}

// "-platform" or "--platform", as Qt reads it.
bool isPlatformFlag(const char *argument)
{
    return std::strcmp(argument, "-platform") == 0 || std::strcmp(argument, "--platform") == 0;
}

QString sessionDisplays(const QProcessEnvironment &environment)
{
    QStringList displays;
    for (const QString &name : {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY")}) {
        const QString value = environment.value(name);
        if (!value.isEmpty())
            displays.append(name + u'=' + value);
    }
    return displays.isEmpty() ? QStringLiteral("không có DISPLAY hay WAYLAND_DISPLAY") : displays.join(u", ");
}

} // namespace

PlatformChoice::PlatformChoice(int argc, char **argv, const QProcessEnvironment &environment)
{
    // The user's own "-platform" is read as Qt reads it (the last one counts)
    // and taken out, so that the list below is the one Qt gets.
    QByteArray chosen;
    const char *chosenBy = nullptr;
    m_argv.push_back(argc > 0 ? argv[0] : m_program.data());
    for (int i = 1; i < argc; ++i) {
        if (!isPlatformFlag(argv[i])) {
            // All other arguments keep their order. A "-platform" at the very end, with no value
            // after it, is dropped.
            m_argv.push_back(argv[i]);
        } else if (i + 1 < argc) {
            chosen = argv[++i];
            chosenBy = "-platform";
        }
    }
    // The environment is asked only when the command line gave no value, so the flag wins over the
    // variable.
    if (chosen.isEmpty() && !environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty()) {
        chosen = environment.value(QStringLiteral("QT_QPA_PLATFORM")).toLocal8Bit();
        chosenBy = "QT_QPA_PLATFORM";
    }

    QStringList platforms;
    if (!chosen.isEmpty()) {
        platforms = QString::fromLocal8Bit(chosen).split(u';', Qt::SkipEmptyParts);
        m_reason = QStringLiteral("người dùng chọn %1 (%2)")
                       .arg(QString::fromLocal8Bit(chosen), QString::fromLatin1(chosenBy));
    } else {
        if (!environment.value(QStringLiteral("DISPLAY")).isEmpty())
            platforms.append(QStringLiteral("xcb"));
        if (!environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
            platforms.append(QStringLiteral("wayland"));
        m_reason = sessionDisplays(environment);
    }
    // A chosen "xcb" becomes "xcb;offscreen", while "minimal" stays alone. A choice of only ";"
    // splits into nothing and ends as "offscreen".
    if (platforms.isEmpty() || !needsNoDisplay(platforms.constLast()))
        platforms.append(QStringLiteral("offscreen"));
    // The bytes must be final before their pointer enters m_argv below; changing m_platforms
    // afterwards could leave that pointer dangling.
    m_platforms = platforms.join(u';').toLocal8Bit();

    // Qt reads its flags after the program's name.
    m_argv.insert(m_argv.begin() + 1, {m_platformFlag.data(), m_platforms.data()});
    // Counted before the closing null is added, as argc leaves it out.
    m_argc = int(m_argv.size());
    m_argv.push_back(nullptr);
}

bool PlatformChoice::needsNoDisplay(const QString &platform)
{
    const QString name = nameOf(platform);
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

QString PlatformChoice::report(const QString &taken) const
{
    QStringList tried;
    for (const QString &entry : platforms().split(u';', Qt::SkipEmptyParts))
        tried.append(nameOf(entry));
    QStringList parts{m_reason};
    // With "xcb;wayland;offscreen" and "wayland" taken, the index is 1 and "xcb" is reported as
    // not opened. Index 0 means the first one worked, and -1 that the name is not in the list;
    // neither adds a part.
    if (const qsizetype at = tried.indexOf(taken); at > 0)
        parts.append(QStringLiteral("không mở được %1").arg(tried.first(at).join(u", ")));
    parts.append(QStringLiteral("chạy bằng %1").arg(taken));
    if (needsNoDisplay(taken))
        parts.last() += QStringLiteral(": không có cửa sổ, giới hạn vẫn áp dụng");
    return parts.join(QStringLiteral("; "));
}
