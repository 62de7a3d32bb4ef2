/*
 * Puts an AppModel on top of fakes that share one settings store and one virtual clock. A test
 * sets up the fakes first; make() then hands them to a new model, and makeStarted() also runs its
 * launch work to the end and clears the recorded calls. The language environment and the log
 * offset are set in the constructor and serve for the harness's whole life.
 */
#include "modelharness.h"

#include "base/diag.h"
#include "support/eventlines.h"
#include "texts/desktoplang.h"

#include <QFile>

ModelHarness::ModelHarness()
    : loginItems(agent, settings, RunningCopy{QStringLiteral("/opt/carmadel"), true}, QStringLiteral("1.0.0"),
                 QStringLiteral("1"))
{
    agent.enabled = false;
    DesktopLang::setEnvironment({
        [this] { return settings.string(DesktopLang::preferenceKey); },
        [this](const std::optional<QString> &choice) {
            if (choice)
                settings.setString(DesktopLang::preferenceKey, *choice);
            else
                settings.remove(DesktopLang::preferenceKey);
        },
        {},
        {},
    });
    // Flushed first so that earlier lines fall before the offset newLogLines() reads from.
    Diag::flush();
    QFile file(Diag::logFile());
    m_logStart = file.size();
}

ModelHarness::~ModelHarness()
{
    // The model goes first, settle() then runs work still waiting, and the callbacks that capture
    // this are dropped last.
    model.reset();
    Platform::VirtualTime::settle();
    DesktopLang::resetEnvironment();
}

void ModelHarness::enrol(bool selfEnrolled, const QString &familyId)
{
    child.secret = QStringLiteral("secret_1");
    child.family = familyId;
    child.enrolled = selfEnrolled;
}

AppModel &ModelHarness::make()
{
    ParentSide &parentSide = console ? *console : static_cast<ParentSide &>(parent);
    model = std::make_unique<AppModel>(AppModel::Collaborators{settings, time, time, child, parentSide, loginItems});
    return *model;
}

AppModel &ModelHarness::makeStarted()
{
    make();
    model->markStarted();
    model->reconcile();
    Platform::VirtualTime::settle();
    forgetCalls();
    return *model;
}

void ModelHarness::forgetCalls()
{
    child.calls.clear();
    parent.calls.clear();
    agent.calls.clear();
}

QStringList ModelHarness::newLogLines(const QString &event) const
{
    Diag::flush();
    return eventLines(Diag::logFile(), event, m_logStart);
}
