#include "app/desktop/desktop/layoutcheck.h"

#include "screensharness.h"

#include "ChildViews/childscreens.h"
#include "ChildViews/parentgatesheet.h"
#include "Desktop/parentsnapshots.h"
#include "Desktop/uisnapshots.h"
#include "UI/theme.h"

#include "support/scopedguards.h"

#include <gtest/gtest.h>

// Every screen, sheet, question and state the snapshot job pictures, and the
// child's status screen locked and free, laid out in one interface language
// at the smallest window, at the default one and at a large one: nothing
// clipped, wrapped, cut or out of view, no fallback icon, nothing past the
// edge, every text readable on its background.
class ScreenLayout : public testing::TestWithParam<const char *>
{
protected:
    static QString report(const QString &what, QSize size, const QStringList &faults)
    {
        return QStringLiteral("%1 at %2×%3:\n  %4")
            .arg(what)
            .arg(size.width())
            .arg(size.height())
            .arg(faults.join(u"\n  "));
    }
};

namespace {

const QSize standard(1100, 750);
const QList<QSize> sizes{RootView::smallest, standard, {1440, 900}};

RootView::Factories childFactories(ChildScreens &screens)
{
    return {[&screens](AppRoute::Screen screen) { return screens.screen(screen); },
            [&screens](const QString &intent, QWidget *parent) { return screens.gateSheet(intent, parent); },
            [](const QUrl &) {}};
}

// Hands `look` every screen and sheet the snapshot job pictures, staged as
// the job stages them (a child computer waiting to pair, the sample family),
// in `language` at each of `windowSizes`.
void visitPictured(const QString &language, const QList<QSize> &windowSizes,
                   const std::function<void(const UiSnapshots::Shot &, RootView &, QWidget &)> &look)
{
    ScreensHarness h;
    h.make();
    h.c.controller->beginPairing();
    ChildScreens screens(*h.console, h.gate, h.c.time);
    const ParentSnapshots::Stage stage(h.c.time, childFactories(screens));
    for (const QSize size : windowSizes)
        UiSnapshots::visit(stage.factories(), language, stage.staging(), size, look);
}

} // namespace

TEST_P(ScreenLayout, EveryPicturedScreenAndSheetFits)
{
    const QString language = QLatin1StringView(GetParam());
    ScopedLangEnvironment environment{language};
    visitPictured(language, sizes, [](const UiSnapshots::Shot &shot, RootView &view, QWidget &pictured) {
        QStringList faults = LayoutCheck::faults(pictured);
        if (&pictured != &view)
            faults += LayoutCheck::faults(view);
        EXPECT_TRUE(faults.isEmpty()) << qPrintable(report(shot.name, view.size(), faults));
        const QStringList faint = LayoutCheck::contrastFaults(pictured);
        EXPECT_TRUE(faint.isEmpty()) << qPrintable(report(shot.name, view.size(), faint));
    });
}

TEST_P(ScreenLayout, TheChildStatusScreenFitsLockedAndFree)
{
    const QString language = QLatin1StringView(GetParam());
    ScopedLangEnvironment environment{language};
    ChildState locked;
    locked.manualLock = true;
    for (const auto &[state, name] : {std::pair{ChildState{}, "free"}, std::pair{locked, "locked"}}) {
        ScreensHarness h;
        h.make(state);
        ChildScreens screens(*h.console, h.gate, h.c.time);
        for (const QSize size : sizes) {
            RootView view(childFactories(screens), AppRoute::Screen::child, language);
            view.resize(size);
            view.setAttribute(Qt::WA_DontShowOnScreen);
            view.show();
            UiSnapshots::settle();
            const QString what = u"child status "_qs + QLatin1StringView(name);
            const QStringList faults = LayoutCheck::faults(view) + LayoutCheck::contrastFaults(view);
            EXPECT_TRUE(faults.isEmpty()) << qPrintable(report(what, size, faults));
        }
    }
}

// The parent PIN gate of each intent with a refused PIN and opened on its
// actions (the snapshot job pictures its first step and the reset).
TEST_P(ScreenLayout, TheParentGateFitsAtEveryStep)
{
    const QString language = QLatin1StringView(GetParam());
    ScopedLangEnvironment environment{language};
    for (const char *intent : {"childMenu", "quit", "update"}) {
        ScreensHarness h;
        // Offline, the PIN is checked against the verifier stored here.
        h.storePinVerifier(QStringLiteral("2468"));
        h.c.service.reply("POST", QStringLiteral("/api/v1/devices/parent-pin/verify"), 503);
        h.make();
        ChildScreens screens(*h.console, h.gate, h.c.time);
        for (const QSize size : sizes) {
            RootView view(childFactories(screens), AppRoute::Screen::child, language);
            view.resize(size);
            view.setAttribute(Qt::WA_DontShowOnScreen);
            view.show();
            view.setGate(QLatin1StringView(intent));
            auto *sheet = qobject_cast<ParentGateSheet *>(view.gateSheet());
            ASSERT_TRUE(sheet);
            for (const auto &[pin, step] : {std::pair{"1111", "refused PIN"}, std::pair{"2468", "actions"}}) {
                sheet->model().setPin(QLatin1StringView(pin));
                QCoro::waitFor(sheet->model().checkPin());
                UiSnapshots::settle();
                const QStringList faults = LayoutCheck::faults(*sheet) + LayoutCheck::contrastFaults(*sheet);
                EXPECT_TRUE(faults.isEmpty()) << qPrintable(
                    report(QStringLiteral("gate %1, %2").arg(QLatin1StringView(intent), QLatin1StringView(step)), size,
                           faults));
            }
            view.setGate(std::nullopt);
        }
    }
}

// The keyboard reaches every control of every pictured screen and sheet, and
// each shows the ring while it has the focus.
TEST(ScreenFocus, EveryControlTheTabKeyReachesShowsItsFocus)
{
    ScopedLangEnvironment environment{u"en"_qs};
    // As the application does at start.
    Theme::installAccent();
    visitPictured(u"en"_qs, {standard}, [](const UiSnapshots::Shot &shot, RootView &, QWidget &pictured) {
        const QStringList faults = LayoutCheck::focusFaults(*pictured.window());
        EXPECT_TRUE(faults.isEmpty()) << qPrintable(shot.name) << ":\n  " << qPrintable(faults.join(u"\n  "));
    });
}

// Every control of every pictured screen and sheet has a name a screen
// reader can say, in a language with short words and one with long ones.
TEST(ScreenNames, EveryControlOfEveryPicturedScreenHasAName)
{
    for (const QString &language : {u"en"_qs, u"pl"_qs}) {
        ScopedLangEnvironment environment{language};
        visitPictured(language, {standard},
                      [&language](const UiSnapshots::Shot &shot, RootView &view, QWidget &pictured) {
                          QStringList faults = LayoutCheck::unnamedControls(pictured);
                          if (&pictured != &view)
                              faults += LayoutCheck::unnamedControls(view);
                          EXPECT_TRUE(faults.isEmpty()) << qPrintable(language) << ' ' << qPrintable(shot.name)
                                                        << ":\n  " << qPrintable(faults.join(u"\n  "));
                      });
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, ScreenLayout,
                         testing::Values("en", "vi", "zh", "zh-Hant", "es", "pt-BR", "fr", "ko", "id", "pl"),
                         [](const testing::TestParamInfo<const char *> &instance) {
                             return QString::fromLatin1(instance.param).remove(u'-').toStdString();
                         });
