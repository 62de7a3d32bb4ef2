#include "homeflows.h"

#include "Ports/consoleapp.h"
#include "Ports/parentconsole.h"

#include "server/apierror.h"

#include <exception>
#include <utility>

HomeFlows::HomeFlows(ParentConsole &console, ConsoleApp &app, QObject *parent)
    : QObject(parent)
    , m_console(console)
    , m_app(app)
{
}

void HomeFlows::show(Sheet sheet)
{
    m_shown = sheet;
    Q_EMIT changed();
}

void HomeFlows::open(Sheet sheet)
{
    if (m_shown != Sheet::none)
        return;
    m_lendRequested = false;
    m_pinVerified = false;
    show(sheet);
}

void HomeFlows::chooseThisDevice()
{
    if (m_shown != Sheet::addDevice)
        return;
    m_lendRequested = true;
    // Closing the sheet leads to its dismissal.
    Q_EMIT changed();
}

void HomeFlows::pinVerified()
{
    if (m_shown == Sheet::lendPin || m_shown == Sheet::localAppPin)
        m_pinVerified = true;
}

void HomeFlows::dismissed()
{
    const Sheet closed = m_shown;
    m_shown = Sheet::none;
    const bool lend = std::exchange(m_lendRequested, false);
    const bool verified = std::exchange(m_pinVerified, false);
    switch (closed) {
    case Sheet::addDevice:
        if (lend) {
            show(Sheet::lendPin);
            return;
        }
        break;
    case Sheet::lendPin:
        if (verified) {
            Q_EMIT changed();
            // Lending may switch the screen and delete the home with these
            // flows: it is the last thing done here.
            startLending();
            return;
        }
        break;
    case Sheet::localAppPin:
        if (verified && m_console.signedIn()) {
            show(Sheet::localAppPicker);
            return;
        }
        break;
    case Sheet::none:
    case Sheet::sessions:
    case Sheet::localAppPicker:
    case Sheet::parentPin:
        break;
    }
    Q_EMIT changed();
}

bool HomeFlows::lendRequested() const
{
    return m_lendRequested;
}

void HomeFlows::startLending()
{
    // Lending runs to its end even when the home goes away meanwhile; the
    // console and the model live for the whole process.
    [](ParentConsole &console, ConsoleApp &app) -> QCoro::Task<> {
        try {
            co_await app.addThisDevice();
        } catch (const APIError &error) {
            console.setBanner(error.errorDescription());
        } catch (const std::exception &error) {
            console.setBanner(QString::fromLocal8Bit(error.what()));
        }
    }(m_console, m_app);
}
