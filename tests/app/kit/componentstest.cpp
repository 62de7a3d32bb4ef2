/*
 * Checks the shared interface parts by laying them out, painting them and sending them input, then
 * reading back geometry, pixels and signals. Layout tests show a host widget first, since its
 * layout gives the children their sizes on show. Paint tests draw into a transparent image or grab
 * a sheet, so that untouched pixels can be told from drawn ones. Input tests give a button the
 * focus or the mouse position and count its signals. Some outcomes depend on state that outlives
 * one call, such as the caches of icons and pictures and the time of the last Return. A
 * QApplication has to exist before any widget or font is made.
 */
#include "UI/actionbutton.h"
#include "UI/artwork.h"
#include "UI/bigbutton.h"
#include "UI/brand.h"
#include "UI/buttonrow.h"
#include "UI/card.h"
#include "UI/cmicon.h"
#include "UI/iconbutton.h"
#include "UI/linkbutton.h"
#include "UI/mascot.h"
#include "UI/onlinedot.h"
#include "UI/pillbutton.h"
#include "UI/segmentedcontrol.h"
#include "UI/textlabel.h"
#include "UI/theme.h"
#include "UI/toggleswitch.h"
#include "UI/uifont.h"
#include "UI/viewkit.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStyleHints>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// How many pixels of `image` are not fully transparent.
int paintedPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

QImage drawIcon(const QString &name, int side = 48)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without the fill, paintedPixels would count
    // garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    CmIcon::paint(painter, QRectF(0, 0, side, side), name, Brand::ink);
    return image;
}

} // namespace

TEST(BigButton, TakesTheFullWidthAndWrapsItsTitleWhenNarrow)
{
    const QString longTitle = QStringLiteral("Yêu cầu thêm thời gian cho máy tính này");
    const struct
    {
        int width;
        QString title;
        bool wraps;
    } cases[] = {{500, QStringLiteral("Go"), false}, {500, longTitle, false}, {200, longTitle, true}};
    // The same long title fits at 500 and wraps at 200, so the width alone decides. A fresh host
    // for each case keeps one layout from influencing the next.
    for (const auto &c : cases) {
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *button = new BigButton(c.title, QStringLiteral("lock"), Brand::coral, true, false);
        layout->addWidget(button);
        // The stretch takes the spare height of the 300, so the button keeps the height it asked
        // for instead of growing to fill the host.
        layout->addStretch();
        host.resize(c.width, 300);
        host.show();
        const QFontMetrics metrics(UiFont::font(15, QFont::Bold));
        EXPECT_EQ(button->width(), c.width) << c.width;
        // A layout does not let a shown window go below its minimum size, so a larger minimum
        // width would keep the host from reaching 200 and the title from wrapping.
        EXPECT_LT(button->minimumSizeHint().width(), 200) << c.width;
        EXPECT_GE(button->height(), 48) << c.width;
        // A wrapped title gets the height of its lines.
        EXPECT_EQ(button->height() >= 2 * metrics.height() + 16, c.wraps) << c.width;
    }
}

// The width a button asks for holds its title on one line, in every script.
TEST(BigButton, ATitleGivenTheWidthItAsksForStaysOnOneLine)
{
    for (const QString &title : {QStringLiteral("给予 15 分钟"), QStringLiteral("批准 45 分钟"),
                                 QStringLiteral("Cho thêm 15 phút"), QStringLiteral("Give 15 min")}) {
        const BigButton button(title, QStringLiteral("plus.circle"), Brand::green, false, false);
        // The height for the width asked for has to equal the height asked for. A width rounded
        // down by even a pixel would push the last word onto a second line and make the first
        // value larger.
        EXPECT_EQ(button.heightForWidth(button.sizeHint().width()), button.sizeHint().height()) << title.toStdString();
    }
}

TEST(ButtonRow, AScrollingPageScrollsOnlyWhenItsRowsNeedMoreThanItShows)
{
    // Rows of buttons side by side fit the page; stacked, they would not.
    const struct
    {
        int height;
        bool scrolls;
    } cases[] = {{400, false}, {60, true}};
    for (const auto &c : cases) {
        QWidget page;
        // The column belongs to the scrolled content inside the page, not to the page itself,
        // which is why the scroll area is looked up with findChild below.
        QVBoxLayout *column = ViewKit::scrollColumn(&page, 0, 0);
        for (int row = 0; row < 3; ++row) {
            auto *buttons = new ButtonRow;
            for (const char *title : {"Approve", "Give 15", "Give 60", "Decline"})
                buttons->addButton(new QPushButton(QString::fromLatin1(title)));
            column->addWidget(buttons);
        }
        column->addStretch();
        page.resize(900, c.height);
        page.show();
        // Scroll bars are shown or hidden once the posted layout events have run, so visibility is
        // read only after they are delivered.
        QCoreApplication::processEvents();
        EXPECT_EQ(page.findChild<QScrollArea *>()->verticalScrollBar()->isVisible(), c.scrolls) << c.height;
    }
}

