#pragma once

#include "Child/childshellhooks.h"

// What the shell shows: the main window, the main menu and the status item.
// The interface plugs in its own; until then the shell runs headless.
class ShellView : public ChildShellHooks
{
public:
    // Brings the main window to the front, creating it the first time.
    virtual void showWindow() = 0;
    // The main window is visible and not miniaturized.
    virtual bool windowShown() const = 0;
    // Keeps the application out of the task bar while no window is shown.
    virtual void stayInBackground() = 0;
    // Called once at launch; a menu that belongs to the window may wait for it.
    virtual void setupMainMenu() = 0;
    virtual void setupStatusItem() = 0;
};

// A shell without windows: remembers what it was asked to show.
class HeadlessShellView final : public ShellView
{
public:
    void showWindow() override { m_shown = true; }
    bool windowShown() const override { return m_shown; }
    void stayInBackground() override {}
    void setupMainMenu() override {}
    void setupStatusItem() override {}
    void refreshStatusItem() override { ++m_statusRefreshes; }
    void showToast(const QString &title, const QString &body) override { m_lastToast = title + u'\n' + body; }

    int statusRefreshes() const { return m_statusRefreshes; }
    // The title and the body of the last toast, on two lines.
    QString lastToast() const { return m_lastToast; }

private:
    bool m_shown = false;
    int m_statusRefreshes = 0;
    QString m_lastToast;
};

// What the child agent asks of the shell, passed on to the view once the
// view exists: the agent is made before the model, the view after it.
class ShellHooksRelay final : public ChildShellHooks
{
public:
    void setView(ShellView *view) { m_view = view; }

    void refreshStatusItem() override
    {
        if (m_view)
            m_view->refreshStatusItem();
    }
    void showToast(const QString &title, const QString &body) override
    {
        if (m_view)
            m_view->showToast(title, body);
    }

private:
    ShellView *m_view = nullptr;
};
