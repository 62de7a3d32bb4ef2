#pragma once

#include "server/apierror.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <memory>

// Starts coroutines that run on by themselves. Each one is awaited here, so
// that an exception it lets out is logged instead of lost, and the ones
// still running are counted.
class TaskLauncher
{
public:
    template <typename T>
    void launch(QCoro::Task<T> &&task)
    {
        ++*m_running;
        run(std::move(task), m_running);
    }

    // Launched tasks that have not ended yet.
    int running() const { return *m_running; }

private:
    // The count outlives the launcher, so a task that ends after it changes
    // nothing that is gone.
    template <typename T>
    static QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<int> running)
    {
        try {
            co_await std::move(task);
        } catch (const APIError &error) {
            logFailure(QStringLiteral("APIError %1 %2").arg(error.status).arg(error.code.value_or(QString())));
        } catch (const std::exception &error) {
            logFailure(QString::fromUtf8(error.what()));
        } catch (...) {
            logFailure(QStringLiteral("?"));
        }
        --*running;
    }

    static void logFailure(const QString &what);

    std::shared_ptr<int> m_running = std::make_shared<int>(0);
};
