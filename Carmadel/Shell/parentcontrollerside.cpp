/*
 * Forwards the calls made on a ParentSide to a ParentController and carries the controller's
 * answers back. Two signals are passed on by the constructor, which also installs two hooks on the
 * controller, so that control can come the other way: the controller asks, and the functions held
 * by this side answer. The controller therefore holds lambdas that capture this object, until the
 * destructor replaces them. The types both classes define for themselves are translated here.
 */
#include "parentcontrollerside.h"

#include "Parent/parentcontroller.h"

ParentControllerSide::ParentControllerSide(ParentController &controller, QObject *parent)
    : ParentSide(parent)
    , m_controller(controller)
{
    connect(&controller, &ParentController::hasSessionChanged, this, &ParentSide::hasSessionChanged);
    connect(&controller, &ParentController::signedInChanged, this, &ParentSide::signedInChanged);
    // The model's hooks reach the console through this side.
    controller.localExecutor = [this](QString type, QJsonObject payload) -> QCoro::Task<ParentController::LocalResult> {
        // An empty std::function would throw when called, so a command that comes before the hook
        // is set gets a FAILED result instead.
        if (!localExecutor)
            co_return ParentController::LocalResult{QStringLiteral("FAILED"),
                                                    QStringLiteral("macOS: bộ điều khiển chưa sẵn sàng")};
        // This is the hook of this side, not the controller's member of the same name that is
        // being filled here.
        const ChildSide::CommandResult result = co_await localExecutor(std::move(type), std::move(payload));
        co_return ParentController::LocalResult{result.state, result.detail};
    };
    // The hook is looked up on each call, so it may be set after construction; until then the
    // answer is false.
    controller.thisDeviceManaged = [this] { return thisDeviceManaged && thisDeviceManaged(); };
}

ParentControllerSide::~ParentControllerSide()
{
    // Both hooks capture this object and the controller can outlive it, so neither may stay
    // behind. The executor becomes empty, while the second hook stays callable and answers false.
    m_controller.localExecutor = nullptr;
    m_controller.thisDeviceManaged = [] { return false; };
}

bool ParentControllerSide::hasSession() const { return m_controller.hasSession(); }
bool ParentControllerSide::signedIn() const { return m_controller.signedIn(); }
std::optional<QString> ParentControllerSide::accessToken() const { return m_controller.accessToken(); }
void ParentControllerSide::setBanner(std::optional<QString> banner) { m_controller.setBanner(banner); }

// The lambda captures nothing and takes the controller as a parameter: a coroutine keeps its
// parameters in its own frame, while captures would die with the temporary lambda at its first
// suspension. Nobody waits for the task, so the call returns before the restore is done.
void ParentControllerSide::restoreSessionOnLaunch()
{
    // A restored session announces itself through hasSessionChanged.
    [](ParentController &controller) -> QCoro::Task<> { co_await controller.restoreSessionOnLaunch(); }(m_controller);
}

void ParentControllerSide::start() { m_controller.start(); }
void ParentControllerSide::pauseSync() { m_controller.pauseSync(); }
void ParentControllerSide::logout() { m_controller.logout(); }
void ParentControllerSide::setUIVisible(bool visible) { m_controller.setUIVisible(visible); }

QCoro::Task<ParentSide::SessionCheck> ParentControllerSide::checkSession(std::optional<QString> familyId)
{
    switch (co_await m_controller.checkSession(std::move(familyId))) {
    case ParentController::SessionCheck::valid:
        co_return SessionCheck::valid;
    case ParentController::SessionCheck::unreachable:
        co_return SessionCheck::unreachable;
    case ParentController::SessionCheck::rejected:
        break;
    }
    // Reached for rejected and for a value without a case of its own, so an unknown answer counts
    // as a rejection.
    co_return SessionCheck::rejected;
}

QCoro::Task<ParentSide::Enrollment> ParentControllerSide::selfEnroll()
{
    const ParentController::Enrollment enrollment = co_await m_controller.selfEnroll();
    // The braces fill the fields by position, so this order must follow the one
    // ParentSide::Enrollment expects.
    co_return Enrollment{enrollment.deviceId, enrollment.familyId, enrollment.secret, enrollment.name};
}

// Not a coroutine itself: the controller's task goes straight to the caller, who awaits it
// directly. The two PIN methods below do the same.
QCoro::Task<> ParentControllerSide::verifyFamilyAccount(QString email, QString password)
{
    return m_controller.verifyFamilyAccount(std::move(email), std::move(password));
}

QCoro::Task<> ParentControllerSide::resetUserPin(QString password, QString newPin)
{
    return m_controller.resetUserPin(std::move(password), std::move(newPin));
}

QCoro::Task<bool> ParentControllerSide::verifyUserPin(QString pin)
{
    return m_controller.verifyUserPin(std::move(pin));
}
