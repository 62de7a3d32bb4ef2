#pragma once

#include <QScrollBar>

class QAbstractScrollArea;

// The screens' scroll bar: a thin, rounded handle in the secondary text's
// grey on no track, darkening under the pointer, without arrow buttons;
// the same on every desktop theme.
class ScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit ScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Gives `area` the screens' scroll bars in both directions.
    static void install(QAbstractScrollArea *area);
};
