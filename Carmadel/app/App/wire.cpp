/*
 * Joins parts that are already built, through Qt signals and stored callbacks. Refresh signals
 * from the model and both of its sides share one lambda that ends at the view, while the updater
 * reaches the delegate and the model through guarded pointers.
 */
#include "wire.h"

#include "childshellhooksadapter.h"

#include "Ports/parentside.h"
#include "Ports/updater.h"
#include "Shell/appdelegate.h"
#include "Shell/appmodel.h"

#include "Platform/launchagent.h"

#include <QGuiApplication>
#include <QPointer>

void wire(const Wiring &parts)
{
    // The lambdas capture the parts themselves, not the Wiring struct, which need not outlive this
    // call.
    ShellView &view = parts.view;
    const auto refresh = [&view] { view.refreshStatusItem(); };
    // The delegate lives exactly as long as the view is shown.
    QObject::connect(&parts.model, &AppModel::statusItemNeedsRefresh, &parts.delegate, refresh);
    QObject::connect(&parts.model.parent(), &ParentSide::statusNeedsRefresh, &parts.delegate, refresh);
    QObject::connect(&parts.model.child(), &ChildSide::statusNeedsRefresh, &parts.delegate, refresh);
    parts.childHooks.setView(&view);

    ParentSide &console = parts.model.parent();
    if (qGuiApp)
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &console,
                         [&console](Qt::ApplicationState state) {
                             // Changes to the other states, such as inactive or hidden, are
                             // ignored.
                             if (state == Qt::ApplicationActive)
                                 console.applicationBecameActive();
                         });

    QObject::connect(&parts.updater, &Updater::aboutToQuit, &parts.model, &AppModel::authorizeQuit);
    parts.updater.setRequestQuit([delegate = QPointer(&parts.delegate)] {
        if (delegate)
            delegate->requestQuit();
    });
    // Once the model is destroyed the pointer is null and the check answers false.
    parts.updater.setManagedDeviceCheck([model = QPointer(&parts.model)] { return model && model->isManagedDevice(); });
    Platform::LaunchAgent &agent = parts.launchAgent;
    // Held by plain reference, so the launch agent must still exist whenever the delegate runs
    // this.
    parts.delegate.setStopService([&agent]() -> QCoro::Task<> { co_await agent.stopRunningAgent(); });
}
