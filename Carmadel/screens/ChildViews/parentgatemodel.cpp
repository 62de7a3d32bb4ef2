/*
 * Runs the parent gate's sheet as three steps, PIN, reset and actions, and reports each change
 * through `changed`. A right PIN or a successful reset leads to the actions step and leaves the
 * accepted PIN in `m_verifiedPin`, which later commands send along. Each longer request has a
 * member that prepares the state and a static coroutine that holds its own copies and the shared
 * backend. The sheet can therefore be destroyed while a request runs, so the coroutine tests
 * `self` after the wait before it touches the model.
 */
#include "parentgatemodel.h"

#include "Ports/gatebackend.h"

#include "UI/brand.h"
#include "UI/screentext.h"
#include "base/overloaded.h"
#include "base/scheduler.h"
#include "server/familypinverifier.h"
#include "texts/mactext.h"

#include <exception>

using namespace ParentGateDecision;

namespace {

using ScreenText::text;

} // namespace

ParentGateModel::ParentGateModel(std::shared_ptr<GateBackend> backend, GateIntent intent, Scheduler &scheduler,
                                 QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_intent(intent)
    , m_scheduler(scheduler)
{
    // The idle time starts with the sheet itself, so a gate opened and never touched closes too.
    noteInput();
}

ParentGateModel::~ParentGateModel() = default;

// Puts a new shot in place of the one held in `m_idle`, so the time counts from the latest input.
// When it runs out the backend is asked to close the gate.
void ParentGateModel::noteInput()
{
    m_idle = m_scheduler.singleShot(idleSeconds, 1, [this] { m_backend->close(); });
}

void ParentGateModel::setPin(const QString &pin)
{
    edit(m_pin, pin);
}

void ParentGateModel::setEmail(const QString &email)
{
    edit(m_email, email);
}

void ParentGateModel::setPassword(const QString &password)
{
    edit(m_password, password);
}

void ParentGateModel::setNewPin(const QString &pin)
{
    edit(m_newPin, pin);
}

void ParentGateModel::setConfirmNewPin(const QString &pin)
{
    edit(m_confirmNewPin, pin);
}

// Typing counts as activity even when the value is the same. The comparison then stops the signal,
// so a view that writes a field back in answer to `changed` does not set off another round.
void ParentGateModel::edit(QString &field, const QString &value)
{
    noteInput();
    if (field == value)
        return;
    field = value;
    Q_EMIT changed();
}

QString ParentGateModel::title() const
{
    switch (m_step) {
    case Step::actions:
        return text("gate.title_actions");
    case Step::reset:
        return text("gate.reset_title");
    case Step::pin:
        break;
    }
    return text("gate.title_verify");
}

bool ParentGateModel::canContinue() const
{
    return !m_busy && !m_pin.isEmpty();
}

// Checks only that the fields are filled in. Format and a matching confirmation are left to
// `resetPin`, which can tell the user what is wrong, where a disabled button could not.
bool ParentGateModel::canSavePin() const
{
    return !m_busy && !m_email.trimmed().isEmpty() && !m_password.isEmpty() && !m_newPin.isEmpty();
}

bool ParentGateModel::hasExtraTime() const
{
    return m_backend->extraTimeRunning();
}

// Gives no text for a verified PIN and one for each other outcome. `std::visit` needs a handler
// for every alternative, so a new kind of outcome has to be given one here before this compiles.
std::optional<QString> ParentGateModel::checkError(const Outcome &outcome)
{
    return std::visit(
        Overloaded{
            [](const Gate::Verified &) -> std::optional<QString> { return std::nullopt; },
            [](const Gate::WrongPin &) -> std::optional<QString> { return text("gate.wrong_pin"); },
            [](const Gate::TooManyAttempts &) -> std::optional<QString> { return text("gate.too_many"); },
            [](const Gate::NeedsPinSetup &) -> std::optional<QString> { return text("gate.pin_not_set"); },
            [](const Gate::OfflineNoVerifier &) -> std::optional<QString> { return text("gate.offline_no_verifier"); },
            [](const Gate::Error &error) -> std::optional<QString> {
                // Only this one text means a missing network. Others are added to the general
                // failure message, so an error "X" ends in " (X)".
                if (error.text == u"OFFLINE")
                    return text("gate.need_network");
                return text("gate.done_failed") + QStringLiteral(" (") + error.text + QLatin1Char(')');
            },
        },
        outcome);
}

// The known codes are tested before the status, so a specific reason wins over the general network
// message. An error without a code passes those tests and is judged by its status, where 0 is
// reported as no network; the rest show their own description.
QString ParentGateModel::resetError(const APIError &error)
{
    static const QStringList badCredentials{QStringLiteral("INVALID_CREDENTIALS"), QStringLiteral("INVALID_PASSWORD"),
                                            QStringLiteral("OTHER_FAMILY"), QStringLiteral("PASSWORD_REQUIRED")};
    const QString code = error.code.value_or(QString());
    if (error.code && badCredentials.contains(code))
        return text("gate.bad_credentials");
    if (code == u"PIN_LOCKED")
        return text("gate.too_many");
    if (code == u"INVALID_PIN_FORMAT")
        return text("gate.pin_format");
    if (error.status == 0)
        return text("gate.need_network");
    return error.errorDescription();
}

// Builds eight commands in the order shown: three that add time, three that take it away, then
// lifting and restoring the limits. For 15 minutes the first sends both `grantedMinutes` and
// `tempMinutes` as 15. The last flag is true only for the commands that take time away.
QList<GateCommand> ParentGateModel::childMenu()
{
    QList<GateCommand> commands;
    const int minutes[] = {15, 30, 60};
    for (const int n : minutes)
        commands.append({text("gate.plus", {{QStringLiteral("n"), QString::number(n)}}), QStringLiteral("plus.circle"),
                         Brand::green, QStringLiteral("GRANT_EXTRA_TIME"),
                         QJsonObject{{QStringLiteral("grantedMinutes"), n}, {QStringLiteral("tempMinutes"), n}},
                         false});
    for (const int n : minutes)
        commands.append({text("gate.minus", {{QStringLiteral("n"), QString::number(n)}}),
                         QStringLiteral("minus.circle"), Brand::coral, QStringLiteral("REDUCE_EXTRA_TIME"),
                         QJsonObject{{QStringLiteral("minutes"), n}}, true});
    commands.append({text("gate.stop_limit"), QStringLiteral("shield.slash"), Brand::muted,
                     QStringLiteral("UNLOCK_ALL"), QJsonObject(), false});
    commands.append({text("gate.start_limit"), QStringLiteral("shield"), Brand::coral,
                     QStringLiteral("RESTORE_RESTRICTIONS"), QJsonObject(), false});
    return commands;
}

QCoro::Task<> ParentGateModel::checkPin()
{
    noteInput();
    // A second press while a check is running starts no other check, though it still counts as
    // input for the idle timer.
    if (m_busy)
        co_return;
    setBusy(true);
    setError(std::nullopt);
    co_await checkPin(QPointer(this), m_backend, m_pin);
}

// Static and with its arguments by value, so nothing it needs lives in the model. The `QPointer`
// turns null when the model is destroyed during the wait.
QCoro::Task<> ParentGateModel::checkPin(QPointer<ParentGateModel> self, std::shared_ptr<GateBackend> backend,
                                        QString pin)
{
    const Outcome outcome = co_await backend->verifyPin(pin);
    const bool verified = std::holds_alternative<Gate::Verified>(outcome);
    // The PIN that opens the gate is the one that was checked, whatever the
    // field holds by now.
    const QString accepted = pin.trimmed();
    // With the sheet gone there is nothing left to update, but a PIN that proved right is still
    // reported to the backend.
    if (!self) {
        if (verified)
            backend->opened(accepted);
        co_return;
    }
    if (verified) {
        // The PIN is kept for the commands to come, while the input field is emptied so that it
        // does not reappear on the PIN step.
        self->m_verifiedPin = accepted;
        self->m_pin.clear();
        self->setStep(Step::actions);
        backend->opened(accepted);
    } else {
        self->setError(checkError(outcome));
        // A family without a PIN goes on to the reset step, where one can be set. Changing the
        // step does not clear the error, so the explanation set just before stays visible there.
        if (std::holds_alternative<Gate::NeedsPinSetup>(outcome))
            self->setStep(Step::reset);
    }
    self->setBusy(false);
}

// Refused while busy, so the step cannot change under a check whose answer will set it.
void ParentGateModel::forgotPin()
{
    noteInput();
    if (m_busy)
        return;
    setStep(Step::reset);
    setError(std::nullopt);
}

void ParentGateModel::back()
{
    noteInput();
    if (m_busy)
        return;
    setStep(Step::pin);
    setError(std::nullopt);
}

void ParentGateModel::cancel()
{
    m_backend->close();
}

// Both checks run before the model turns busy, so a rejected entry leaves the form usable. They
// compare trimmed values: spaces around either entry cause no mismatch, and the trimmed PIN is
// what is sent.
QCoro::Task<> ParentGateModel::resetPin()
{
    noteInput();
    const QString candidate = m_newPin.trimmed();
    if (!FamilyPinVerifier::isValidFormat(candidate)) {
        setError(text("gate.pin_format"));
        co_return;
    }
    if (candidate != m_confirmNewPin.trimmed()) {
        setError(text("gate.pin_mismatch"));
        co_return;
    }
    setBusy(true);
    co_await resetPin(QPointer(this), m_backend, m_email, m_password, candidate);
}

QCoro::Task<> ParentGateModel::resetPin(QPointer<ParentGateModel> self, std::shared_ptr<GateBackend> backend,
                                        QString email, QString password, QString candidate)
{
    // Failures are gathered as text and handled after the `try`, so both kinds of exception end in
    // the same path. An `APIError` gets a text chosen by its code; other exceptions show their own
    // message.
    std::optional<QString> failure;
    try {
        co_await backend->resetPin(email, password, candidate);
    } catch (const APIError &error) {
        failure = resetError(error);
    } catch (const std::exception &error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    if (!failure) {
        // The new PIN is the family's now: the gate opens with it.
        backend->opened(candidate);
    }
    // Comes after `opened`, so a reset that succeeded takes effect even if the sheet has been
    // closed meanwhile.
    if (!self)
        co_return;
    // A failure keeps what was typed for another try. Success empties the password and both PIN
    // fields, leaves the email, and moves on with the new PIN as the verified one.
    if (failure) {
        self->setError(failure);
    } else {
        self->m_password.clear();
        self->m_newPin.clear();
        self->m_confirmNewPin.clear();
        self->setError(std::nullopt);
        self->m_verifiedPin = candidate;
        self->setStep(Step::actions);
    }
    self->setBusy(false);
}

// Sends the PIN accepted earlier, so the parent does not type it again for each command. Command
// and PIN are copied into the coroutine, which therefore does not depend on the menu or the model.
QCoro::Task<> ParentGateModel::runCommand(const GateCommand &command)
{
    noteInput();
    setBusy(true);
    co_await runCommand(QPointer(this), m_backend, command, m_verifiedPin);
}

QCoro::Task<> ParentGateModel::runCommand(QPointer<ParentGateModel> self, std::shared_ptr<GateBackend> backend,
                                          GateCommand command, QString pin)
{
    const GateBackend::CommandResult result = co_await backend->runCommand(command.type, command.payload, pin);
    if (!self)
        co_return;
    // Sets the fields directly instead of through the setters, so one `changed` at the end
    // announces the whole result and no view sees a half-updated state.
    self->m_busy = false;
    // Any state but "APPLIED" counts as a failure and gives the same text. Info and error replace
    // each other, so only one of them is set afterwards.
    if (result.state == u"APPLIED") {
        self->m_info = text("gate.done_applied");
        self->m_error.reset();
    } else {
        self->m_info.reset();
        self->m_error = text("gate.done_failed");
    }
    // Separate from the outcome: a command that was applied can still carry the note that its
    // history was not saved.
    if (result.historySaved)
        self->m_historyNote.reset();
    else
        self->m_historyNote = text("gate.history_not_saved");
    Q_EMIT self->changed();
}

QCoro::Task<> ParentGateModel::goHome()
{
    noteInput();
    setBusy(true);
    co_await goHome(QPointer(this), m_backend);
}

QCoro::Task<> ParentGateModel::goHome(QPointer<ParentGateModel> self, std::shared_ptr<GateBackend> backend)
{
    const std::optional<QString> message = co_await backend->goHome();
    if (!self)
        co_return;
    self->m_busy = false;
    // Only a returned message changes the texts. Without one the earlier info and error stay, and
    // the signal just tells of the end of the busy state.
    if (message) {
        self->m_info.reset();
        self->m_error = message;
    }
    Q_EMIT self->changed();
}

void ParentGateModel::quit()
{
    m_backend->quit();
}

void ParentGateModel::checkForUpdate()
{
    m_backend->checkForUpdate();
}

// Like the two setters below, signals only a real change, so callers may set a value without
// checking it first.
void ParentGateModel::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    Q_EMIT changed();
}

void ParentGateModel::setStep(Step step)
{
    if (m_step == step)
        return;
    m_step = step;
    Q_EMIT changed();
}

// `canContinue` and `canSavePin` depend on this flag, so the signal is also what lets a view
// update its buttons.
void ParentGateModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}
