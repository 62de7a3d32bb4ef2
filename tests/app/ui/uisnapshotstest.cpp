/*
 * Renders the whole set of snapshots into a temporary folder with recording factories, then
 * compares the files on disk, the order in which screens were built and the sign-in state given
 * for each shot.
 */
#include "UI/uisnapshots.h"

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
    // Samples every third pixel both ways against the top left corner, at most 300 × 217 reads for
    // a 900×650 picture. A file that didn't load has no rows to scan and so counts as without
    // detail.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

} // namespace

TEST(UiSnapshots, SixShotsAtTheirExactSizes)
{
    ScopedLangEnvironment language{u"en"_qs};
    QTemporaryDir dir;
    // Neither level exists yet, so render() has to create the folders.
    const QString folder = dir.filePath(u"shots/nested"_qs);
    RecordingScreens screens;
    QList<bool> signedIn;
    const QStringList files
        = UiSnapshots::render(folder, screens.factories(), u"en"_qs,
                              [&signedIn](const UiSnapshots::Shot &shot) { signedIn.append(shot.parentSignedIn); });

    const std::pair<const char *, QSize> expected[] = {
        {"onboarding_1100x750", {1100, 750}}, {"login_900x650", {900, 650}},    {"parent_900x650", {900, 650}},
        {"parent_1100x750", {1100, 750}},     {"parent_1440x900", {1440, 900}}, {"child_pairing_900x650", {900, 650}},
    };
    // Fatal, because the loop below indexes the list up to 5.
    ASSERT_EQ(files.size(), 6);
    for (qsizetype i = 0; i < 6; ++i) {
        EXPECT_EQ(files[i], folder + u'/' + QLatin1StringView(expected[i].first) + u".png"_qs);
        const QImage image(files[i]);
        EXPECT_EQ(image.size(), expected[i].second) << expected[i].first;
        EXPECT_TRUE(hasDetail(image)) << expected[i].first;
    }
    // The parent's home appears three times because it is built anew for each of its sizes.
    EXPECT_EQ(screens.built,
              (QList<Screen>{Screen::welcome, Screen::login, Screen::parentHome, Screen::parentHome, Screen::parentHome,
                             Screen::pairing}));
    EXPECT_EQ(signedIn, (QList<bool>{false, false, true, true, true, false}));
}
