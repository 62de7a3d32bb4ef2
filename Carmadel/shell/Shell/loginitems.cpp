/*
 * Keeps the launch registrations of a computer in step with the running copy. On the child side a
 * stored stamp of path, version and build is compared with the current one: a match leaves an
 * enabled agent alone, a difference makes it register anew, and the login item goes since the
 * agent replaces it. On the parent side a stored yes or no choice is applied to the login item.
 */
#include "loginitems.h"

#include "Platform/launchagent.h"
#include "Platform/settings.h"
#include "base/buildconfig.h"
#include "base/settingskeys.h"

#include <QDebug>

LoginItems::LoginItems(Platform::LaunchAgent &agent, Platform::Settings &settings, RunningCopy copy, QString version,
                       QString build)
    : m_agent(agent)
    , m_settings(settings)
    , m_copy(std::move(copy))
    , m_version(std::move(version))
    , m_build(std::move(build))
{
}

QString LoginItems::agentLabel()
{
    return QString::fromLatin1(BuildConfig::bundleIdentifier) + QStringLiteral(".agent");
}

QString LoginItems::stamp() const
{
    return m_copy.bundlePath.value_or(QString()) + u'#' + m_version + u'#' + m_build;
}

void LoginItems::ensureChildAgent(bool force)
{
    if (!m_copy.installed)
        return;
    const QString newStamp = stamp();
    const bool enabled = m_agent.isEnabled();
    const bool sameCopy = m_settings.string(SettingsKeys::agentRegisteredStamp) == newStamp;
    // After an update from build 7 to 8 the stamps differ, so the old registration is dropped
    // first; otherwise the check below would find the agent enabled and skip registering.
    if (force || (enabled && !sameCopy))
        m_agent.unregisterAgent();

    // A failed registration leaves the stored stamp as it was; only an enabled agent gets the new
    // one.
    if (const auto failure = m_agent.isEnabled() ? std::nullopt : m_agent.registerAgent())
        qWarning().noquote() << QStringLiteral("Carmadel: chưa đăng ký được LaunchAgent: ") + *failure;
    else
        m_settings.setString(SettingsKeys::agentRegisteredStamp, newStamp);

    // On a computer with the agent, the agent alone starts the application.
    if (m_agent.loginItemStatus() == Platform::LaunchAgent::Status::enabled)
        m_agent.unregisterLoginItem();
}

void LoginItems::unregisterChildAgent()
{
    m_agent.unregisterAgent();
}

bool LoginItems::parentLaunchAtLogin() const
{
    // An absent key counts as on, so only a stored false turns it off.
    return !m_settings.contains(SettingsKeys::parentLaunchAtLogin)
        || m_settings.boolean(SettingsKeys::parentLaunchAtLogin);
}

void LoginItems::setParentLaunchAtLogin(bool on)
{
    m_settings.setBoolean(SettingsKeys::parentLaunchAtLogin, on);
    if (on)
        m_agent.registerLoginItem();
    else
        m_agent.unregisterLoginItem();
}

void LoginItems::ensureParentLoginItem()
{
    if (!m_copy.bundlePath)
        return;
    if (!m_settings.contains(SettingsKeys::parentLaunchAtLogin))
        m_settings.setBoolean(SettingsKeys::parentLaunchAtLogin, true);
    setParentLaunchAtLogin(parentLaunchAtLogin());
}
