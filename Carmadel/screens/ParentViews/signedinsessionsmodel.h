#pragma once

#include "UI/recordlistmodel.h"

#include "rules/signedinsession.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class ParentConsole;

// The signed-in devices sheet: the account's sessions, signing one other
// session or all others out, and the account password the service may ask
// for first. Its messages stay in the sheet. The sessions are a list model
// that a reload changes row by row; changed() tells of the rest.
class SignedInSessionsModel : public QObject
{
    Q_OBJECT

public:
    explicit SignedInSessionsModel(ParentConsole &console, QObject *parent = nullptr);

    const QList<SignedInSession> &sessions() const { return m_sessions.records(); }
    QAbstractListModel &sessionList() { return m_sessions; }
    bool loading() const { return m_loading; }
    bool spinnerShown() const { return m_loading && sessions().isEmpty(); }
    std::optional<QString> message() const { return m_message; }
    bool busy() const { return m_busy; }
    bool hasOthers() const;
    QString detail(const SignedInSession &session) const;
    // The confirmation's title for one session.
    static QString signOutQuestion(const std::optional<SignedInSession> &session);

    void load();
    // An id signs that session out; nothing signs out all others.
    void revoke(const std::optional<QString> &sessionId, const std::optional<QString> &password = std::nullopt);
    // The sign-out waiting for the account password: absent while none
    // waits; an empty inner value stands for all others.
    std::optional<std::optional<QString>> reauthTarget() const { return m_reauthTarget; }
    void continueWithPassword(const QString &password);
    void cancelReauth();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> reload();

    ParentConsole &m_console;
    RecordListModel<SignedInSession> m_sessions;
    bool m_loading = true;
    std::optional<QString> m_message;
    bool m_busy = false;
    std::optional<std::optional<QString>> m_reauthTarget;
};
