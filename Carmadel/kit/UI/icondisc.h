#pragma once

#include <QWidget>

class CmIcon;

// A symbol of the icon set in green, centred on a mint circle: the picture
// heading a card or a screen.
class IconDisc : public QWidget
{
    Q_OBJECT

public:
    IconDisc(const QString &symbol, int side, qreal iconSize, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CmIcon *m_icon;
};
