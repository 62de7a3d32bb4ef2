#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What the updater shows the user: alerts with buttons and the floating toast.
class UpdatePrompter
{
public:
    struct Alert
    {
        QString message;
        // Plain text; may come from outside (release notes, tool output).
        QString informative;
        // The first is the default.
        QStringList buttons;
        bool operator==(const Alert &) const = default;
    };

    virtual ~UpdatePrompter() = default;
    // Shows the alert without blocking; `answered` gets the index of the
    // button the user picked.
    virtual void ask(const Alert &alert, std::function<void(int button)> answered) = 0;
    virtual void toast(const QString &title, const QString &body) = 0;
};
