/*
 * Draws the child's screens for real, in four languages, and fails if a text is cut off or lacks
 * glyphs. Each screen is built on fakes and handed to expectRendered(), which shows it, grabs a
 * picture and then checks the labels and buttons visible in it. The language is set before a
 * screen is created and reset once the test is over. A separate test wraps the Chinese welcome
 * title at many widths and looks at where its lines break.
 */
#include "fakechildconsole.h"
#include "fakegatebackend.h"
#include "fakepickeragent.h"

#include "ChildViews/childapppicker.h"
#include "ChildViews/childrootview.h"
#include "ChildViews/childstatusview.h"
#include "ChildViews/onboardingview.h"
#include "ChildViews/pairingview.h"
#include "ChildViews/parentgatesheet.h"

#include "Platform/fake/virtualtime.h"
#include "UI/bigbutton.h"
#include "texts/desktoplang.h"
#include "texts/mactext.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSignalSpy>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

// An upper limit for one wait on a signal, 20 seconds; the wait ends as soon as the signal comes.
constexpr int waitMs = 20'000;

// The interface language for one block of a test.
class ScopedLanguage
{
public:
    explicit ScopedLanguage(const QString &raw)
    {
        // `raw` is captured by value because the callback is used long after the constructor has
        // returned. The destructor resets to the defaults, not to the language before, so these
        // objects must not be nested.
        DesktopLang::setEnvironment({[raw] { return std::optional(raw); }, {}, {}, {}});
    }
    ~ScopedLanguage() { DesktopLang::resetEnvironment(); }
};

// Characters of `text` that no installed font can draw in `font`.
QString missingGlyphs(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QString missing;
    // Glyph index 0 is the one fonts use for a character they lack. A hit appends the whole text,
    // so callers should only ask whether the result is empty.
    for (const QGlyphRun &run : layout.glyphRuns())
        if (run.glyphIndexes().contains(0))
            missing += text;
    return missing;
}

// The text of a widget that shows one, and whether all of it fits.
struct Shown
{
    QString text;
    bool fits;
};

std::optional<Shown> shownText(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        if (label->text().isEmpty())
            return std::nullopt;
        // A wrapping label is judged by height at its present width: if it needs 48 pixels and has
        // 32, it is cut off. One that does not wrap is judged by width.
        const bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                            : label->sizeHint().width() <= label->width();
        return Shown{label->text(), fits};
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        if (button->text().isEmpty())
            return std::nullopt;
        return Shown{button->text(), button->minimumSizeHint().width() <= button->width()};
    }
    return std::nullopt;
}

// Lays `view` out at `size`, draws it and checks every visible text: drawn
// with real glyphs and not cut off.
void expectRendered(QWidget *view, QSize size)
{
    // Sizes mean something only after the view is shown and its pending layout work has run, so
    // this order matters. A failed ASSERT here leaves this function only, and the calling test
    // goes on.
    view->resize(size);
    view->show();
    view->ensurePolished();
    Platform::VirtualTime::settle();
    const QImage image = view->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // Every fourth pixel each way is enough: 760 by 560 pixels give 190 × 140 samples. A view that
    // painted only its background would yield very few colours.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 8) << "a blank picture";

    int texts = 0;
    for (const QWidget *widget : view->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(view))
            continue;
        const std::optional<Shown> shown = shownText(widget);
        if (!shown)
            continue;
        ++texts;
        EXPECT_TRUE(shown->fits) << "clipped: " << shown->text.toStdString();
        EXPECT_EQ(missingGlyphs(shown->text, widget->font()), QString()) << "without glyphs";
    }
    // Guards against passing because no text was found to check.
    EXPECT_GT(texts, 2);
    view->hide();
}

class ChildScreensRender : public ::testing::TestWithParam<const char *>
{
protected:
    // Being a member, it is built before the test body creates a view and destroyed after the
    // views in the body are gone.
    ScopedLanguage language{QString::fromLatin1(GetParam())};
};

} // namespace

