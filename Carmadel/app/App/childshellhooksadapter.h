#pragma once

#include "Ports/shellview.h"

// What the child agent asks of the shell, passed on to the view once the
// view exists: the agent is made before the model, the view after it.
class ChildShellHooksAdapter final : public ChildShellHooks
{
public:
    void setView(ShellView *view) { m_view = view; }

    void showToast(const QString &title, const QString &body) override
    {
        if (m_view)
            m_view->showToast(title, body);
    }

private:
    ShellView *m_view = nullptr;
};
