#pragma once

#include "childstatestore.h"

#include "rules/childstate.h"

#include <QObject>

#include <memory>

class Scheduler;
class Timer;

// The child's enforcement state as the agent holds it, kept in its file:
// every change is stored and announced. A save that fails (a full disk, a
// folder that cannot be written) is logged and tried again every minute with
// the state of that moment, while the file keeps the last state it held.
class ChildStateModel : public QObject
{
    Q_OBJECT

public:
    static constexpr double retryInterval = 60;

    ChildStateModel(Platform::Settings &settings, Platform::Paths &paths, Scheduler &scheduler,
                    QObject *parent = nullptr);
    ~ChildStateModel() override;

    const ChildState &state() const { return m_state; }
    // Takes what the file holds; writes nothing.
    void load();
    // Takes `state` and writes it.
    void store(ChildState state);
    // Back to the defaults; the file goes.
    void reset();

Q_SIGNALS:
    void stateChanged();

private:
    void set(ChildState state);
    void save();

    ChildStateStore m_store;
    Scheduler &m_scheduler;
    ChildState m_state;
    // Armed while the file lags behind the state.
    std::unique_ptr<Timer> m_retry;
};
