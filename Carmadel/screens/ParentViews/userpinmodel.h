#pragma once

#include <QObject>
#include <QString>

#include <optional>

class ParentConsole;

// The parent PIN sheet: creates, changes or resets the account's PIN, or,
// used as a gate, verifies it before an action. The mode follows from
// whether the account has a PIN (read each time the sheet shows), the
// parent's choice to reset with the password, and whether it is a gate.
class UserPinModel : public QObject
{
    Q_OBJECT

public:
    enum class Mode { create, change, reset, gate };

    UserPinModel(ParentConsole &console, bool gate, QObject *parent = nullptr);

    // A new PIN is 4 to 6 ASCII digits: what the child computers can check
    // offline.
    static bool validNewPin(const QString &pin);

    Mode mode() const;
    QString title() const;
    QString mainLabel() const;
    bool statusKnown() const { return m_statusKnown; }
    bool loading() const { return m_loading; }
    bool hasPin() const { return m_hasPin; }
    bool resetWithPassword() const { return m_resetWithPassword; }
    bool saving() const { return m_saving; }
    bool mainEnabled() const { return !m_loading && !m_saving && m_statusKnown; }
    std::optional<QString> error() const { return m_error; }
    // Which fields the mode shows.
    bool showsCurrentPin() const;
    bool showsPassword() const;
    bool showsNewPin() const;
    // The link under the fields, when the account has a PIN.
    std::optional<QString> linkLabel() const;

    // Typed values; cleared once used.
    QString currentPin;
    QString accountPassword;
    QString newPin;
    QString confirmPin;

    // Reads the PIN status; the sheet calls it once it shows.
    void start();
    void toggleReset();
    void save();
    // The sheet closed: a later success neither verifies nor closes.
    void closed() { m_presented = false; }

Q_SIGNALS:
    void changed();
    void closeRequested();
    // Gate use: the PIN was verified (or made) and the sheet closes.
    void verified();

private:
    void setError(std::optional<QString> error);
    void succeeded();

    ParentConsole &m_console;
    bool m_gate;
    bool m_presented = true;
    bool m_statusKnown = false;
    bool m_loading = true;
    bool m_hasPin = false;
    bool m_resetWithPassword = false;
    bool m_saving = false;
    std::optional<QString> m_error;
};
