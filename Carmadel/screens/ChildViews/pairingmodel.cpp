/*
 * Works out the pairing screen's texts from the console's status, with `read` taking one snapshot
 * and `of` doing the mapping.
 */
#include "pairingmodel.h"

#include "Ports/childconsole.h"
#include "texts/mactext.h"
#include "texts/vietlabels.h"

PairingModel PairingModel::of(const QString &code, int secondsLeft, const std::optional<QString> &error)
{
    PairingModel model;
    // Dots hold the code's place until there is one.
    model.code = code.isEmpty() ? QStringLiteral("......") : code;
    // At zero or below, `validity` stays without a value instead of showing a clock that has run
    // out.
    if (secondsLeft > 0)
        model.validity
            = MacText::t(QStringLiteral("pair.valid_for"), {{QStringLiteral("a"), VietLabels::clock(secondsLeft)}});
    model.error = error;
    return model;
}

PairingModel PairingModel::read(const ChildConsole &console)
{
    const ChildConsole::Status status = console.status();
    return of(status.pairingCode, status.pairingSecondsLeft, status.pairingError);
}

void PairingModel::leave(ChildConsole &console)
{
    if (!console.isManagedDevice())
        console.changeModeAuthorized();
}
