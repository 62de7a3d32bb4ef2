#pragma once

#include "Ports/shellview.h"

#include <QString>

// A shell view without windows for the shell tests: remembers what it was
// asked to show.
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
