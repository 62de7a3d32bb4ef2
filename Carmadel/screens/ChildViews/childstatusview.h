#pragma once

#include "childstatusmodel.h"

#include <QScrollArea>

class BigButton;
class CmIcon;
class LinkButton;
class OnlineDot;
class TextLabel;

// The child's status screen: why the computer is limited, the countdown,
// which apps the limits touch, the parents' last action and the app closed
// last, asking for extra time, and the way into the parent PIN gate. Built
// once; every publication of the agent updates it in place.
class ChildStatusView : public QScrollArea
{
    Q_OBJECT

public:
    explicit ChildStatusView(ChildConsole &console, QWidget *parent = nullptr);

    // What is shown now.
    const ChildStatusModel &shown() const { return m_shown; }
    BigButton *askButton() const { return m_askButton; }
    LinkButton *parentsLink() const { return m_parents; }

private:
    void refresh();
    void ask();

    ChildConsole &m_console;
    ChildStatusModel m_shown;
    TextLabel *m_title;
    OnlineDot *m_onlineDot;
    OnlineDot *m_offlineDot;
    TextLabel *m_statusLine;
    CmIcon *m_lockedIcon;
    CmIcon *m_freeIcon;
    TextLabel *m_headline;
    TextLabel *m_countdown;
    TextLabel *m_caption;
    TextLabel *m_summary;
    TextLabel *m_parentAction;
    TextLabel *m_closedApp;
    QWidget *m_askCard;
    BigButton *m_askButton;
    TextLabel *m_askNote;
    QWidget *m_waitingCard;
    TextLabel *m_waitingText;
    QWidget *m_usedCard;
    TextLabel *m_usedText;
    QWidget *m_serverCard;
    QWidget *m_keychainCard;
    TextLabel *m_keychainNote;
    LinkButton *m_parents;
};
