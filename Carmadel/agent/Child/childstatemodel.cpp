/*
 * Holds the enforcement state in memory and keeps the file behind it in step. Changes pass through
 * set(), which announces them before save() writes the file. A failed write arms a timer that
 * calls save() again, and a later success drops it.
 */
#include "childstatemodel.h"

#include "base/diag.h"
#include "base/scheduler.h"

ChildStateModel::ChildStateModel(Platform::Settings &settings, Platform::Paths &paths, Scheduler &scheduler,
                                 QObject *parent)
    : QObject(parent)
    , m_store(settings, paths)
    , m_scheduler(scheduler)
{
}

ChildStateModel::~ChildStateModel() = default;

void ChildStateModel::load()
{
    set(m_store.load());
}

void ChildStateModel::store(ChildState state)
{
    set(std::move(state));
    save();
}

void ChildStateModel::reset()
{
    // Dropped first, so that a pending retry cannot write the file again once it is removed.
    m_retry.reset();
    set(ChildState());
    m_store.reset();
}

void ChildStateModel::set(ChildState state)
{
    // An equal state is not announced, though store() still writes it.
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void ChildStateModel::save()
{
    const auto failure = m_store.save(m_state);
    if (!failure) {
        if (m_retry)
            Diag::log(QStringLiteral("STATE_SAVED"), QStringLiteral("đã lưu được child_state.json"));
        m_retry.reset();
        return;
    }
    // One line for a run of failures, not one a minute.
    if (!m_retry)
        Diag::log(QStringLiteral("STATE_SAVE_FAILED"),
                  QStringLiteral("không lưu được child_state.json (%1), giữ tệp cũ và thử lại mỗi phút").arg(*failure));
    m_retry = m_scheduler.singleShot(retryInterval, retryInterval / 10, [this] { save(); });
}
