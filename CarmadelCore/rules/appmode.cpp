#include "appmode.h"

namespace AppModes {

QString rawValue(AppMode mode)
{
    switch (mode) {
    case AppMode::parent:
        return QStringLiteral("parent");
    case AppMode::child:
        return QStringLiteral("child");
    case AppMode::solo:
        return QStringLiteral("solo");
    }
    return {};
}

std::optional<AppMode> fromRawValue(const QString &raw)
{
    for (const AppMode mode : {AppMode::parent, AppMode::child, AppMode::solo}) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

} // namespace AppModes
