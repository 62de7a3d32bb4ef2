#pragma once

#include "UI/kitbutton.h"

#include <QScrollArea>

class ChildConsole;

// One of the two large choice cards: icon, title and subtitle on a rounded
// white surface, the whole of which takes clicks.
class ChoiceCard : public KitButton
{
    Q_OBJECT

public:
    ChoiceCard(const QString &symbol, const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The first screen: whether this is a child's computer or a parent's. The
// choice goes to the application model, which routes on.
class OnboardingView : public QScrollArea
{
    Q_OBJECT

public:
    explicit OnboardingView(ChildConsole &console, QWidget *parent = nullptr);

    ChoiceCard *childCard() const { return m_child; }
    ChoiceCard *parentCard() const { return m_parent; }

private:
    ChoiceCard *m_child;
    ChoiceCard *m_parent;
};