namespace {

// A button of a fixed one-line width.
class FixedButton : public QWidget
{
    Q_OBJECT

public:
    // The width passed in is the whole size hint, with a height of 40, so the expected columns and
    // heights can be worked out without fonts or style. Q_OBJECT in a .cpp file is what calls for
    // the moc include at the end.
    explicit FixedButton(int width)
        : m_width(width)
    {
    }
    QSize sizeHint() const override { return {m_width, 40}; }

private:
    int m_width;
};

// Builds a row of equal buttons. The caller owns the row and has to delete it or place it in a
// layout; the group is only passed along and stays the caller's.
ButtonRow *rowOf(int count, int width, ButtonRowGroup *group = nullptr)
{
    auto *row = new ButtonRow(group);
    for (int i = 0; i < count; ++i)
        row->addButton(new FixedButton(width));
    return row;
}

} // namespace

// Five answers of 100 px stand side by side while they fit, then wrap into
// even rows (three and two, never four and one), and stack last; the rows of
// one group take the fewest columns any of them needs.
TEST(ButtonRow, WrapsIntoEvenRowsBeforeStackingAndAGroupSharesItsColumns)
{
    // Each width is the exact fit for a number of columns. Room for four gives 3, because five
    // buttons in fours would leave one alone; room for three also gives 3, and room for two gives
    // 2, as 2 + 2 + 1. At 199 not even two buttons fit, whatever the gap.
    const int gap = Theme::spacing;
    const struct
    {
        int width;
        int columns;
    } cases[] = {{5 * 100 + 4 * gap, 5}, {4 * 100 + 3 * gap, 3}, {3 * 100 + 2 * gap, 3}, {2 * 100 + gap, 2}, {199, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        std::unique_ptr<ButtonRow> row(rowOf(5, 100));
        EXPECT_EQ(row->columns(c.width), c.columns);
        // Shown without appearing on the display: the row counts as visible and is laid out, but
        // no window opens.
        row->setAttribute(Qt::WA_DontShowOnScreen);
        row->show();
        row->resize(c.width, row->heightForWidth(c.width));
        // Rounds up: five buttons in 3 columns give (5 + 2) / 3 = 2 rows, in 2 columns (5 + 1) / 2
        // = 3 rows. The height is then 40 for each row plus a gap between rows, none after the
        // last.
        const int rows = (5 + c.columns - 1) / c.columns;
        EXPECT_EQ(row->height(), rows * 40 + (rows - 1) * gap);
        for (const QWidget *button : row->findChildren<QWidget *>()) {
            EXPECT_GE(button->width(), qMin(100, c.width));
            // QRect::right() is the last pixel inside, left + width - 1, so a button flush with
            // the edge ends at width - 1.
            EXPECT_LE(button->geometry().right(), c.width - 1);
        }
    }

    // Held by pointer so that the test can destroy the group while its rows still live.
    auto group = std::make_unique<ButtonRowGroup>();
    QWidget card;
    auto *column = new QVBoxLayout(&card);
    ButtonRow *answers = rowOf(5, 100, group.get());
    ButtonRow *wide = rowOf(3, 200, group.get());
    column->addWidget(answers);
    column->addWidget(wide);
    // Exactly enough for five answers in a line. Three buttons of 200 need 600 plus two gaps,
    // which is too much here, so the wide row needs 2 columns and the answers follow it down from
    // 5 to 2.
    const int width = 5 * 100 + 4 * gap;
    EXPECT_EQ(answers->columns(width), 2);
    EXPECT_EQ(wide->columns(width), 2);
    // Hiding the wide row's buttons leaves the answers their own arrangement.
    for (QWidget *button : wide->findChildren<QWidget *>())
        button->hide();
    // Hidden buttons no longer count, so a row without visible ones puts no limit on its group.
    EXPECT_EQ(answers->columns(width), 5);
    // The group may go first.
    group.reset();
    // A row that outlives its group has to work on its own; a pointer left behind to the destroyed
    // group would be used by this call.
    EXPECT_EQ(answers->columns(width), 5);
}

TEST(CmIcon, EverySymbolOfTheTableHasItsOwnGlyph)
{
    const QStringList symbols = CmIcon::symbols();
    ASSERT_TRUE(symbols.contains(u"eye"_qs));
    // The picture drawn for any name that cannot be resolved. Comparing with it catches a symbol
    // that paints something, but only the question mark.
    const QImage fallback = drawIcon(QStringLiteral("sf:questionmark.circle"));
    for (const QString &symbol : symbols) {
        const QString name = CmIcon::nameForSymbol(symbol);
        EXPECT_FALSE(CmIcon::drawsFallback(name)) << qPrintable(symbol);
        const QImage picture = drawIcon(name);
        EXPECT_GT(paintedPixels(picture), 0) << qPrintable(symbol);
        // The question mark is itself the fallback picture, so it is the one symbol allowed to
        // equal it.
        if (symbol != u"questionmark.circle") {
            EXPECT_NE(picture, fallback) << qPrintable(symbol);
        }
        // Names that keep the "sf:" prefix are not checked for an outline; the bounds below apply
        // to the other names, whose outline is dereferenced without a test.
        if (name.startsWith(u"sf:"))
            continue;
        // Scaled into the unit square.
        const QRectF bounds = CmIcon::outline(name)->boundingRect();
        // The hundredth of tolerance on each side covers rounding from the scaling. An outline
        // beyond the unit square would spill out of the box it is painted in.
        EXPECT_GE(bounds.left(), -0.01) << qPrintable(symbol);
        EXPECT_LE(bounds.right(), 1.01) << qPrintable(symbol);
        EXPECT_GE(bounds.top(), -0.01) << qPrintable(symbol);
        EXPECT_LE(bounds.bottom(), 1.01) << qPrintable(symbol);
    }
    EXPECT_TRUE(CmIcon::drawsFallback(u"no_such_icon"_qs));
    EXPECT_TRUE(CmIcon::drawsFallback(u"sf:no.such.symbol"_qs));
}

TEST(CmIcon, MissingIconDrawsTheFallbackAndIsNotCached)
{
    const QString missing = QStringLiteral("no_such_icon");
    EXPECT_FALSE(CmIcon::outline(missing).has_value());
    EXPECT_FALSE(CmIcon::isCached(missing));
    // Painting looks the icon up too, so the cache is checked again after this, not just after the
    // direct call.
    const QImage fallback = drawIcon(missing);
    EXPECT_EQ(fallback, drawIcon(QStringLiteral("sf:questionmark.circle")));
    EXPECT_GT(paintedPixels(fallback), 0);
    // The fallback stands at 0.85 of the box: the outer rows stay empty.
    EXPECT_EQ(paintedPixels(fallback.copy(0, 0, 48, 3)), 0);
    EXPECT_FALSE(CmIcon::isCached(missing));

    // The counterpart: a successful look-up is cached, which shows that the checks above do not
    // pass merely because nothing ever is.
    ASSERT_TRUE(CmIcon::outline(QStringLiteral("lock")).has_value());
    EXPECT_TRUE(CmIcon::isCached(QStringLiteral("lock")));
}

// The icons of one turn of the event loop share a face of the icon font,
// which goes when the loop turns; an icon asked for later makes a new one.
TEST(CmIcon, IconsLoadAgainAfterTheLoopTurned)
{
    ASSERT_TRUE(CmIcon::outline(QStringLiteral("edit")).has_value());
    // Delivers the pending deleteLater() deletions at once, which is what a turn of the event loop
    // would do. Each look-up in this test uses another name, because an outline already in the
    // cache could be answered without the font.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto later = CmIcon::outline(QStringLiteral("vpn_key"));
    ASSERT_TRUE(later.has_value());
    EXPECT_FALSE(later->isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(CmIcon::outline(QStringLiteral("send")).has_value());
}

TEST(CmIcon, UnknownSymbolDrawsTheFallback)
{
    EXPECT_EQ(drawIcon(QStringLiteral("sf:no.such.symbol")), drawIcon(QStringLiteral("sf:questionmark.circle")));
    EXPECT_NE(drawIcon(QStringLiteral("sf:book")), drawIcon(QStringLiteral("sf:questionmark.circle")));
}

TEST(CmIcon, IsDrawnInTheForegroundColour)
{
    CmIcon icon(QStringLiteral("lock"), 24);
    QPalette palette = icon.palette();
    palette.setColor(QPalette::WindowText, Brand::coral);
    icon.setPalette(palette);
    icon.resize(24, 24);
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the widget's background, so the image stays transparent
    // wherever the icon does not paint.
    icon.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    bool sawCoral = false;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Only fully opaque pixels are compared. On smoothed edges the colour is stored
            // multiplied by its alpha, and rounding it back can shift the channels.
            if (pixel.alpha() == 255) {
                EXPECT_EQ(pixel.rgb(), Brand::coral.rgb());
                sawCoral = true;
            }
        }
    // Without this the loop would also pass on an empty picture, where no pixel is ever compared.
    EXPECT_TRUE(sawCoral);
}

TEST(Artwork, MissingOrBrokenPicturesAreNotCached)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.svg"));
    const QString broken = dir.filePath(QStringLiteral("broken.svg"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text stops inside the rect tag, so the file exists and can be read but does not parse.
    // The other path is never created.
    file.write("<svg xmlns='http://www.w3.org/2000/svg'><rect");
    file.close();

    for (const QString &path : {missing, broken}) {
        EXPECT_EQ(Artwork::picture(path), nullptr) << path.toStdString();
        EXPECT_FALSE(Artwork::isCached(path)) << path.toStdString();
    }

    // Mended on disk: the next look-up finds it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' height='10'/></svg>");
    file.close();
    // This succeeds only because the failed look-up was not remembered; a cached failure would
    // hide the mended file for as long as the cache lives.
    EXPECT_NE(Artwork::picture(broken), nullptr);
    EXPECT_TRUE(Artwork::isCached(broken));
}

TEST(Artwork, ApplicationIconIsBuiltIn)
{
    const auto icon = Artwork::picture(Artwork::appIconPath);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->defaultSize(), QSize(512, 512));
    EXPECT_NE(Artwork::mascot(), nullptr);
}

TEST(Mascot, RoundedSquareAvatar)
{
    // The radius is 0.22 of the side. Rounding by that much leaves pixel (0, 0) outside the shape,
    // while (50, 2), in the middle of the top edge, stays inside it.
    EXPECT_DOUBLE_EQ(Mascot::cornerRadius(100), 22);
    Mascot mascot(100);
    mascot.resize(100, 100);
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    mascot.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0); // clipped corner
    EXPECT_EQ(qAlpha(image.pixel(50, 2)), 255);
}

