#pragma once

#include <QProgressBar>

// The thin bar that moves while the screens wait for the family service or a
// scan of this computer.
class BusyIndicator : public QProgressBar
{
    Q_OBJECT

public:
    explicit BusyIndicator(QWidget *parent = nullptr);
};
