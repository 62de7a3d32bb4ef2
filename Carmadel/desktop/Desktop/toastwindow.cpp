/*
 * Draws a toast as a frameless top-level panel built afresh for each call. show() drops the
 * previous timer and panel, builds and places the new one, has its window cut to the drawn pixels
 * where the display needs that, then maps it and starts the timer that ends in remove(). The timer
 * and hide() both go through remove(), the one place that calls m_hidden: replacing a toast or
 * destroying this object does not call it.
 */
#include "toastwindow.h"

#include "drawnregion.h"

#include "UI/brand.h"
#include "UI/mascot.h"
#include "UI/theme.h"
#include "UI/uifont.h"

#include "Platform/windowshape.h"
#include "base/scheduler.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int screenInset = 12;

// The white card inside the panel's transparent margin.
class ToastCard : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The pen is centred on the path, so the path sits half a pixel inside: on a card 340 wide
        // it runs from 0.5 to 339.5, and the line covers 0 to 340 without being clipped.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
        painter.fillPath(shape, Qt::white);
        QPen border(Brand::line, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        border.setMiterLimit(10);
        painter.strokePath(shape, border);
    }
};

// Plain text format shows any markup in a title or body as written. The label starts without a
// parent; the card's layouts give it one.
QLabel *textLine(const QString &text, const QFont &font, const QColor &color)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QWidget *buildPanel(const QString &title, const QString &body, DesktopLang lang)
{
    // Kept out of the window manager's hands: a manager that frames the panel
    // would catch the clicks meant for the windows below it.
    auto *panel
        = new QWidget(nullptr,
                      Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                          | Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setWindowTitle(title);

    auto *card = new ToastCard;
    card->setFixedWidth(ToastWindow::cardWidth);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(Theme::toastPadding, Theme::toastPadding, Theme::toastPadding, Theme::toastPadding);
    row->setSpacing(Theme::spacing);
    row->addWidget(new MirukImage(46), 0, Qt::AlignVCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(Theme::toastLineSpacing);
    lines->addWidget(textLine(title, UiFont::font(14, QFont::Bold, lang), Brand::ink));
    if (!body.isEmpty())
        lines->addWidget(textLine(body, UiFont::font(12.5, QFont::Normal, lang), Brand::muted));
    row->addLayout(lines, 1);

    auto *outer = new QVBoxLayout(panel);
    outer->setContentsMargins(ToastWindow::margin, ToastWindow::margin, ToastWindow::margin, ToastWindow::margin);
    outer->addWidget(card);
    const int width = ToastWindow::cardWidth + 2 * ToastWindow::margin;
    // Wrapped lines make the height depend on the width, so it is asked for at the final width,
    // 340 + 2 * 8 = 356; the plain size hint could be too tall or too short.
    const int height = outer->hasHeightForWidth() ? outer->totalHeightForWidth(width) : outer->totalSizeHint().height();
    panel->setFixedSize(width, height);
    return panel;
}

// What the panel draws, at one pixel a point.
QImage picture(QWidget &panel)
{
    QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and DrawChildren leaves out the panel's own background,
    // so whatever the card does not paint stays fully clear for drawnRegion().
    image.fill(Qt::transparent);
    panel.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

} // namespace

ToastWindow::ToastWindow(Scheduler &scheduler, Platform::WindowShape &shape, std::function<void()> hidden)
    : m_scheduler(scheduler)
    , m_shape(shape)
    , m_hidden(std::move(hidden))
{
}

ToastWindow::~ToastWindow()
{
    delete m_panel;
}

void ToastWindow::show(const QString &title, const QString &body, DesktopLang lang)
{
    // The old timer goes first: left running, it would take the new toast away early, after 2
    // seconds if the old one was replaced at 3.
    m_hide.reset();
    delete m_panel;
    QWidget *panel = buildPanel(title, body, lang);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        panel->move(origin(screen->availableGeometry()));
    // Its window is made and cut before it maps, so that it never shows what
    // it leaves clear.
    panel->winId();
    if (QWindow *window = panel->windowHandle(); window && !m_shape.showsThroughClearPixels(*window))
        m_shape.setVisible(*window, drawnRegion(picture(*panel)));
    panel->show();
    m_panel = panel;
    m_hide = m_scheduler.singleShot(shownSeconds, 0, [this] { remove(); });
}

void ToastWindow::hide()
{
    m_hide.reset();
    remove();
}

void ToastWindow::remove()
{
    // The QPointer turns null once the panel is deleted, so a repeated call stops here and
    // m_hidden runs once for each toast removed.
    if (!m_panel)
        return;
    // Gone at once with its window and backing store.
    delete m_panel;
    if (m_hidden)
        m_hidden();
}

QPoint ToastWindow::origin(const QRect &available)
{
    // For an area starting at (0, 25) the panel goes to (12, 37), and the card, inside its margin
    // of 8, to (20, 45).
    return {available.x() + screenInset, available.y() + screenInset};
}

#include "toastwindow.moc"
