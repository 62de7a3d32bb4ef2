#pragma once

#include <QObject>

class ConsoleApp;
class ParentConsole;

// The sheets the parent home presents from its settings and the two flows
// that run across two sheets: lending this computer (add device, then the
// PIN, then lending) and managing this computer's limited apps (the PIN,
// then the picker). One sheet shows at a time; the second sheet of a flow
// opens from the dismissal of the first, and a verified PIN allows exactly
// one continuation.
class HomeFlows : public QObject
{
    Q_OBJECT

public:
    enum class Sheet { none, addDevice, sessions, lendPin, localAppPin, localAppPicker, parentPin };

    HomeFlows(ParentConsole &console, ConsoleApp &app, QObject *parent = nullptr);

    Sheet shown() const { return m_shown; }
    // "This computer" was chosen: the add-device sheet is to close.
    bool lendRequested() const;
    // A settings row opens its sheet.
    void open(Sheet sheet);
    // The add-device sheet's "this computer" choice; the sheet then closes.
    void chooseThisDevice();
    // A PIN sheet of a flow reports a verified PIN before it closes.
    void pinVerified();
    // The shown sheet has been dismissed, however it closed.
    void dismissed();

Q_SIGNALS:
    void changed();

private:
    void show(Sheet sheet);
    void startLending();

    ParentConsole &m_console;
    ConsoleApp &m_app;
    Sheet m_shown = Sheet::none;
    bool m_lendRequested = false;
    bool m_pinVerified = false;
};
