#pragma once

#include "theme.h"

#include <QColor>
#include <QLabel>

#include <optional>

// The one text of the screens: plain text only (names and server messages
// are never read as markup), in the interface font, in one colour. It wraps
// unless told otherwise, and a layout gives it the height its lines need at
// the width it gets. A colour too light to be read on the screens' light
// surfaces is deepened until it is.
class TextLabel : public QLabel
{
    Q_OBJECT

public:
    TextLabel(const QString &text, Theme::TextStyle style, const QColor &color, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    // Sets the text and shows the label, or hides it for nothing.
    void showText(const std::optional<QString> &text);
    // A wrapped, centred text keeps its lines about even: it is set in the
    // narrowest width that still takes as few lines as the label's width,
    // so that no word or character is left alone on the last line.
    void setBalanced(bool balanced);

protected:
    void resizeEvent(QResizeEvent *event) override;
    // A heading the keyboard was put on shows that it has it.
    void paintEvent(QPaintEvent *event) override;

private:
    // The lines the text takes at `width`.
    int lineCount(int width) const;
    void balance();

    bool m_balanced = false;
};
