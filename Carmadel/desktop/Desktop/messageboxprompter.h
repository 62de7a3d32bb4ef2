#pragma once

#include "Ports/updateprompter.h"

// Alerts as the screens' message sheets, opened without blocking; the toast
// through the hook the application shell gives.
class MessageBoxPrompter final : public UpdatePrompter
{
public:
    explicit MessageBoxPrompter(std::function<void(const QString &, const QString &)> showToast);

    void ask(const Alert &alert, std::function<void(int button)> answered) override;
    void toast(const QString &title, const QString &body) override;

private:
    std::function<void(const QString &, const QString &)> m_showToast;
};
