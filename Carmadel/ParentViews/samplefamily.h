/*
 * Stands in for the parent console and the application model with stored or constant answers, so
 * that the parent screens can be shown without a server. SampleConsole hands out its lists and a
 * stored time, while SampleApp reports a fixed state. Setters with empty bodies and coroutines
 * that return at once let the screens call them as usual without anything changing.
 */
#pragma once

#include "consoleapp.h"
#include "parentconsole.h"

// A signed-in sample family for pictures of the parent screens: three
// devices, two waiting requests and some activity. Every operation does
// nothing.
class SampleConsole final : public ParentConsole
{
    Q_OBJECT

public:
    explicit SampleConsole(QObject *parent = nullptr);

    bool signedIn() const override { return m_signedIn; }
    void setSignedIn(bool signedIn);
    QString familyName() const override;
    QString displayName() const override;
    QList<FamilyDevice> devices() const override { return m_devices; }
    QList<ExtraTimeRequest> requests() const override { return m_requests; }
    QList<CommandHistoryItem> history() const override { return m_history; }
    RealtimeClient::Status connection() const override { return RealtimeClient::Status::connected; }
    bool loading() const override { return false; }
    std::optional<QString> banner() const override { return std::nullopt; }
    void setBanner(const std::optional<QString> &) override { }
    // Time stands still between calls, so texts that depend on the current time come out the same
    // however long the drawing takes.
    Date now() const override { return m_now; }
    QString installId() override;
    QString deviceName(const QString &deviceId) const override;
    bool rememberSession() const override { return true; }
    void setRememberSession(bool) override { }

    QCoro::Task<> loginWithEmail(QString, QString) override { co_return; }
    QCoro::Task<> forgotPassword(QString) override { co_return; }
    // Finishes without suspending, so RequestsModel::answer() marks the request and releases it
    // again within the same call. The request itself stays in the list.
    QCoro::Task<> respond(ExtraTimeRequest, bool, std::optional<qint64>) override { co_return; }
    QCoro::Task<Registration> registerWithEmail(QString, QString, QString, QString) override
    {
        // A default Registration, whatever was passed in.
        co_return Registration{};
    }
    QCoro::Task<QString> resendVerificationEmail(QString) override { co_return QString(); }

private:
    bool m_signedIn = true;
    Date m_now;
    QList<FamilyDevice> m_devices;
    QList<ExtraTimeRequest> m_requests;
    QList<CommandHistoryItem> m_history;
};

// An application model that stays where it is.
class SampleApp final : public ConsoleApp
{
    Q_OBJECT

public:
    using ConsoleApp::ConsoleApp;

    AppRoute::Input routeInput() const override { return {}; }
    bool welcomeRequested() const override { return false; }
    bool isManagedDevice() const override { return false; }
    void setSettingsRequested(bool) override { }
    void reconcile() override { }
    void changeModeAuthorized() override { }
    void logout() override { }
    QString language() const override;
    void setLanguage(const QString &) override { }
    QCoro::Task<> addThisDevice() override { co_return; }
};