TEST(Mascot, MissingPicturesDrawTheirFallbacks)
{
    // Runs a paint function over a transparent square of 100. The callers below pass a null
    // picture, which is what a failed look-up in Artwork returns.
    const auto draw = [](auto paint) {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(painter, QRectF(0, 0, 100, 100));
        return image;
    };
    // Collects only opaque pixels, so the blended shades along smoothed edges do not count as
    // extra colours. A set with exactly one entry also proves that something was painted.
    const auto solidColours = [](const QImage &image) {
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255)
                    colours.insert(image.pixel(x, y));
        return colours;
    };
    // The paw in green fills the avatar's square; the "pets" icon in coral
    // fills 0.7 of the picture's square.
    const QImage avatar = draw([](QPainter &p, const QRectF &box) { Mascot::paint(p, box, nullptr); });
    EXPECT_EQ(solidColours(avatar), QSet<QRgb>{Brand::green.rgb()});
    const QImage picture = draw([](QPainter &p, const QRectF &box) { MirukImage::paint(p, box, nullptr); });
    EXPECT_EQ(solidColours(picture), QSet<QRgb>{Brand::coral.rgb()});
    // 0.7 of 100 is 70, which leaves 15 above and below. Rows 0 to 13 must be empty, one row short
    // of the margin to allow for smoothing, and the paint lies in rows 15 to 84.
    EXPECT_EQ(paintedPixels(picture.copy(0, 0, 100, 14)), 0);
    EXPECT_GT(paintedPixels(picture.copy(0, 15, 100, 70)), 0);
}

