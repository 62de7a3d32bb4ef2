/*
 * Lays the screens out at real window sizes and turns what doesn't fit into lists of fault texts,
 * where an empty list passes. The two language tests run once for each of the ten languages and go
 * through both sizes themselves. The focus test runs once, in English and at the default size.
 * Each test sets the language before it makes the harness, then hands factories to the view or the
 * snapshot visitor, which builds the screens through them.
 */
#include "layoutcheck.h"

#include "app/childviews/screensharness.h"

#include "ChildViews/childscreens.h"
#include "ParentViews/parentsnapshots.h"
#include "UI/theme.h"
#include "UI/uisnapshots.h"

#include "support/scopedguards.h"

#include <gtest/gtest.h>

// Every screen and sheet the snapshot job pictures, and the child's status
// screen, laid out in one interface language at the smallest window and at
// the default one: nothing clipped, no fallback icon, nothing past the edge.
class ScreenLayout : public testing::TestWithParam<const char *>
{
protected:
    // Puts each fault on an indented line of its own under a heading such as "child status at
    // 760×560:", so that a failure names the screen and the size it came from.
    static QString report(const QString &what, QSize size, const QStringList &faults)
    {
        return QStringLiteral("%1 at %2×%3:\n  %4").arg(what).arg(size.width()).arg(size.height()).arg(faults.join(u"\n  "));
    }
};

namespace {

const QSize smallest(760, 560);
const QSize standard(1100, 750);

// The first two factories keep a reference to `screens`, so it must outlive every view built from
// them; the tests declare it first for that reason. The third does nothing with its URL, so a link
// opens no browser during a test.
RootView::Factories childFactories(ChildScreens &screens)
{
    return {[&screens](AppRoute::Screen screen) { return screens.screen(screen); },
            [&screens](const QString &intent, QWidget *parent) { return screens.gateSheet(intent, parent); },
            [](const QUrl &) {}};
}

} // namespace

TEST_P(ScreenLayout, EveryPicturedScreenAndSheetFits)
{
    const QString language = QLatin1StringView(GetParam());
    ScopedLangEnvironment environment{language};
    ScreensHarness h;
    AppModel &app = h.make();
    h.c.controller->beginPairing();
    ChildScreens screens(app, *h.c.controller, h.c.time, h.updater);
    const ParentSnapshots::Stage stage(h.c.time, childFactories(screens));
    for (const QSize size : {smallest, standard}) {
        UiSnapshots::visit(stage.factories(), language, stage.staging(), size,
                           [&size](const UiSnapshots::Shot &shot, RootView &view, QWidget &pictured) {
                               // The pictured widget can be a sheet or the view itself. With a
                               // sheet, the view is checked as well; without the comparison, a
                               // plain screen would list every fault twice.
                               QStringList faults = LayoutCheck::faults(pictured);
                               if (&pictured != &view)
                                   faults += LayoutCheck::faults(view);
                               EXPECT_TRUE(faults.isEmpty()) << qPrintable(report(shot.name, size, faults));
                           });
    }
}

TEST_P(ScreenLayout, TheChildStatusScreenFits)
{
    const QString language = QLatin1StringView(GetParam());
    ScopedLangEnvironment environment{language};
    ScreensHarness h;
    AppModel &app = h.make();
    ChildScreens screens(app, *h.c.controller, h.c.time, h.updater);
    for (const QSize size : {smallest, standard}) {
        // A new view for each size keeps the layout of the smaller round from influencing the
        // larger one.
        RootView view(childFactories(screens), AppRoute::Screen::child, language);
        view.resize(size);
        // Must be set before show(): the view then goes through its normal polish and layout, but
        // no window appears on the screen.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        UiSnapshots::settle();
        const QStringList faults = LayoutCheck::faults(view);
        EXPECT_TRUE(faults.isEmpty()) << qPrintable(report(u"child status"_qs, size, faults));
    }
}

// The keyboard reaches every control of every pictured screen and sheet, and
// each shows the ring while it has the focus.
TEST(ScreenFocus, EveryControlTheTabKeyReachesShowsItsFocus)
{
    ScopedLangEnvironment environment{u"en"_qs};
    // As the application does at start.
    Theme::installAccent();
    ScreensHarness h;
    AppModel &app = h.make();
    h.c.controller->beginPairing();
    ChildScreens screens(app, *h.c.controller, h.c.time, h.updater);
    const ParentSnapshots::Stage stage(h.c.time, childFactories(screens));
    UiSnapshots::visit(stage.factories(), u"en"_qs, stage.staging(), standard,
                       [](const UiSnapshots::Shot &shot, RootView &, QWidget &pictured) {
                           // Tab moves through a whole window, so the check takes the top-level
                           // widget around the pictured one, which is the pictured widget itself
                           // if that is a window.
                           const QStringList faults = LayoutCheck::focusFaults(*pictured.window());
                           EXPECT_TRUE(faults.isEmpty()) << qPrintable(shot.name) << ":\n  "
                                                         << qPrintable(faults.join(u"\n  "));
                       });
}

// A language added here runs through both parameterised tests, at both sizes.
INSTANTIATE_TEST_SUITE_P(EveryLanguage, ScreenLayout,
                         testing::Values("en", "vi", "zh", "zh-Hant", "es", "pt-BR", "fr", "ko", "id", "pl"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // Test names may hold no hyphen, so "pt-BR" becomes "ptBR". The names
                             // must also stay distinct once hyphens are gone, as "zh" and "zhHant"
                             // do.
                             return QString::fromLatin1(info.param).remove(u'-').toStdString();
                         });
