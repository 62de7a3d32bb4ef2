/*
 * Holds the state of the add-device flow and runs one pairing at a time: add() goes busy, awaits
 * the console, then either asks for closing or keeps the console's banner as the error.
 */
#include "adddevicemodel.h"

#include "Ports/parentconsole.h"

#include "texts/mactext.h"

#include <QPointer>

AddDeviceModel::AddDeviceModel(ParentConsole &console, QObject *parent)
    : QObject(parent)
    , m_console(console)
{
}

void AddDeviceModel::choosePairing()
{
    m_pairing = true;
    Q_EMIT changed();
}

void AddDeviceModel::back()
{
    m_pairing = false;
    Q_EMIT changed();
}

bool AddDeviceModel::addEnabled() const
{
    return code.size() >= minimumCodeLength && !m_busy;
}

QString AddDeviceModel::addLabel() const
{
    return MacText::t(m_busy ? QStringLiteral("add.adding") : QStringLiteral("add.add_button"));
}

void AddDeviceModel::add()
{
    if (!addEnabled())
        return;
    m_busy = true;
    m_error.reset();
    Q_EMIT changed();
    // The console normalises the code and drops an empty name.
    [](QPointer<AddDeviceModel> self, QCoro::Task<bool> running) -> QCoro::Task<> {
        const bool paired = co_await std::move(running);
        // The model may be gone by the time the pairing ends, hence the guarded pointer. The
        // lambda captures nothing, so its state lives in the coroutine's own parameters.
        if (!self)
            co_return;
        self->m_busy = false;
        if (paired)
            Q_EMIT self->closeRequested();
        else
            self->m_error = self->m_console.banner();
        Q_EMIT self->changed();
    }(this, m_console.pairDevice(code, name));
}
