#include "appdelegate.h"

#include "Ports/childside.h"
#include "Ports/parentside.h"
#include "Ports/shellview.h"
#include "appmodel.h"

#include "base/diag.h"

#include <QCoreApplication>
#include <QEvent>

QPointer<AppDelegate> AppDelegate::s_shared;

AppDelegate::AppDelegate(AppModel &model, ShellView &view, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_view(view)
{
    s_shared = this;
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

AppDelegate::~AppDelegate() = default;

AppDelegate *AppDelegate::shared()
{
    return s_shared;
}

bool AppDelegate::requestQuit()
{
    // The quit passed: it is ending, or waits for the service to stop, whose
    // termination signal comes here too.
    if (m_ending || m_stoppingService)
        return true;
    if (!m_model.authorizedQuit() && !m_systemShuttingDown && m_model.isManagedDevice()) {
        Diag::log(QStringLiteral("APP_QUIT_BLOCKED"), QStringLiteral("máy con: thoát cần ba mẹ"));
        showWindow();
        m_model.setGate(GateIntent::quit);
        return false;
    }
    Diag::log(QStringLiteral("APP_EXIT"),
              m_terminationSignal && !m_model.authorizedQuit()
                  ? QStringLiteral("bị dừng từ bên ngoài: %1").arg(*m_terminationSignal)
                  : QStringLiteral("thoát hẳn (ba mẹ cho phép hoặc tắt máy)"));
    m_model.child().stop();
    // An end that the system brings (power-off, log-out, a termination
    // signal) leaves the service to its manager, which starts the agent again
    // after a kill.
    if (m_systemShuttingDown || !m_stopService) {
        endProcess(0);
        return true;
    }
    m_stoppingService = true;
    [](QPointer<AppDelegate> self, QCoro::Task<> stopping) -> QCoro::Task<> {
        co_await std::move(stopping);
        if (self)
            self->endProcess(0);
    }(this, m_stopService());
    return true;
}

void AppDelegate::noteTerminationSignal(const QString &cause)
{
    // At a power-off the system's own end reaches the process as a signal too.
    if (!m_systemShuttingDown)
        m_terminationSignal = cause;
    noteSystemShuttingDown();
}

void AppDelegate::endProcess(int code)
{
    m_ending = true;
    Q_EMIT ending(code);
    Diag::flush();
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance())
        return QObject::eventFilter(watched, event);
    // Left to Qt, the event would close the windows and end the event loop
    // without the final steps.
    noteSystemShuttingDown();
    requestQuit();
    return true;
}

void AppDelegate::showWindow()
{
    m_view.showWindow();
    m_model.child().setUIVisible(true);
    m_model.parent().setUIVisible(true);
}
