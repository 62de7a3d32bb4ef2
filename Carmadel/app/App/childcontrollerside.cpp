/*
 * Passes calls made through the ChildSide interface on to the child agent and re-emits four of the
 * agent's signals as its own. Calls go straight to the controller with no check or queue, so any
 * order they need is up to the caller; the family id is the one value read from the settings
 * instead. The asynchronous calls await the controller's task and hand back its outcome. Two of
 * them, the local command and the local report, have a result type on each side and are converted
 * here.
 */
#include "childcontrollerside.h"

#include "Child/childcontroller.h"
#include "Platform/settings.h"
#include "base/settingskeys.h"

ChildControllerSide::ChildControllerSide(ChildController &controller, Platform::Settings &settings, QObject *parent)
    : ChildSide(parent)
    , m_controller(controller)
    , m_settings(settings)
{
    // Each signal is joined to a signal of the interface, so listeners need to know only
    // ChildSide. With this object as the receiver, Qt drops the connections when it is destroyed.
    connect(&controller, &ChildController::phaseChanged, this, &ChildSide::phaseChanged);
    connect(&controller, &ChildController::selfEnrolledChanged, this, &ChildSide::selfEnrolledChanged);
    connect(&controller, &ChildController::pairedStateChanged, this, &ChildSide::pairedStateChanged);
    connect(&controller, &ChildController::managedIdentityRemoved, this, &ChildSide::managedIdentityRemoved);
}

// The answer comes from the stored pairing and not from the phase, so it can differ from
// isActive().
bool ChildControllerSide::isPaired() const { return m_controller.hasStoredPairing(); }
// The agent keeps the family id it loaded in the settings.
QString ChildControllerSide::familyId() const { return m_settings.string(SettingsKeys::familyId).value_or(QString()); }
bool ChildControllerSide::selfEnrolled() const { return m_controller.selfEnrolled(); }
// Every phase other than active gives false here, pairing included.
bool ChildControllerSide::isActive() const { return m_controller.phase() == ChildController::Phase::active; }
bool ChildControllerSide::isSolo() const { return m_controller.isSolo(); }

void ChildControllerSide::loadIdentityForParent() { m_controller.loadIdentityForParent(); }
void ChildControllerSide::keychainRead() { m_controller.keychainRead(); }
void ChildControllerSide::loadStoredIdentity() { m_controller.loadStoredIdentity(); }
void ChildControllerSide::installSystemObservers() { m_controller.installSystemObservers(); }
void ChildControllerSide::requestNotificationPermission() { m_controller.requestNotificationPermission(); }
void ChildControllerSide::enterActive() { m_controller.enterActive(); }
void ChildControllerSide::beginPairing() { m_controller.beginPairing(); }
void ChildControllerSide::startSolo() { m_controller.startSolo(); }
void ChildControllerSide::suspendEnforcement() { m_controller.suspendEnforcement(); }
void ChildControllerSide::forgetForModeChange() { m_controller.forgetForModeChange(); }
void ChildControllerSide::stop() { m_controller.stop(); }
void ChildControllerSide::setUIVisible(bool visible) { m_controller.setUIVisible(visible); }
void ChildControllerSide::dropLocalizedNotes() { m_controller.dropLocalizedNotes(); }

void ChildControllerSide::adoptSelfEnrollment(const QString &deviceId, const QString &familyId,
                                              const QString &secret, const QString &name)
{
    m_controller.adoptSelfEnrollment(deviceId, familyId, secret, name);
}

// Parameters of these coroutines are taken by value: a reference could outlive the caller's string
// once the task is suspended. They are moved on because nothing here reads them after the call.
QCoro::Task<> ChildControllerSide::selfUnpair(QString pin, std::optional<QString> parentToken)
{
    co_await m_controller.selfUnpair(std::move(pin), std::move(parentToken));
}

QCoro::Task<ChildSide::CommandResult> ChildControllerSide::executeLocal(QString type, QJsonObject payload,
                                                                        std::optional<QString> commandId)
{
    // The controller's result is a type of its own, so the state and the detail are copied into
    // the interface's type. Nothing of this object is used after the wait, only the local result.
    const ChildController::CommandResult result =
        co_await m_controller.executeLocal(std::move(type), std::move(payload), std::move(commandId));
    co_return CommandResult{result.state, result.detail};
}

QCoro::Task<ParentGateDecision::Outcome> ChildControllerSide::verifyParentPin(QString pin)
{
    co_return co_await m_controller.verifyParentPin(std::move(pin));
}

QCoro::Task<> ChildControllerSide::resetParentPin(QString email, QString password, QString newPin)
{
    co_await m_controller.resetParentPin(std::move(email), std::move(password), std::move(newPin));
}

QCoro::Task<> ChildControllerSide::flushPendingReports(QString pin)
{
    co_await m_controller.flushPendingReports(std::move(pin));
}

QCoro::Task<ChildSide::ReportResult> ChildControllerSide::postLocalReport(QJsonObject report, QString pin)
{
    // Awaited apart from the switch: gcc 12 destroys a task awaited in a
    // switch condition while it still runs.
    const ChildController::ReportResult posted
        = co_await m_controller.postLocalReport(std::move(report), std::move(pin));
    // The two enumerations are matched by name and not cast by number, so their order may differ.
    // The switch has no default, which lets the compiler warn when the controller gains a value;
    // rejected, and a value outside the list, leave the switch and end as rejected below.
    switch (posted) {
    case ChildController::ReportResult::sent:
        co_return ReportResult::sent;
    case ChildController::ReportResult::keepForRetry:
        co_return ReportResult::keepForRetry;
    case ChildController::ReportResult::rejected:
        break;
    }
    co_return ReportResult::rejected;
}

QList<QJsonObject> ChildControllerSide::pendingReports() const { return m_controller.pendingReports(); }
void ChildControllerSide::setPendingReports(const QList<QJsonObject> &reports)
{
    m_controller.setPendingReports(reports);
}
