#include "uisnapshots.h"

#include <QDir>
#include <QImage>

namespace UiSnapshots {

const QList<Shot> &shots()
{
    using Screen = AppRoute::Screen;
    static const QList<Shot> list = [] {
        QList<Shot> result{
            {QStringLiteral("onboarding_1100x750"), {1100, 750}, Screen::welcome, false},
            {QStringLiteral("login_900x650"), {900, 650}, Screen::login, false},
        };
        for (const auto &[text, size] : {std::pair{QStringLiteral("900x650"), QSize(900, 650)},
                                         std::pair{QStringLiteral("1100x750"), QSize(1100, 750)},
                                         std::pair{QStringLiteral("1440x900"), QSize(1440, 900)}})
            result.append({QStringLiteral("parent_") + text, size, Screen::parentHome, true});
        result.append({QStringLiteral("child_pairing_900x650"), {900, 650}, Screen::pairing, false});
        return result;
    }();
    return list;
}

QStringList render(const QString &folder, const RootView::Factories &factories, const QString &language,
                   const std::function<void(const Shot &)> &prepare)
{
    QDir().mkpath(folder);
    QStringList written;
    for (const Shot &shot : shots()) {
        if (prepare)
            prepare(shot);
        RootView view(factories, shot.screen, language);
        view.setChildPairing(shot.screen == AppRoute::Screen::pairing);
        view.resize(shot.size);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        const QString path = QDir(folder).filePath(shot.name + QStringLiteral(".png"));
        if (view.grab().toImage().save(path, "PNG"))
            written.append(path);
    }
    return written;
}

} // namespace UiSnapshots
