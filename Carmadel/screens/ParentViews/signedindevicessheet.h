#pragma once

#include "signedinsessionsmodel.h"

#include <QDialog>

class BusyIndicator;
class ModelRows;
class LinkButton;
class TextLabel;

// The account's signed-in sessions: one row per session, built when the
// session appears and updated in place.
class SignedInDevicesSheet : public QDialog
{
    Q_OBJECT

public:
    SignedInDevicesSheet(ParentConsole &console, QWidget *parent);

    SignedInSessionsModel &model() { return m_model; }

private:
    void refresh();
    void confirm(const std::optional<SignedInSession> &session);
    void askPassword();

    SignedInSessionsModel m_model;
    TextLabel *m_message = nullptr;
    BusyIndicator *m_spinner = nullptr;
    ModelRows *m_rows = nullptr;
    LinkButton *m_signOutOthers = nullptr;
    bool m_prompting = false;
};
