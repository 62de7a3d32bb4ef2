/*
 * Works out which PIN fields a sheet shows, checks what was typed and sends it to the console.
 * start() must succeed first: until the PIN status is known, mainEnabled() is false and save()
 * does nothing. save() copies and clears the typed values, sends the request that fits the mode,
 * and leaves a failure in m_error or hands over to succeeded(). Replies may come after the model
 * is gone, so the waiting coroutines hold it by QPointer.
 */
#include "userpinmodel.h"

#include "Ports/parentconsole.h"
#include "UI/screentext.h"

#include "server/apierror.h"

#include <QPointer>

#include <algorithm>
#include <exception>

using ScreenText::text;

UserPinModel::UserPinModel(ParentConsole &console, bool gate, QObject *parent)
    : QObject(parent)
    , m_console(console)
    , m_gate(gate)
{
}

bool UserPinModel::validNewPin(const QString &pin)
{
    // Compares with '0' to '9' because QChar::isDigit() also takes digits of other scripts. "0420"
    // passes; "123" fails on length and "12a4" on its third character.
    return pin.size() >= 4 && pin.size() <= 6
        && std::all_of(pin.cbegin(), pin.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A missing PIN wins over the other two inputs, so a gate on an account without one runs as
// create. With a PIN, the reset choice wins over gate use.
UserPinModel::Mode UserPinModel::mode() const
{
    if (!m_hasPin)
        return Mode::create;
    if (m_resetWithPassword)
        return Mode::reset;
    return m_gate ? Mode::gate : Mode::change;
}

QString UserPinModel::title() const
{
    if (!m_hasPin)
        return text("pin.create_title");
    return text(m_resetWithPassword ? "pin.reset_title" : "pin.change_title");
}

QString UserPinModel::mainLabel() const
{
    return text(mode() == Mode::gate ? "pin.confirm_btn" : "pin.save_btn");
}

bool UserPinModel::showsCurrentPin() const
{
    return mode() == Mode::change || mode() == Mode::gate;
}

bool UserPinModel::showsPassword() const
{
    return mode() == Mode::create || mode() == Mode::reset;
}

bool UserPinModel::showsNewPin() const
{
    return mode() != Mode::gate;
}

std::optional<QString> UserPinModel::linkLabel() const
{
    if (!m_hasPin)
        return std::nullopt;
    return text(m_resetWithPassword ? "pin.use_current" : "pin.forgot");
}

void UserPinModel::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    Q_EMIT changed();
}

void UserPinModel::start()
{
    [](QPointer<UserPinModel> self, QCoro::Task<bool> running) -> QCoro::Task<> {
        std::optional<bool> hasPin;
        std::optional<QString> failure;
        try {
            hasPin = co_await std::move(running);
        } catch (const APIError &error) {
            failure = error.errorDescription();
        }
        if (!self)
            co_return;
        if (hasPin) {
            self->m_hasPin = *hasPin;
            // Stays false after a failed read, which keeps save() shut, since m_hasPin would then
            // be only its default.
            self->m_statusKnown = true;
        } else {
            self->m_error = failure;
        }
        self->m_loading = false;
        Q_EMIT self->changed();
    }(this, m_console.fetchUserPinStatus());
}

void UserPinModel::toggleReset()
{
    m_error.reset();
    m_resetWithPassword = !m_resetWithPassword;
    Q_EMIT changed();
}

void UserPinModel::save()
{
    if (!mainEnabled())
        return;
    const QString current = currentPin.trimmed();
    const QString fresh = newPin.trimmed();
    const QString repeat = confirmPin.trimmed();
    // The account password is taken as typed.
    const QString password = accountPassword;
    // Taken once, so a toggleReset() during the request cannot change what is sent.
    const Mode mode = this->mode();
    m_error.reset();
    if (showsCurrentPin() && current.isEmpty())
        return setError(text("pin.err_current"));
    if (showsPassword() && password.isEmpty())
        return setError(text("pin.err_password"));
    if (mode != Mode::gate) {
        if (!validNewPin(fresh))
            return setError(text("gate.pin_format"));
        if (fresh != repeat)
            return setError(text("pin.err_mismatch"));
    }

    m_saving = true;
    // The copies above carry the request on; after a failed save the fields are empty and have to
    // be typed again.
    currentPin.clear();
    accountPassword.clear();
    newPin.clear();
    confirmPin.clear();
    Q_EMIT changed();

    // A QCoro task starts at once, so m_saving and the cleared fields must be in place before this
    // line.
    QCoro::Task<> running = [](ParentConsole &console, Mode purpose, QString oldPin, QString chosenPin,
                               QString typedPassword) -> QCoro::Task<> {
        switch (purpose) {
        case Mode::gate:
            // A reply that does not accept the PIN is a wrong PIN.
            if (!co_await console.verifyUserPin(oldPin))
                throw APIError{403, QStringLiteral("PIN_INCORRECT"), text("gate.wrong_pin")};
            break;
        case Mode::change:
            co_await console.saveUserPin(oldPin, chosenPin);
            break;
        case Mode::create:
        case Mode::reset:
            co_await console.resetUserPin(typedPassword, chosenPin);
            break;
        }
    }(m_console, mode, current, fresh, password);

    [](QPointer<UserPinModel> self, ParentConsole &console, bool gate, QCoro::Task<> saving) -> QCoro::Task<> {
        std::optional<QString> failure;
        try {
            co_await std::move(saving);
        } catch (const APIError &error) {
            failure = error.errorDescription();
        } catch (const std::exception &error) {
            failure = QString::fromLocal8Bit(error.what());
        }
        if (!failure && !gate)
            // A PIN saved after its sheet closed still tells the parent.
            console.setBanner(text("pin.saved"));
        if (!self)
            co_return;
        self->m_saving = false;
        if (failure)
            self->m_error = failure;
        else
            self->succeeded();
        Q_EMIT self->changed();
    }(this, m_console, m_gate, std::move(running));
}

void UserPinModel::succeeded()
{
    if (!m_presented)
        return;
    // Cleared before the signals, so a later success does nothing. closeRequested goes first: the
    // sheet has been accepted by the time verified is heard.
    m_presented = false;
    Q_EMIT closeRequested();
    // A gate that had to create or reset the PIN counts as verified too.
    if (m_gate)
        Q_EMIT verified();
}
