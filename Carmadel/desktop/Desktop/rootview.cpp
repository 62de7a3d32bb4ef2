/*
 * Stacks the main window's content and lays the pills and the toast over it. The setters take what
 * the model publishes; rebuildContent() replaces the one widget in the layout through the screen
 * factory, while the pills and the toast sit outside the layout and are raised and placed by hand
 * after each change. The gate sheet is tracked by both its intent and a guarded pointer, so that a
 * sheet closed by the user is reported and one closed from here is not.
 */
#include "rootview.h"

#include "ParentViews/parenthomeview.h"
#include "UI/brand.h"
#include "UI/guidepill.h"
#include "UI/languagepill.h"
#include "UI/theme.h"

#include "rules/languagepicker.h"
#include "texts/guidelink.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using Screen = AppRoute::Screen;

namespace {

constexpr int pillsTop = 14;
constexpr int pillsRight = 16;
constexpr int toastInset = 20;

// Child and pairing share one view, so a move between them keeps the widget and whatever it holds.
bool isChildContent(Screen screen)
{
    return screen == Screen::child || screen == Screen::pairing;
}

// The in-window toast: white text on an ink capsule.
class ToastLine : public QLabel
{
    Q_OBJECT

public:
    ToastLine(QWidget *parent)
        : QLabel(parent)
    {
        // Plain text keeps markup in a toast from being interpreted.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setContentsMargins(Theme::bannerPaddingX, Theme::bannerPaddingY, Theme::bannerPaddingX, Theme::bannerPaddingY);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        setPalette(palette);
    }

protected:
    // The inner block ends the capsule's painter before QLabel starts its own: a widget takes one
    // active painter at a time. The text is drawn second so that it lies on the capsule.
    void paintEvent(QPaintEvent *event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF box(rect());
            // Half the shorter side rounds the ends fully: a box of 200 by 40 gets a radius of 20.
            const qreal radius = qMin(box.height(), box.width()) / 2;
            QPainterPath capsule;
            capsule.addRoundedRect(box, radius, radius);
            painter.fillPath(capsule, Brand::ink);
        }
        QLabel::paintEvent(event);
    }
};

} // namespace

RootView::RootView(Factories factories, Screen screen, const QString &language, QWidget *parent)
    : QWidget(parent)
    , m_factories(std::move(factories))
    , m_screen(screen)
    , m_language(language)
{
    setMinimumSize(smallest);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // A child of the window but not of its layout, so the content keeps the full area beneath it.
    m_pills = new QWidget(this);
    auto *row = new QHBoxLayout(m_pills);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::tightSpacing);
    m_guide = new GuidePill(m_factories.openUrl);
    // A build without a guide site has nothing to open.
    m_guide->setVisible(GuideLink::available());
    m_languagePill = new LanguagePill;
    row->addWidget(m_guide, 0, Qt::AlignVCenter);
    row->addWidget(m_languagePill, 0, Qt::AlignVCenter);
    // Set before the connection is made, so the starting choice cannot come back as a pick by the
    // user.
    m_languagePill->setChoice(language);
    connect(m_languagePill, &LanguagePill::picked, this, &RootView::languagePicked);

    m_toast = new ToastLine(this);
    m_toast->hide();

    // Comes last because it ends in updatePills(), which needs the pills and the toast to exist.
    rebuildContent();
}

// The sheet is let go while this object is still whole, and without a gateClosed().
RootView::~RootView()
{
    closeSheet();
}

void RootView::setScreen(Screen screen)
{
    if (screen == m_screen)
        return;
    // Worked out before m_screen is overwritten, as it compares the old screen with the new.
    const bool sameContent = isChildContent(screen) && isChildContent(m_screen);
    m_screen = screen;
    if (sameContent)
        updatePills();
    else
        rebuildContent();
}

void RootView::setChildPairing(bool pairing)
{
    m_childPairing = pairing;
    updatePills();
}