TEST(Card, GivesItsContentTheFullWidthAndTheHeightWrappedTextNeeds)
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *content = new QLabel(QStringLiteral("x"));
    auto *card = new Card(content, 18);
    layout->addWidget(card);
    host.resize(420, 200);
    host.show();
    EXPECT_EQ(card->width(), 420);
    EXPECT_EQ(content->x(), 18);
    // The padding of 18 is taken off on both sides: 420 - 36 = 384.
    EXPECT_EQ(content->width(), 420 - 2 * 18);

    QWidget narrow;
    auto *column = new QVBoxLayout(&narrow);
    column->setContentsMargins(0, 0, 0, 0);
    auto *wrapped
        = new QLabel(QStringLiteral("Change it on that device: the list there is the one in force. ").repeated(4));
    wrapped->setWordWrap(true);
    column->addWidget(new Card(wrapped, 18));
    column->addStretch();
    narrow.resize(300, 600);
    narrow.show();
    EXPECT_EQ(wrapped->width(), 300 - 2 * 18);
    // A label that wraps needs more height as it gets narrower. If the card did not pass this on
    // to the layout, the text would be cut off at 264 pixels.
    EXPECT_GE(wrapped->height(), wrapped->heightForWidth(wrapped->width()));
}

TEST(CardButton, TakesClicksOnItsWholeRectangle)
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *content = new QLabel(QStringLiteral("Add a child's device"));
    auto *card = new CardButton(content, 12);
    layout->addWidget(card);
    layout->addStretch();
    host.resize(400, 200);
    host.show();
    const QSignalSpy clicks(card, &CardButton::clicked);
    // With a padding of 12 the two corner points fall on the card's own margin, while the centre
    // falls on the label.
    for (const QPoint point : {QPoint(3, 3), card->rect().center(), QPoint(card->width() - 4, card->height() - 4)}) {
        QWidget *hit = host.childAt(card->mapTo(&host, point));
        // childAt finds the widget a real click would reach. It has to be the card even over the
        // label, or the label would receive the press instead.
        ASSERT_EQ(hit, card);
        QTest::mouseClick(hit, Qt::LeftButton, {}, point);
    }
    EXPECT_EQ(clicks.count(), 3);
    // The host keeps its default margins here, which depend on the style, so they are read from
    // the layout and not assumed.
    EXPECT_EQ(card->width(), 400 - layout->contentsMargins().left() - layout->contentsMargins().right());
}

