/*
 * Sets up a small progress bar whose empty range makes it show activity instead of progress.
 */
#include "busyindicator.h"

#include "theme.h"

BusyIndicator::BusyIndicator(QWidget *parent)
    : QProgressBar(parent)
{
    setRange(0, 0);
    setTextVisible(false);
    setMaximumSize(Theme::busyWidth, Theme::busyHeight);
}
