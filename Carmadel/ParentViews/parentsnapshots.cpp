#include "parentsnapshots.h"

#include "parentscreens.h"
#include "samplefamily.h"

#include "UI/uisnapshots.h"
#include "texts/desktoplang.h"

namespace ParentSnapshots {

QStringList render(const QString &folder, Scheduler &scheduler, const RootView::Factories &others)
{
    SampleConsole console;
    SampleApp app;
    RootView::Factories factories = others;
    factories.screen = [&](AppRoute::Screen screen) -> QWidget * {
        if (QWidget *parentScreen = ParentScreens::make(screen, console, app, scheduler))
            return parentScreen;
        return others.screen ? others.screen(screen) : nullptr;
    };
    if (!factories.openUrl)
        factories.openUrl = [](const QUrl &) {};
    return UiSnapshots::render(folder, factories, DesktopLang::choice(),
                               [&console](const UiSnapshots::Shot &shot) { console.setSignedIn(shot.parentSignedIn); });
}

} // namespace ParentSnapshots