TEST(UiFont, FamiliesFollowTheLanguage)
{
    EXPECT_EQ(UiFont::families(DesktopLang::zh).constFirst(), u"Noto Sans CJK SC");
    EXPECT_EQ(UiFont::families(DesktopLang::zhHant).constFirst(), u"Noto Sans CJK TC");
    EXPECT_EQ(UiFont::families(DesktopLang::ko).constFirst(), u"Noto Sans CJK KR");
    for (DesktopLang lang : {DesktopLang::vi, DesktopLang::en, DesktopLang::pl})
        EXPECT_EQ(UiFont::families(lang), QStringList{u"Noto Sans"_qs});
    const QFont font = UiFont::font(12.5, QFont::Bold, DesktopLang::en);
    // Pixel sizes are whole numbers in QFont, so 12.5 becomes 13 and is not cut to 12.
    EXPECT_EQ(font.pixelSize(), 13);
    EXPECT_EQ(font.weight(), QFont::Bold);
}

TEST(UiFont, DigitsHaveEqualWidths)
{
    for (DesktopLang lang : DesktopLang::allCases) {
        const QFontMetricsF metrics(UiFont::font(40, QFont::Bold, lang));
        // The zero sets the width the other digits are held to, in each language, since the font
        // family differs between them. With equal widths a changing number does not shift the text
        // beside it.
        const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
        for (char digit = '1'; digit <= '9'; ++digit)
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(digit)), zero)
                << lang.rawValue().toStdString() << " " << digit;
    }
}

