#include "parentsnapshots.h"

#include "parentscreens.h"
#include "samplefamily.h"

#include "UI/uisnapshots.h"
#include "texts/desktoplang.h"

namespace ParentSnapshots {

QStringList render(const QString &folder, Scheduler &scheduler)
{
    SampleConsole console;
    SampleApp app;
    RootView::Factories factories{
        [&](AppRoute::Screen screen) { return ParentScreens::make(screen, console, app, scheduler); },
        {},
        [](const QUrl &) {},
    };
    return UiSnapshots::render(folder, factories, DesktopLang::choice(),
                               [&console](const UiSnapshots::Shot &shot) { console.setSignedIn(shot.parentSignedIn); });
}

} // namespace ParentSnapshots
