#pragma once

#include "childstatestore.h"

#include "rules/childstate.h"

#include <QObject>

// The child's enforcement state as the agent holds it, kept in its file:
// every change is stored and announced.
class ChildStateModel : public QObject
{
    Q_OBJECT

public:
    ChildStateModel(Platform::Settings &settings, Platform::Paths &paths, QObject *parent = nullptr);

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

    ChildStateStore m_store;
    ChildState m_state;
};
