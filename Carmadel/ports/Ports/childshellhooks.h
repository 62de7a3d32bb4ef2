#pragma once

#include <QString>

// What the child agent asks of the app shell. The shell plugs in its own; the
// default does nothing, for a child agent without a shell.
class ChildShellHooks
{
public:
    virtual ~ChildShellHooks() = default;
    // Shows the floating toast with a title and a body. Main thread only.
    virtual void showToast(const QString &title, const QString &body)
    {
        Q_UNUSED(title);
        Q_UNUSED(body);
    }
};
