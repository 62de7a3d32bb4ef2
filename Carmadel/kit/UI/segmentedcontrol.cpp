/*
 * Builds a row of checkable buttons on a painted track and lets a button group keep at most one of
 * them checked. A segment's place in the title list is its id in the group, and that number is
 * what current(), setCurrent() and chosen() deal in. Clicks come back through the group, which has
 * already switched the checked segment when chosen() is emitted.
 */
#include "segmentedcontrol.h"

#include "brand.h"
#include "card.h"
#include "kitbutton.h"
#include "theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int trackInset = 3;
constexpr int segmentPadX = 14;
constexpr int segmentPadY = 6;
constexpr qreal trackRadius = 10;
// The track's radius less the inset, 10 - 3 = 7, so that the inner and outer corners run parallel.
constexpr qreal segmentRadius = trackRadius - trackInset;

QFont segmentFont()
{
    return Theme::font(Theme::TextStyle::bodyStrong);
}

} // namespace

// One segment: its title, on a white face with a border while chosen.
class SegmentButton : public KitButton
{
    Q_OBJECT

public:
    explicit SegmentButton(const QString &title)
    {
        setText(title);
        setCheckable(true);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(segmentFont());
        // The rectangle is far larger than a title needs, so it does not limit the measured width.
        const int title = metrics.boundingRect(QRect(0, 0, 100'000, 1'000), Qt::AlignCenter, text()).width();
        return {title + 2 * segmentPadX, metrics.height() + 2 * segmentPadY};
    }

    // Equal to the hint, so a layout cannot squeeze a segment until its title is cut.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QPainterPath face;
            face.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), segmentRadius, segmentRadius);
            painter.fillPath(face, Brand::paper);
            painter.strokePath(face, QPen(Brand::line, 1));
        }
        painter.setFont(segmentFont());
        painter.setPen(isChecked() ? Brand::ink : Brand::muted);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
        if (showsFocusRing(*this))
            paintFocusRing(painter, rect(), segmentRadius);
    }
};

SegmentedControl::SegmentedControl(const QStringList &titles, QWidget *parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(trackInset, trackInset, trackInset, trackInset);
    row->setSpacing(0);
    for (const QString &title : titles) {
        // Made without a parent; adding it to the row's layout gives it to this control.
        auto *segment = new SegmentButton(title);
        m_group->addButton(segment, int(m_segments.size()));
        m_segments.append(segment);
        row->addWidget(segment);
    }
    connect(m_group, &QButtonGroup::idClicked, this, [this](int index) {
        update();
        Q_EMIT chosen(index);
    });
}

int SegmentedControl::current() const
{
    // Gives -1 while no segment is checked, as after construction until setCurrent() or a click.
    return m_group->checkedId();
}

void SegmentedControl::setCurrent(int index)
{
    // An index without a segment finds no button and changes nothing. Checking from code is not a
    // click, so chosen() stays silent and a caller can set the state without hearing itself.
    if (QAbstractButton *segment = m_group->button(index))
        segment->setChecked(true);
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), trackRadius, trackRadius);
    painter.fillPath(track, Brand::withOpacity(Brand::line, 0.9));
}

#include "segmentedcontrol.moc"
