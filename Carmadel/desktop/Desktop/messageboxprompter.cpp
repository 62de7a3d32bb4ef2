#include "messageboxprompter.h"

#include "UI/confirmation.h"

MessageBoxPrompter::MessageBoxPrompter(std::function<void(const QString &, const QString &)> showToast)
    : m_showToast(std::move(showToast))
{
}

void MessageBoxPrompter::ask(const Alert &alert, std::function<void(int button)> answered)
{
    // The message and the notes are plain text: markup in notes or tool
    // output is shown as written.
    auto *sheet = new AnswerSheet(alert.message, alert.informative, alert.buttons, nullptr);
    QObject::connect(sheet, &AnswerSheet::answered, sheet, std::move(answered));
    sheet->open();
}

void MessageBoxPrompter::toast(const QString &title, const QString &body)
{
    if (m_showToast)
        m_showToast(title, body);
}
