#pragma once

#include <QWidget>

// A 9-pixel dot: green while a device is online, half-transparent gray
// otherwise.
class OnlineDot : public QWidget
{
    Q_OBJECT

public:
    explicit OnlineDot(bool online, QWidget *parent = nullptr);

    static QColor color(bool online);
    void setOnline(bool online);
    QSize sizeHint() const override { return {9, 9}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_online;
};
