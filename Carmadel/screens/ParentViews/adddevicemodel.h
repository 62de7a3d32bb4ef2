#pragma once

#include <QObject>
#include <QString>

#include <optional>

class ParentConsole;

// The add-device sheet: the choice between pairing a child's own device
// and lending this computer, and the pairing code step. A failed pairing
// shows its reason in the sheet, which covers the console's banner.
class AddDeviceModel : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype minimumCodeLength = 6;

    explicit AddDeviceModel(ParentConsole &console, QObject *parent = nullptr);

    bool pairing() const { return m_pairing; }
    void choosePairing();
    void back();
    // Tells the presenter; the sheet itself stays as it is.
    void chooseThisDevice() { Q_EMIT thisDeviceChosen(); }

    QString code;
    QString name;
    bool busy() const { return m_busy; }
    // Counted on the code as typed, blanks and dashes included.
    bool addEnabled() const;
    QString addLabel() const;
    std::optional<QString> error() const { return m_error; }
    void add();

Q_SIGNALS:
    void changed();
    void thisDeviceChosen();
    void closeRequested();

private:
    ParentConsole &m_console;
    bool m_pairing = false;
    bool m_busy = false;
    std::optional<QString> m_error;
};
