#include "pairingmodel.h"

#include "Child/childcontroller.h"
#include "Shell/appmodel.h"
#include "texts/mactext.h"
#include "texts/vietlabels.h"

PairingModel PairingModel::of(const QString &code, int secondsLeft, const std::optional<QString> &error)
{
    PairingModel model;
    model.code = code.isEmpty() ? QStringLiteral("......") : code;
    if (secondsLeft > 0)
        model.validity
            = MacText::t(QStringLiteral("pair.valid_for"), {{QStringLiteral("a"), VietLabels::clock(secondsLeft)}});
    model.error = error;
    return model;
}

PairingModel PairingModel::read(const ChildController &child)
{
    return of(child.pairingCode(), child.pairingSecondsLeft(), child.pairingError());
}

void PairingModel::leave(AppModel &app)
{
    if (!app.isManagedDevice())
        app.changeModeAuthorized();
}
