#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>

#include <optional>

// A label of the screens: plain text only (names and server messages are
// never read as markup), wrapping, in the interface font.
class PlainLabel : public QLabel
{
    Q_OBJECT

public:
    PlainLabel(qreal pixelSize, QFont::Weight weight, const QColor &color, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    // The default size of body text.
    static constexpr qreal bodySize = 13;

    // Sets the text and shows the label, or hides it for nothing.
    void showText(const std::optional<QString> &text);
};

// A text shown on a push button as it stands: an ampersand is not a
// keyboard mnemonic.
QString buttonText(QString text);

class QAbstractScrollArea;
class QHBoxLayout;

// A row that holds `widget` centred: up to its maximum width, the rest of
// the space split evenly on both sides.
QHBoxLayout *centredRow(QWidget *widget);

// A borderless button: an optional icon and a plain text in one colour; the
// whole of it takes clicks.
class LinkButton : public QAbstractButton
{
    Q_OBJECT

public:
    LinkButton(const QString &text, const std::optional<QString> &symbol, const QColor &color,
               QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A scroll area that lets what is behind it show through.
void makeSeeThrough(QAbstractScrollArea *area);
