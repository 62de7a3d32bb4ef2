#pragma once

#include <QList>
#include <QWidget>

class QButtonGroup;
class QAbstractButton;

// A choice of one among a few: the segments sit side by side on a grey
// capsule track, the chosen one raised on a white face. Each segment takes
// the keyboard focus; Space or Enter chooses it.
class SegmentedControl : public QWidget
{
    Q_OBJECT

public:
    explicit SegmentedControl(const QStringList &titles, QWidget *parent = nullptr);

    int current() const;
    // Shows `index` as chosen without reporting it.
    void setCurrent(int index);
    QList<QAbstractButton *> segments() const { return m_segments; }

Q_SIGNALS:
    // The user chose the segment at `index`.
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QButtonGroup *m_group;
    QList<QAbstractButton *> m_segments;
};
