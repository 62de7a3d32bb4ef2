/*
 * Renders the app's screens and sheets to PNG files in a temporary folder and checks what came
 * out. Recording factories and two staging callbacks note what the renderer asks for, while the
 * pictures are read back from disk. The test then compares file names and order, picture sizes,
 * the sheets requested and the signed-in state of each shot.
 */
#include "Desktop/uisnapshots.h"

#include "recordingscreens.h"

#include "support/scopedguards.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Screen = AppRoute::Screen;

namespace {

// Whether the picture holds more than one colour.
bool hasDetail(const QImage &image)
{
    // Needs a non-null image. Only every third pixel in each direction is compared with the top
    // left one, so at width 1100 the columns are 0, 3, … 1098; a mark lying wholly between samples
    // goes unnoticed.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

} // namespace

TEST(UiSnapshots, ScreensAtTheirExactSizesAndTheSheetsThatOpen)
{
    ScopedLangEnvironment language{u"en"_qs};
    QTemporaryDir dir;
    // Neither level exists yet, so the renderer has to create the whole path.
    const QString folder = dir.filePath(u"shots/nested"_qs);
    RecordingScreens screens;
    QList<bool> signedIn;
    QStringList opened;
    UiSnapshots::Staging staging;
    staging.prepare = [&signedIn](const UiSnapshots::Shot &shot) { signedIn.append(shot.parentSignedIn); };
    // One parent sheet opens; the others have nothing to show.
    staging.open = [&opened](const UiSnapshots::Shot &shot, RootView &view) -> QWidget * {
        opened.append(shot.sheet);
        // A null sheet leaves no file: of the 19 names offered, only parent_history appears below.
        return shot.sheet == u"history" ? &view : nullptr;
    };
    const QStringList files = UiSnapshots::render(folder, screens.factories(), u"en"_qs, staging);

    const std::pair<const char *, QSize> expected[] = {
        {"onboarding_1100x750", {1100, 750}},
        {"login_900x650", {900, 650}},
        {"parent_900x650", {900, 650}},
        {"parent_1100x750", {1100, 750}},
        {"parent_1440x900", {1440, 900}},
        {"child_pairing_900x650", {900, 650}},
        {"sheet_gate", {}},
        {"sheet_gate_quit", {}},
        {"sheet_gate_update", {}},
        {"sheet_gate_reset", {}},
        {"parent_history_1100x750", {1100, 750}},
    };
    // Stops here on a mismatch, since the loop indexes expected by position in files.
    ASSERT_EQ(files.size(), std::size(expected));
    for (qsizetype i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i], folder + u'/' + QLatin1StringView(expected[i].first) + u".png"_qs);
        const QImage image(files[i]);
        ASSERT_FALSE(image.isNull()) << expected[i].first;
        // An empty {} gives an invalid QSize, so those sheets need only load as an image.
        if (expected[i].second.isValid()) {
            EXPECT_EQ(image.size(), expected[i].second) << expected[i].first;
            EXPECT_TRUE(hasDetail(image)) << expected[i].first;
        }
    }
    EXPECT_EQ(screens.sheets, (QStringList{u"childMenu"_qs, u"quit"_qs, u"update"_qs, u"childMenu"_qs}));
    EXPECT_EQ(opened,
              (QStringList{u"banner"_qs, u"register_error"_qs, u"requests"_qs, u"history"_qs, u"device_2"_qs,
                           u"device_3"_qs, u"add_device"_qs, u"add_device_code"_qs, u"parent_pin"_qs,
                           u"signed_in_devices"_qs, u"schedule"_qs, u"picker"_qs, u"confirm_sign_out"_qs,
                           u"prompt_rename"_qs, u"confirm_remove_device"_qs, u"confirm_leave"_qs,
                           u"prompt_leave_pin"_qs, u"confirm_sign_out_session"_qs, u"confirm_sign_out_others"_qs}));
    EXPECT_EQ(signedIn.size(), UiSnapshots::shots().size());
    EXPECT_EQ(signedIn.mid(0, 9), (QList<bool>{false, false, false, false, true, true, true, false, false}));
}