TEST(Theme, ContrastFollowsRelativeLuminance)
{
    // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance: 1.05 / 0.05 = 21 for
    // white and black, and 1 for a colour against itself. The order of the arguments makes no
    // difference.
    EXPECT_NEAR(Theme::contrast(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(Theme::contrast(Brand::green, Brand::green), 1.0, 1e-9);
    EXPECT_NEAR(Theme::contrast(Qt::white, Brand::green), Theme::contrast(Brand::green, Qt::white), 1e-9);
    // White on the brand's green and coral falls short of text's 4.5:1.
    EXPECT_LT(Theme::contrast(Qt::white, Brand::green), Theme::textContrast);
    EXPECT_LT(Theme::contrast(Qt::white, Brand::coral), Theme::textContrast);
    // The two ends of blending: at opacity 0 only the surface is left, and an opaque colour hides
    // the surface entirely.
    EXPECT_EQ(Theme::over(Brand::withOpacity(Brand::ink, 0), Brand::cream), Brand::cream);
    EXPECT_EQ(Theme::over(Brand::ink, Brand::cream), Brand::ink);

    // A colour that is read already stays; one that is not is deepened just
    // enough, keeping its hue.
    EXPECT_EQ(Theme::readable(Brand::ink, Brand::cream), Brand::ink);
    for (const QColor &light : {Brand::green, Brand::coral, Brand::coralDark}) {
        const QColor face = Theme::readable(light, Qt::white);
        // Judged as drawn, in 8-bit channels: coral reached 4.5:1 only before
        // that rounding and was drawn at 4.496:1.
        EXPECT_GE(Theme::contrast(QColor::fromRgb(face.rgb()), Qt::white), Theme::textContrast);
        // The upper bound keeps the colour from being deepened further than needed; black would
        // satisfy the lower bound as well.
        EXPECT_LT(Theme::contrast(face, Qt::white), Theme::textContrast + 0.2);
        // Rounding to 8-bit channels can turn the hue slightly, so two degrees are allowed.
        EXPECT_NEAR(face.hslHue(), light.hslHue(), 2);
    }
    // White text on a dark face is left as it is; dark text is deepened
    // for the darkest light surface.
    EXPECT_EQ(Theme::textOnLight(Qt::white), QColor(Qt::white));
    EXPECT_GE(Theme::contrast(Theme::textOnLight(Brand::coral), Brand::mint), Theme::textContrast);
}

TEST(KitButtons, TextOnEveryFaceIsReadAndADisabledButtonLooksDisabled)
{
    // A face may be translucent, so the text is judged against the face blended over the surface
    // below it and not against the face's own colour.
    const auto readOn = [](const ButtonLook &look, const QColor &surface) {
        return Theme::contrast(look.foreground, Theme::over(look.background, surface));
    };
    const QColor tints[] = {Brand::coral, Brand::green, Brand::ink, Brand::muted, Brand::coralDark};
    for (const QColor &tint : tints) {
        // Filled, plain and outlined are the looks checked. Each is tried with five tints on two
        // surfaces, 30 combinations in all, because a tint that reads well on one surface may not
        // on the other.
        for (const auto &[filled, outlined] : {std::pair{true, false}, {false, false}, {false, true}}) {
            const ButtonLook look = BigButton::look(tint, filled, outlined);
            for (const QColor &surface : {Brand::cream, Brand::paper})
                EXPECT_GE(readOn(look, surface), Theme::textContrast)
                    << tint.name().toStdString() << " filled " << filled << " outlined " << outlined;
        }
    }
    using Role = ActionButton::Role;
    for (const Role role : {Role::primary, Role::secondary, Role::destructive}) {
        const ButtonLook enabled = ActionButton::look(role, true);
        EXPECT_GE(readOn(enabled, Brand::cream), Theme::textContrast) << int(role);
        EXPECT_NE(enabled.background, ActionButton::look(role, false).background) << int(role);
    }
    // The disabled look is still legible, as a label.
    EXPECT_GE(readOn(ButtonLook::disabled(), Brand::cream), Theme::textContrast);
    // The destructive action is drawn apart from the step forward.
    EXPECT_NE(ActionButton::look(Role::destructive, true).background,
              ActionButton::look(Role::primary, true).background);

    // A disabled button is painted with the disabled look, unlike any button
    // that can be pressed: the quiet grey "Stop time limit" beside a disabled
    // "-15 min" among them.
    QWidget sheet;
    ViewKit::setBackground(&sheet, Brand::cream);
    BigButton filled(QStringLiteral("Sign in"), std::nullopt, Brand::green, true, false, &sheet);
    BigButton quiet(QStringLiteral("Stop time limit"), QStringLiteral("shield.slash"), Brand::muted, false, false,
                    &sheet);
    BigButton coral(QStringLiteral("-15 min"), QStringLiteral("minus.circle"), Brand::coral, false, false, &sheet);
    ActionButton action(QStringLiteral("Sign in"), Role::primary, &sheet);
    ActionButton plain(QStringLiteral("Back"), Role::secondary, &sheet);
    const QList<QAbstractButton *> buttons{&filled, &quiet, &coral, &action, &plain};
    sheet.resize(200, 60 * int(buttons.size()));
    // Each button is 48 high in a slot of 60, so no two overlap and every sample point belongs to
    // one button.
    for (qsizetype i = 0; i < buttons.size(); ++i)
        buttons[i]->setGeometry(10, 60 * int(i), 160, 48);
    // Samples near the left edge, half way down the 48. The whole sheet is grabbed and not just
    // the button, so that a button without a face shows the sheet's cream at this point.
    const auto face = [&sheet](QAbstractButton *button) {
        return sheet.grab().toImage().pixelColor(button->geometry().topLeft() + QPoint(4, 24));
    };
    // All enabled faces are recorded before anything is disabled, because each disabled face is
    // compared with every one of them and not only with its own.
    QList<QColor> enabledFaces;
    for (QAbstractButton *button : buttons)
        enabledFaces.append(face(button));
    for (QAbstractButton *button : buttons) {
        button->setEnabled(false);
        const QColor disabled = face(button);
        for (const QColor &enabled : std::as_const(enabledFaces))
            EXPECT_NE(disabled, enabled) << button->text().toStdString();
        // No face of its own: the surface shows through.
        EXPECT_EQ(disabled.rgb(), Brand::cream.rgb()) << button->text().toStdString();
        // Enabled again so that only one button is disabled at a time.
        button->setEnabled(true);
    }
}

TEST(KitButtons, EnterPressesTheFocusedButton)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *segments = new SegmentedControl({QStringLiteral("One"), QStringLiteral("Two")});
    const QList<QAbstractButton *> buttons{
        new BigButton(QStringLiteral("Big"), std::nullopt, Brand::green, true, false),
        new CardButton(new QLabel(QStringLiteral("Card")), 12),
        new PillButton(QStringLiteral("globe")),
        new LinkButton(QStringLiteral("Link"), std::nullopt, Brand::ink),
        new ActionButton(QStringLiteral("Action"), ActionButton::Role::secondary),
        new ToggleSwitch,
        ViewKit::iconButton(QStringLiteral("eye"), 16, Brand::muted),
        segments->segments().at(1),
    };
    // The segment already has the control as its parent. Adding it to the column would take it out
    // of the control, so the control is added as a whole.
    for (QAbstractButton *button : buttons)
        if (button->parentWidget() == nullptr)
            column->addWidget(button);
    column->addWidget(segments);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QSignalSpy chosen(segments, &SegmentedControl::chosen);
    for (QAbstractButton *button : buttons) {
        const char *kind = button->metaObject()->className();
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        button->setFocus();
        // Return, the keypad's Enter and Space each have to give one click, hence the three. Keys
        // are sent straight to the button, so disabling it is what has to stop the last Return.
        QTest::keyClick(button, Qt::Key_Return);
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(button, Qt::Key_Space);
        EXPECT_EQ(clicks.size(), 3) << kind;
        button->setEnabled(false);
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_EQ(clicks.size(), 3) << kind;
    }
    // The same segment was pressed three times and each press is reported, although it was already
    // the current one after the first.
    EXPECT_EQ(chosen.size(), 3);
    EXPECT_EQ(segments->current(), 1);
}

// A second Return that follows the first within the keyboard's input
// interval is the same press counted twice: it presses nothing, also when the
// first press hid its button and the keyboard went on to the next one. A
// later Return presses, and a key event that carries no time always does.
TEST(KitButtons, AReturnThatBouncesPressesNothing)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *lockNow = new BigButton(QStringLiteral("Lock now"), std::nullopt, Brand::coral, false, false);
    auto *grant = new BigButton(QStringLiteral("+15 min"), std::nullopt, Brand::green, false, false);
    column->addWidget(lockNow);
    column->addWidget(grant);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    // Hiding the button on its own click reproduces the case where the next Return lands on
    // another button.
    QObject::connect(lockNow, &QAbstractButton::clicked, lockNow, &QWidget::hide);
    QSignalSpy locks(lockNow, &QAbstractButton::clicked);
    QSignalSpy grants(grant, &QAbstractButton::clicked);
    const int interval = QGuiApplication::styleHints()->keyboardInputInterval();
    // Builds the event by hand to set its time, and sends it to whichever widget has the focus. No
    // release follows, so the button has to click on the press itself.
    const auto press = [&window](ulong at) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        key.setTimestamp(at);
        QApplication::sendEvent(window.focusWidget(), &key);
    };

    lockNow->setFocus();
    press(5000);
    ASSERT_EQ(locks.size(), 1);
    // The focus is set by hand, so the test does not depend on where Qt moves it when the button
    // is hidden.
    grant->setFocus();
    press(5000 + 30);
    // With an interval of 400 the presses come at 5000, 5030 and 5429. The last is 429 after the
    // first but only 399 after the one before it, so the interval has to run from the latest
    // Return, even one that pressed nothing.
    press(5000 + 30 + ulong(interval) - 1);
    EXPECT_EQ(grants.size(), 0);
    // In the same example this is 5830, which is 401 after the previous Return and so outside the
    // interval.
    press(5000 + 30 + 2 * ulong(interval));
    EXPECT_EQ(grants.size(), 1);
    // Two events without a time have nothing to be measured by, so both press, taking the count
    // from 1 to 3.
    press(0);
    press(0);
    EXPECT_EQ(grants.size(), 3);
}