TEST_P(ChildScreensRender, EveryScreenDrawsItsTextsWhole)
{
    FakeChildConsole console;
    console.current = FakeChildConsole::lockedByParent();

    {
        SCOPED_TRACE("onboarding");
        OnboardingView view(console);
        expectRendered(&view, {760, 560});
    }
    {
        SCOPED_TRACE("status");
        ChildRootView view(console);
        // Makes sure the root view chose the status screen; otherwise another screen would be
        // drawn under this name.
        ASSERT_TRUE(qobject_cast<ChildStatusView *>(view.screen()));
        expectRendered(&view, {760, 560});
    }
    {
        SCOPED_TRACE("pairing");
        PairingView view(console);
        expectRendered(&view, {760, 560});
    }
    {
        SCOPED_TRACE("status of a computer to pair again, after another family's code was refused");
        console.current.keychainNote = ChildConsole::KeychainNote::pairAgain;
        console.current.pairingCode = QStringLiteral("654321");
        console.current.pairingError = MacText::t(QStringLiteral("child.pair_refused"));
        ChildRootView view(console);
        expectRendered(&view, {760, 560});
    }

    Platform::VirtualTime time;
    for (const GateIntent intent : {GateIntent::childMenu, GateIntent::quit}) {
        SCOPED_TRACE(int(intent));
        auto backend = std::make_shared<FakeGateBackend>(time);
        ParentGateSheet sheet(backend, intent, time);
        expectRendered(&sheet, sheet.size());
        // The same sheet is drawn in three states: as opened, after asking for help with a
        // forgotten PIN, and after going back and checking without entering one. Advancing the
        // clock by zero lets work that is already due finish before the last drawing.
        sheet.model().forgotPin();
        expectRendered(&sheet, sheet.size());
        sheet.model().back();
        sheet.model().checkPin();
        time.advance(0);
        expectRendered(&sheet, sheet.size());
    }
    {
        SCOPED_TRACE("picker");
        auto agent = std::make_unique<FakePickerAgent>();
        // The name mixes Latin, Chinese and Vietnamese letters, so the glyph check covers all
        // three in each language run.
        agent->apps = {{QStringLiteral("org.example.paint"), QStringLiteral("Paint 画图 Vẽ")}};
        ChildAppPicker picker(std::move(agent), {});
        picker.resize(520, 560);
        picker.show();
        // The apps may arrive later through the event loop, and `changed` may fire before they do,
        // so the list is checked again after each signal.
        while (picker.model().apps().isEmpty())
            ASSERT_TRUE(QSignalSpy(&picker.model(), &AppPickerModel::changed).wait(waitMs));
        expectRendered(&picker, {520, 560});
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ChildScreensRender, ::testing::Values("en", "vi", "zh", "pl"));

// The welcome card's Chinese title wraps between words, never inside the
// word for computer, at any width.
TEST(ChineseWelcomeTitle, TheWordForComputerStaysWhole)
{
    QFont font;
    font.setPixelSize(17);
    for (const DesktopLang lang : {DesktopLang::zh, DesktopLang::zhHant}) {
        const QString title = MacText::t(QStringLiteral("onboarding.child_title"), {}, lang);
        // Tries 186 widths, from 30 to 400 pixels in steps of 2, so that the possible break falls
        // at many different places in the title.
        for (int width = 30; width <= 400; width += 2) {
            QTextLayout layout(title, font);
            layout.beginLayout();
            // createLine() returns an invalid line once the text is used up, which ends the loop.
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
                line.setLineWidth(width);
            layout.endLayout();
            // Stops before the last line, since no break follows it.
            for (int i = 0; i + 1 < layout.lineCount(); ++i) {
                const QTextLine line = layout.lineAt(i);
                QString before = title.left(line.textStart() + line.textLength());
                // U+2060 is the invisible word joiner. Left at the end of a line, it would hide
                // the character before it from the check below.
                before.remove(QChar(0x2060));
                // 电 and 電 begin the word for computer, 电脑 or 電腦, so a line that ends with one of
                // them has split it.
                ASSERT_FALSE(before.endsWith(u'电') || before.endsWith(u'電'))
                    << lang.rawValue().toStdString() << " at " << width << ": " << before.toStdString();
            }
        }
    }
}
