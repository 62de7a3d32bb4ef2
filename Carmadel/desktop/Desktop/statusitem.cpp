#include "statusitem.h"

#include "UI/artwork.h"
#include "UI/brand.h"
#include "UI/cmicon.h"
#include "UI/uifont.h"

#include <QCursor>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

const QString productName = QStringLiteral("Carmadel");
// The sizes tray hosts draw their icons at, and twice the common ones for
// screens that scale by two.
constexpr int iconSides[] = {16, 22, 24, 32, 44, 48};

// Menu texts hold names from outside: a "&" must show as typed, not mark a
// mnemonic.
QString menuText(const QString &text)
{
    QString escaped = text;
    return escaped.replace(u'&', u"&&"_qs);
}

void paintBadge(QPainter &painter, int side, int count)
{
    const QString digits = count > 99 ? u"99+"_qs : QString::number(count);
    QFont font = UiFont::font(side * 0.5, QFont::Bold);
    const QFontMetricsF metrics(font);
    const qreal height = side * 0.62;
    const qreal width = qMax(height, metrics.horizontalAdvance(digits) + side * 0.2);
    const QRectF badge(side - width, 0, width, height);
    QPainterPath capsule;
    capsule.addRoundedRect(badge, height / 2, height / 2);
    painter.fillPath(capsule, Brand::coral);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, digits);
}

// The mascot drawn at `side` pixels, or a null image when it cannot be read.
// Drawn once a size and kept (a few kilobytes): the looks differ only in the
// opacity and the badge laid over it, so refreshes never draw the SVG again.
QImage mascotPicture(int side)
{
    static QHash<int, QImage> pictures;
    if (const auto found = pictures.constFind(side); found != pictures.cend())
        return *found;
    QImage picture;
    if (const auto mascot = Artwork::picture(Artwork::trayIconPath)) {
        // Drawn apart first: the picture sets its own opacities while it draws.
        picture = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        mascot->render(&painter, QRectF(0, 0, side, side));
    }
    pictures.insert(side, picture);
    return picture;
}

} // namespace

StatusItem::StatusItem(SnapshotSource snapshot, QObject *parent)
    : QObject(parent)
    , m_snapshot(std::move(snapshot))
{
    connect(&m_menu, &QMenu::aboutToShow, this, [this] {
        rebuildMenu();
        Q_EMIT menuOpenChanged(true);
    });
    connect(&m_menu, &QMenu::aboutToHide, this, [this] { Q_EMIT menuOpenChanged(false); });
    m_tray.setContextMenu(&m_menu);
    // A click on the icon opens the menu too, as the right button does.
    connect(&m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            m_menu.popup(QCursor::pos());
    });
}

QString StatusItem::toolTip() const
{
    return m_toolTip;
}

void StatusItem::refresh()
{
    const StatusMenuSnapshot snapshot = m_snapshot();
    const StatusIconLook look = statusIconLook(snapshot);
    m_toolTip = productName + look.title;
    if (!m_menu.isVisible())
        rebuildMenu();
    QIcon icon;
    for (const int side : iconSides)
        icon.addPixmap(QPixmap::fromImage(renderIcon(look, side)));
    m_tray.setIcon(icon);
    m_tray.setToolTip(m_toolTip);
    m_tray.show();
}

void StatusItem::rebuildMenu()
{
    m_menu.clear();
    for (const StatusMenuEntry &entry : buildStatusMenu(m_snapshot())) {
        if (entry.kind == StatusMenuEntry::Kind::separator) {
            m_menu.addSeparator();
            continue;
        }
        QAction *item = m_menu.addAction(menuText(entry.text));
        item->setCheckable(entry.checkable);
        item->setChecked(entry.checked);
        // A line that tells the state is read as it stands, not announced as
        // unavailable: it is an entry like the others, and choosing it opens
        // the window that tells the state in full.
        const StatusAction action = entry.kind == StatusMenuEntry::Kind::info ? StatusAction::openWindow : entry.action;
        connect(item, &QAction::triggered, this, [this, action] { Q_EMIT actionTriggered(action); });
    }
}

QImage StatusItem::renderIcon(const StatusIconLook &look, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, side, side);
    if (const QImage picture = mascotPicture(side); !picture.isNull()) {
        painter.setOpacity(look.opacity);
        painter.drawImage(box, picture);
        painter.setOpacity(1.0);
    } else {
        CmIcon::paint(painter, box, QStringLiteral("sf:pawprint.fill"), Brand::ink);
    }
    if (look.count > 0)
        paintBadge(painter, side, look.count);
    return image;
}