// What a screen reader hears of the kit's buttons: the title as shown, an
// ampersand included; a choice of an exclusive group as a radio button, a
// switch as a check box, both with their state.
TEST(KitButtons, AScreenReaderHearsTheTitleAndTheRole)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *video = new ActionButton(QStringLiteral("Video & social"), ActionButton::Role::secondary);
    auto *modes = new SegmentedControl({QStringLiteral("Blocked"), QStringLiteral("Allowed")});
    auto *toggle = new ToggleSwitch;
    // The switch shows no text of its own, so its name has to be given explicitly.
    toggle->setAccessibleName(QStringLiteral("Remember"));
    for (QWidget *widget : std::initializer_list<QWidget *>{video, modes, toggle})
        column->addWidget(widget);
    modes->setCurrent(1);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();

    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(video);
    ASSERT_NE(read, nullptr);
    // In button text an ampersand normally marks a shortcut and is dropped from the name; here it
    // has to come through unchanged.
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Video & social"));
    EXPECT_EQ(read->role(), QAccessible::Button);
    for (int i = 0; i < 2; ++i) {
        QAccessibleInterface *segment = QAccessible::queryAccessibleInterface(modes->segments().at(i));
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->role(), QAccessible::RadioButton) << i;
        EXPECT_TRUE(segment->state().checkable) << i;
        EXPECT_EQ(bool(segment->state().checked), i == 1) << i;
    }
    QAccessibleInterface *segment = QAccessible::queryAccessibleInterface(modes->segments().at(0));
    // Acts through the accessibility interface as a screen reader would, and the choice has to
    // move in the control itself, from 1 to 0, not just in the segment's state.
    segment->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(modes->current(), 0);
    QAccessibleInterface *switchRead = QAccessible::queryAccessibleInterface(toggle);
    EXPECT_EQ(switchRead->role(), QAccessible::CheckBox);
    EXPECT_EQ(switchRead->text(QAccessible::Name), QStringLiteral("Remember"));
}

