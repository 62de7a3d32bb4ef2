#pragma once

#include <QWidget>

class BigButton;
class ChildConsole;
class LinkButton;
class TextLabel;

// The screen of a child computer waiting to be paired: the code a parent
// enters on a parent device, how long it stays valid, the last failure, a
// new code, and the way back for a computer that is not a child's. It
// redraws in place whenever the agent publishes.
class PairingView : public QWidget
{
    Q_OBJECT

public:
    explicit PairingView(ChildConsole &console, QWidget *parent = nullptr);

    TextLabel *codeLabel() const { return m_code; }
    TextLabel *validityLabel() const { return m_validity; }
    TextLabel *errorLabel() const { return m_error; }
    BigButton *newCodeButton() const { return m_newCode; }
    LinkButton *backLink() const { return m_back; }

private:
    void refresh();

    ChildConsole &m_console;
    TextLabel *m_code;
    TextLabel *m_validity;
    TextLabel *m_error;
    BigButton *m_newCode;
    LinkButton *m_back;
};