void RootView::setLanguage(const QString &language)
{
    if (language == m_language)
        return;
    m_language = language;
    m_languagePill->setChoice(language);
    m_guide->retranslate();
    // The screen is made again in the new words, on the section the parent
    // had chosen.
    auto *home = qobject_cast<ParentHomeView *>(m_content.data());
    // Copied out now, because rebuildContent() deletes the view that holds the selection.
    const std::optional<ParentSection> chosen = home ? home->model().selection() : std::nullopt;
    rebuildContent();
    if (auto *rebuilt = qobject_cast<ParentHomeView *>(m_content.data()); rebuilt && chosen)
        rebuilt->model().select(*chosen);
}

void RootView::setToastText(const std::optional<QString> &text)
{
    m_toast->setText(text.value_or(QString()));
    m_toast->setVisible(text.has_value());
    placeOverlays();
}

// isVisibleTo() asks about the toast relative to this view, so the answer holds even while the
// window itself is hidden.
std::optional<QString> RootView::toastShown() const
{
    return m_toast->isVisibleTo(this) ? std::optional(m_toast->text()) : std::nullopt;
}

void RootView::setGate(const std::optional<QString> &intent)
{
    if (intent == m_gate)
        return;
    m_gate = intent;
    closeSheet();
    if (!intent || !m_factories.gateSheet)
        return;
    QDialog *sheet = m_factories.gateSheet(*intent, this);
    if (!sheet)
        return;
    m_sheet = sheet;
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // A sheet that is no longer the current one is ignored. Forgetting the intent lets the same
    // one be asked again: after "quit" is dismissed, setGate("quit") would otherwise return early
    // as unchanged.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_sheet != sheet)
            return;
        m_sheet = nullptr;
        m_gate.reset();
        Q_EMIT gateClosed();
    });
    sheet->open();
}

// The pointer is cleared and the connection cut before close(), so `finished` does not reach the
// handler and gateClosed() stays reserved for closings that did not start here.
void RootView::closeSheet()
{
    QPointer<QDialog> sheet = m_sheet;
    m_sheet = nullptr;
    if (sheet) {
        sheet->disconnect(this);
        sheet->close();
    }
}

bool RootView::pillsShown() const
{
    return m_pills->isVisibleTo(this);
}

void RootView::rebuildContent()
{
    // The old view goes before the factory runs, so two views never exist side by side. Deleting
    // it also takes it out of the layout.
    delete m_content;
    QWidget *content = m_factories.screen ? m_factories.screen(m_screen) : nullptr;
    if (!content)
        content = new QWidget;
    m_content = content;
    layout()->addWidget(content);
    updatePills();
}

void RootView::updatePills()
{
    // New content is stacked above its older siblings, so the overlays are raised again, the toast
    // last to stay on top.
    m_pills->setVisible(LanguagePicker::isShown(m_screen, m_childPairing));
    m_pills->raise();
    m_toast->raise();
    placeOverlays();
}

void RootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

// In a window of 820 by 580, pills 200 wide start at x = 820 - 16 - 200 = 604, and a toast of 300
// by 40 goes to x = 260, y = 520.
void RootView::placeOverlays()
{
    m_pills->adjustSize();
    m_pills->move(width() - pillsRight - m_pills->width(), pillsTop);

    const int maxWidth = qMax(0, width() - 2 * toastInset);
    m_toast->setMaximumWidth(maxWidth);
    const int toastWidth = qMin(maxWidth, m_toast->sizeHint().width());
    // A wrapped label grows taller as it gets narrower, so the height is asked for the final
    // width; the size hint serves when the label gives no such height.
    const int toastHeight
        = m_toast->heightForWidth(toastWidth) > 0 ? m_toast->heightForWidth(toastWidth) : m_toast->sizeHint().height();
    m_toast->setGeometry((width() - toastWidth) / 2, height() - toastInset - toastHeight, toastWidth, toastHeight);
}

#include "rootview.moc"