TEST(TextLabel, ABalancedTextLeavesNoCharacterAloneOnItsLastLine)
{
    // Chinese text may break between any two of these characters, so the 14 of them can be divided
    // at any point.
    const QString text = QStringLiteral("这是我孩子的电脑点按即可连接");
    TextLabel label(text, Theme::TextStyle::cardTitle, Brand::ink);
    label.setAlignment(Qt::AlignCenter);
    const QFontMetrics metrics(label.font());
    // One character short of the whole line: the last one wraps alone.
    const int width = metrics.horizontalAdvance(text.left(text.size() - 1)) + 2;
    label.resize(width, 200);
    const int height = label.heightForWidth(width);
    const int line = metrics.boundingRect(text.left(1)).height();
    // More than one line and less than three: this confirms that the plain label wraps onto two
    // lines before balancing is tried.
    ASSERT_GT(height, line);
    ASSERT_LT(height, 3 * line);

    label.setBalanced(true);
    // Still two lines, each about half of the text.
    EXPECT_EQ(label.heightForWidth(width), height);
    // Balancing narrows the area the text is wrapped in. Seven characters a line is the least that
    // still gives two lines, since six would need a third, and two thirds of the width is the
    // upper limit.
    EXPECT_LT(label.contentsRect().width(), width * 2 / 3);
    EXPECT_GE(label.contentsRect().width(), metrics.horizontalAdvance(text.left(text.size() / 2)));

    // Balanced before its layout gave it a width: balanced once shown at it.
    QWidget window;
    // Here balancing is turned on while the label has no real width yet, so the narrowing has to
    // be worked out again when the layout resizes it.
    auto *laidOut = new TextLabel(text, Theme::TextStyle::cardTitle, Brand::ink);
    laidOut->setAlignment(Qt::AlignCenter);
    laidOut->setBalanced(true);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(laidOut);
    window.setFixedWidth(width);
    window.show();
    // The label itself keeps the full width from the layout. Only its contents rectangle shrinks,
    // to the same width as that of the label balanced after its resize.
    ASSERT_EQ(laidOut->width(), width);
    EXPECT_EQ(laidOut->contentsRect().width(), label.contentsRect().width());
}

#include "componentstest.moc"
