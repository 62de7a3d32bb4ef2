/*
 * Adapts ParentController to the ParentConsole interface that the screens use. Calls hand their
 * arguments on and return the controller's own task; as the methods here are not coroutines, that
 * task does not depend on this object. In the other direction the controller's signals are
 * repeated as ParentConsole's, several of them folded into one.
 */
#include "parentconsole.h"

ControllerConsole::ControllerConsole(ParentController &controller, QObject *parent)
    : ParentConsole(parent)
    , m_controller(controller)
{
    // These seven mean that shown data may be out of date, so they share stateChanged(). Loading,
    // banner and clock stay separate: the device screen, for one, rebuilds on stateChanged() but
    // handles nowChanged() through refreshTime().
    for (const auto signal :
         {&ParentController::signedInChanged, &ParentController::familyNameChanged,
          &ParentController::displayNameChanged, &ParentController::devicesChanged, &ParentController::historyChanged,
          &ParentController::requestsChanged, &ParentController::connectionChanged})
        connect(&controller, signal, this, &ParentConsole::stateChanged);
    connect(&controller, &ParentController::loadingChanged, this, &ParentConsole::loadingChanged);
    connect(&controller, &ParentController::bannerChanged, this, &ParentConsole::bannerChanged);
    connect(&controller, &ParentController::nowChanged, this, &ParentConsole::nowChanged);
}

// The controller lives for the whole process, so its tasks are handed on.
QCoro::Task<> ControllerConsole::loginWithEmail(QString email, QString password)
{
    return m_controller.loginWithEmail(std::move(email), std::move(password));
}

QCoro::Task<> ControllerConsole::forgotPassword(QString email)
{
    return m_controller.forgotPassword(std::move(email));
}

QCoro::Task<> ControllerConsole::respond(ExtraTimeRequest request, bool approve, std::optional<qint64> minutes)
{
    return m_controller.respond(std::move(request), approve, minutes);
}

QCoro::Task<ParentConsole::Registration> ControllerConsole::registerWithEmail(QString familyName, QString displayName,
                                                                              QString email, QString password)
{
    return m_controller.registerWithEmail(std::move(familyName), std::move(displayName), std::move(email),
                                          std::move(password));
}

QCoro::Task<QString> ControllerConsole::resendVerificationEmail(QString email)
{
    return m_controller.resendVerificationEmail(std::move(email));
}
