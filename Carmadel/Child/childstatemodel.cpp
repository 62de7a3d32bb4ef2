/*
 * Keeps the child's state in memory and in its file, with load(), store() and reset() all passing
 * through set().
 */
#include "childstatemodel.h"

ChildStateModel::ChildStateModel(Platform::Settings &settings, Platform::Paths &paths, QObject *parent)
    : QObject(parent)
    , m_store(settings, paths)
{
}

void ChildStateModel::load()
{
    set(m_store.load());
}

void ChildStateModel::store(ChildState state)
{
    set(std::move(state));
    m_store.save(m_state);
}

void ChildStateModel::reset()
{
    set(ChildState());
    m_store.reset();
}

void ChildStateModel::set(ChildState state)
{
    // An equal state raises no signal, though store() still writes it.
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}
