#pragma once

#include "texts/desktoplang.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
class Scheduler;
class Timer;

// The channel between the agent and the short-lived process that draws its
// toasts: the flag that makes a start of the executable a toast process, the
// toast as it travels (one JSON object a line on the process's standard
// input), and the process's reader of that input.
class ToastChannel
{
public:
    static QString flag() { return QStringLiteral("--toast"); }

    // Whether these arguments start a toast process. It is told apart before
    // the start makes anything of the application's (settings, data,
    // diagnostic log, single-instance lock, buses), so that a toast process
    // touches none of them. `arguments` holds the program name first.
    static bool isToastProcess(const QStringList &arguments);

    // One toast as the agent hands it over: its texts, already in the
    // interface language, and that language, which picks the fonts.
    struct Toast
    {
        QString title;
        QString body;
        DesktopLang lang = DesktopLang::en;
        bool operator==(const Toast &) const = default;

        // One line of the channel: a JSON object, newline-ended.
        QByteArray line() const;
        // Nothing for a line that holds no toast.
        static std::optional<Toast> fromLine(const QByteArray &line);
    };

    // The toast process's end: shows the toasts read from `input` (standard
    // input; not owned), each in place of the one shown, and ends the process
    // once the last has hidden or the input has closed.
    class Reader
    {
    public:
        struct Collaborators
        {
            Scheduler &scheduler;
            // How long a toast stays on screen.
            double shownSeconds;
            // Shows a toast in place of the one shown.
            std::function<void(const Toast &toast)> show;
            std::function<void(int code)> endProcess;
        };

        Reader(int input, Collaborators collaborators);
        ~Reader();
        Reader(const Reader &) = delete;
        Reader &operator=(const Reader &) = delete;

    private:
        void read();
        void end();

        int m_input;
        Collaborators m_c;
        QByteArray m_partial;
        std::unique_ptr<QSocketNotifier> m_readable;
        std::unique_ptr<Timer> m_hidden;
    };
};
