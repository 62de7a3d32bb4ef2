/*
 * Drives update checks from a timer or a user's request to a toast, an alert or an install. Both
 * kinds get their result from fetchOffer(): an offer, nothing, or an UpdateFailure. A request by
 * the user sets m_busy, which stays set through the alerts and the install and keeps both kinds of
 * check from starting. The object can go away while a coroutine or an alert waits, so what runs
 * afterwards uses a QPointer or its own copies.
 */
#include "updatechecks.h"

#include "Ports/updateprompter.h"
#include "updatedownloader.h"
#include "updatefailure.h"

#include "base/diag.h"
#include "base/scheduler.h"
#include "update/updatemanifest.h"

#include <QPointer>

namespace {

const QString ok = QStringLiteral("OK");

QString version(const QString &key, const QString &value)
{
    return MacText::t(key, {{QStringLiteral("a"), value}});
}

} // namespace

UpdateChecks::UpdateChecks(UpdateSettings settings, QNetworkAccessManager &network, Scheduler &scheduler,
                           UpdatePrompter &prompter, Install install, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_network(network)
    , m_scheduler(scheduler)
    , m_prompter(prompter)
    , m_install(std::move(install))
{
}

UpdateChecks::~UpdateChecks() = default;

bool UpdateChecks::supported() const
{
    return m_settings.bundleIdentifier == UpdateSettings::releaseIdentifier;
}

QCoro::Task<std::optional<UpdateOffer>> UpdateChecks::fetchOffer()
{
    // The object may be gone when the download ends, so only this copy is used after the wait.
    const UpdateSettings settings = m_settings;
    try {
        const std::optional<QByteArray> body
            = co_await UpdateDownloader::fetchManifest(m_network, settings.manifestURL());
        if (!body)
            throw UpdateFailure::fromKey(QStringLiteral("upd.no_info"));
        co_return UpdateManifest::verifyAndParse(*body, UpdateSettings::platform, UpdateSettings::channel,
                                                 settings.version, settings.osVersion, settings.trust);
    } catch (UpdateError error) {
        // UpdateError comes from the size limit in fetchManifest() or from the manifest's
        // verification, and is converted so that callers handle one type. A transport failure
        // already is an UpdateFailure and passes by unlogged.
        Diag::log(QStringLiteral("UPDATE_MANIFEST_REJECTED"), toString(error));
        throw UpdateFailure::fromKey(error == UpdateError::notSupportedOS ? QStringLiteral("upd.needs_newer_os")
                                                                          : QStringLiteral("upd.invalid"));
    }
}

QCoro::Task<> UpdateChecks::quietCheck()
{
    // A skipped check ends like a finished one, so scheduleCheck() still plans the next for a day
    // later.
    if (!supported() || m_busy)
        co_return;
    QPointer<UpdateChecks> self(this);
    std::optional<UpdateOffer> found;
    try {
        found = co_await fetchOffer();
    } catch (const UpdateFailure &) {
        co_return; // a refused manifest is already logged
    }
    if (!self || !found)
        co_return;
    Diag::log(QStringLiteral("UPDATE_OFFER"),
              QStringLiteral("có bản ") + found->version + QStringLiteral(" (kiểm tra nền)"));
    m_prompter.toast(version(QStringLiteral("upd.available"), found->version),
                     MacText::t(QStringLiteral("upd.menu_hint")));
}

void UpdateChecks::checkInteractively()
{
    if (!supported()) {
        m_prompter.ask({MacText::t(QStringLiteral("upd.dev_build")), QString(), {ok}}, [](int) {});
        return;
    }
    // A second request is dropped, also while an alert of the first is still open.
    if (m_busy)
        return;
    m_busy = true;
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine's frame,
    // while captures would die with this temporary lambda once the coroutine first suspends. The
    // dropped task runs on by itself.
    [](QPointer<UpdateChecks> self) -> QCoro::Task<> {
        std::optional<UpdateOffer> found;
        try {
            found = co_await self->fetchOffer();
        } catch (const UpdateFailure &failure) {
            if (self)
                self->failed(failure);
            co_return;
        }
        if (!self)
            co_return;
        if (!found) {
            Diag::log(QStringLiteral("UPDATE_CHECK"), QStringLiteral("đã là bản mới nhất ") + self->m_settings.version);
            self->finishWithAlert(MacText::t(QStringLiteral("upd.latest")),
                                  version(QStringLiteral("upd.version"), self->m_settings.version));
            co_return;
        }
        self->offer(*found);
    }(this);
}

void UpdateChecks::offer(const UpdateOffer &offer)
{
    Diag::log(QStringLiteral("UPDATE_OFFER"), QStringLiteral("có bản ") + offer.version);
    const QString body = version(QStringLiteral("upd.body"), m_settings.version);
    const UpdatePrompter::Alert alert{version(QStringLiteral("upd.available"), offer.version),
                                      offer.notes.isEmpty() ? body : offer.notes + QStringLiteral("\n\n") + body,
                                      {MacText::t(QStringLiteral("upd.now")), MacText::t(QStringLiteral("upd.later"))}};
    m_prompter.ask(alert, [self = QPointer(this), offer](int button) {
        if (!self)
            return;
        // Button 0 is the first label in the alert, upd.now. Any other answer ends the request
        // without an install.
        if (button != 0) {
            self->m_busy = false;
            return;
        }
        [](QPointer<UpdateChecks> checks, UpdateOffer accepted) -> QCoro::Task<> {
            try {
                co_await checks->m_install(accepted);
            } catch (const UpdateFailure &failure) {
                if (checks)
                    checks->failed(failure);
                co_return;
            }
            if (checks)
                checks->m_busy = false;
        }(self, offer);
    });
}

void UpdateChecks::failed(const UpdateFailure &failure)
{
    Diag::log(QStringLiteral("UPDATE_ERROR"), failure.message);
    finishWithAlert(MacText::t(QStringLiteral("upd.failed")), failure.message);
}

void UpdateChecks::finishWithAlert(const QString &message, const QString &informative)
{
    // m_busy is cleared by the answer and not before, so a new check cannot put a second alert
    // over this one.
    m_prompter.ask({message, informative, {ok}}, [self = QPointer(this)](int) {
        if (self)
            self->m_busy = false;
    });
}

void UpdateChecks::startPeriodicChecks()
{
    // m_periodic is set by the first scheduling and so doubles as the mark that checks have
    // started.
    if (!supported() || m_periodic)
        return;
    scheduleCheck(firstCheckDelay);
}

void UpdateChecks::scheduleCheck(double delay)
{
    // The day counts from the end of the previous check.
    m_periodic = m_scheduler.singleShot(delay, 0, [this] {
        // If the first check starts at 120 s and takes 5 s, the next starts at 120 + 5 + 86,400 =
        // 86,525 s.
        [](QPointer<UpdateChecks> self) -> QCoro::Task<> {
            co_await self->quietCheck();
            if (self)
                self->scheduleCheck(checkInterval);
        }(this);
    });
}
